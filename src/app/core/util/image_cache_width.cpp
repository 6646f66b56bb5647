/*
 * Scales a logical width to whole device pixels; the item overload only supplies its window's
 * ratio.
 */
#include "core/util/image_cache_width.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <cmath>

namespace zelvo {

int imageCacheWidth(qreal logicalWidth, qreal devicePixelRatio) {
  // 33 at ratio 1.5 is 49.5, which gives 50.
  return int(std::lround(logicalWidth * devicePixelRatio));
}

int imageCacheWidth(const QQuickItem* item, qreal logicalWidth) {
  const qreal dpr = item && item->window() ? item->window()->effectiveDevicePixelRatio() : 1.0;
  return imageCacheWidth(logicalWidth, dpr);
}

}  // namespace zelvo
