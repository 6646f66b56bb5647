#pragma once

#include <QPoint>
#include <QRect>
#include <cmath>

namespace zelvo::platform {

// Qt keeps each screen's top-left corner at its physical position and scales
// what lies on the screen around it; these follow the same rule.
inline QPoint toPhysical(const QPoint& logical, const QPoint& screenOrigin, double ratio) {
  const QPoint offset = logical - screenOrigin;
  return screenOrigin + QPoint(int(std::lround(offset.x() * ratio)), int(std::lround(offset.y() * ratio)));
}

inline QRect toPhysical(const QRect& logical, const QPoint& screenOrigin, double ratio) {
  return QRect(toPhysical(logical.topLeft(), screenOrigin, ratio),
               QSize(int(std::lround(logical.width() * ratio)), int(std::lround(logical.height() * ratio))));
}

inline QPoint toLogical(const QPoint& physical, const QPoint& screenOrigin, double ratio) {
  const QPoint offset = physical - screenOrigin;
  return screenOrigin + QPoint(int(std::lround(offset.x() / ratio)), int(std::lround(offset.y() / ratio)));
}

}  // namespace zelvo::platform
