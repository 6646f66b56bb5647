#pragma once

#include <QtGlobal>

class QQuickItem;

namespace zelvo {

// The width in device pixels at which a network image of this logical width
// is decoded: logical width x device pixel ratio, rounded half away from zero.
int imageCacheWidth(qreal logicalWidth, qreal devicePixelRatio);
// The same for the window that item lies in (ratio 1 outside a window).
int imageCacheWidth(const QQuickItem* item, qreal logicalWidth);

}  // namespace zelvo
