/*
 * Puts a call's video on screen inside a QML item and holds the sizing rules around it. A
 * renderer's signals lead to _readValue, which keeps the reported size and rotation, and to
 * _onFrame, which fetches a picture or, while the item cannot show, marks one as pending. _take
 * stores the picture and raises _frameChanged, size and mirror changes raise _geometryChanged, and
 * both paths end in update(). updatePaintNode later turns those flags into a texture upload or a
 * new matrix and clears them.
 */
#include "call_video_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTransformNode>
#include <cmath>

namespace zelvo {

namespace {
bool quarterTurn(int rotation) { return rotation == 90 || rotation == 270; }
}  // namespace

double CallVideoGeometry::aspectRatio(double w, double h, int rotation) {
  // The negated comparisons also catch NaN, which a plain w <= 0 would let through.
  if (!(w > 0) || !(h > 0)) return 0;
  return quarterTurn(rotation) ? h / w : w / h;
}

QSizeF CallVideoGeometry::tileSize(double r) {
  constexpr double kLong = 168, kShort = 112;
  if (!std::isfinite(r) || !(r > 0)) return {kShort, kLong};
  if (r >= 1) return {kLong, kLong / r};
  // Portrait pictures take the full long side until their width passes the short one: 9:16 gives
  // 94.5 x 168, while 3:4 would be 126 wide and becomes 112 x 149.3.
  const double w = kLong * r;
  if (w > kShort) return {kShort, kShort / r};
  return {w, kLong};
}

double CallVideoGeometry::glassFill(bool active, bool hovered) {
  if (active) return hovered ? 0.28 : 0.16;
  return hovered ? 0.88 : 1.0;
}

CallVideoView::CallVideoView(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void CallVideoView::setRenderer(QObject* object) {
  auto* renderer = qobject_cast<platform::VideoRenderer*>(object);
  if (renderer == _renderer) return;
  if (_renderer) _renderer->disconnect(this);
  _renderer = renderer;
  if (_renderer) {
    connect(_renderer, &platform::VideoRenderer::valueChanged, this, &CallVideoView::_readValue);
    connect(_renderer, &platform::VideoRenderer::frameReady, this, &CallVideoView::_onFrame);
    connect(_renderer, &QObject::destroyed, this, [this] { setRenderer(nullptr); });
  }
  // Cleared here because _take returns early without a renderer and would leave the old picture in
  // place.
  _frame = QImage();
  _frameChanged = true;
  // The size is read before the frame, since _take derives its target size from the stored width,
  // height and rotation.
  _readValue();
  _onFrame();
  update();
  emit rendererChanged();
}

void CallVideoView::setMirror(bool mirror) {
  if (mirror == _mirror) return;
  _mirror = mirror;
  _geometryChanged = true;
  update();
  emit mirrorChanged();
}

void CallVideoView::setCornerRadius(qreal radius) {
  if (radius == _cornerRadius) return;
  _cornerRadius = radius;
  // The corners are part of the stored image, so a new radius needs the picture taken again, not
  // just a repaint.
  _take();
  emit cornerRadiusChanged();
}

void CallVideoView::_readValue() {
  const double w = _renderer ? _renderer->frameWidth() : 0;
  const double h = _renderer ? _renderer->frameHeight() : 0;
  int r = _renderer ? _renderer->rotation() : 0;
  if (r != 90 && r != 180 && r != 270) r = 0;
  if (w == _frameWidth && h == _frameHeight && r == _rotation) return;
  _frameWidth = w;
  _frameHeight = h;
  _rotation = r;
  _geometryChanged = true;
  update();
  emit valueChanged();
}

void CallVideoView::_onFrame() {
  // Hidden or off-scene: the frame is left with the renderer; the newest is
  // taken once the item shows again.
  if (!isVisible() || !window()) {
    _pending = true;
    return;
  }
  _take();
}

void CallVideoView::_take() {
  _pending = false;
  if (!_renderer) return;
  // The picture comes at the size it is shown at, in device pixels: the scene
  // graph copies it rather than scaling a full-size one on every frame.
  QSizeF fitted = fittedFrame(QSizeF(_frameWidth, _frameHeight), _rotation, size());
  const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  QImage frame = fitted.isEmpty() ? _renderer->currentFrame() : _renderer->scaledFrame((fitted * dpr).toSize());
  if (frame.isNull() && _frame.isNull()) return;
  if (fitted.isEmpty()) fitted = fittedFrame(QSizeF(frame.size()), _rotation, size());
  // The radius is in item units and has to become image pixels: 12 on a picture fitted to 300 wide
  // but taken at 600 gives 24.
  if (_cornerRadius > 0 && !frame.isNull() && !fitted.isEmpty()) {
    // Clipped here rather than by a mask, which the software backend lacks.
    const qreal r = _cornerRadius * frame.width() / fitted.width();
    QImage rounded(frame.size(), QImage::Format_ARGB32_Premultiplied);
    rounded.fill(Qt::transparent);
    QPainter p(&rounded);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(frame.size())), r, r);
    p.setClipPath(path);
    p.drawImage(0, 0, frame);
    // The painter has to let go of the image before it is moved away.
    p.end();
    frame = std::move(rounded);
  }
  _frame = std::move(frame);
  _frameChanged = true;
  update();
}

// The scale is chosen for the turned shape but applied to the unturned one. A 640 x 480 frame at
// 90 in a 300 x 400 box shows as 480 x 640, scales by 0.625 and returns 400 x 300.
QSizeF CallVideoView::fittedFrame(QSizeF frame, int rotation, QSizeF box) {
  if (frame.isEmpty() || box.isEmpty()) return {};
  const QSizeF shown = quarterTurn(rotation) ? frame.transposed() : frame;
  const qreal scale = std::min(box.width() / shown.width(), box.height() / shown.height());
  return frame * scale;
}

void CallVideoView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() == oldGeometry.size()) return;
  // The picture made for the old size is scaled until the next frame comes.
  _geometryChanged = true;
  update();
}

void CallVideoView::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // Fetches what _onFrame put off; becoming visible and entering a window are both watched, as
  // either may come last.
  if ((change == ItemVisibleHasChanged && value.boolValue) || change == ItemSceneChange) {
    if (_pending && isVisible() && window()) _take();
  }
}

QSGNode* CallVideoView::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* transform = static_cast<QSGTransformNode*>(old);
  // The picture's own size sets the fit when the renderer reports none yet.
  QSizeF frameSize(_frameWidth, _frameHeight);
  if (frameSize.isEmpty() && !_frame.isNull()) frameSize = _frame.size();
  const QSizeF fitted = fittedFrame(frameSize, _rotation, size());
  if (_frame.isNull() || fitted.isEmpty()) {
    // An item that returns null has to delete its old node itself; the next drawable picture
    // builds a new one.
    delete transform;
    _frameChanged = false;
    return nullptr;
  }
  if (!transform) {
    transform = new QSGTransformNode;
    QSGImageNode* image = window()->createImageNode();
    // The node then deletes the previous texture whenever a new one is set; otherwise each frame
    // would leak one.
    image->setOwnsTexture(true);
    // Video is drawn with plain bilinear filtering, no mipmaps.
    image->setFiltering(QSGTexture::Linear);
    transform->appendChildNode(image);
    // A new node has neither texture nor matrix, so both steps below must run.
    _frameChanged = true;
    _geometryChanged = true;
  }
  auto* image = static_cast<QSGImageNode*>(transform->firstChild());
  if (_frameChanged) {
    image->setTexture(window()->createTextureFromImage(_frame));
    _frameChanged = false;
    ++_paintCount;
    // Queued, because this may run on the render thread while the signal belongs on the item's
    // own.
    QMetaObject::invokeMethod(this, &CallVideoView::painted, Qt::QueuedConnection);
  }
  if (_geometryChanged) {
    // Whole pixels where the picture lies, so that it is copied, not resampled.
    QTransform m;
    // The last operation added acts first: the picture is turned, then mirrored, then moved to the
    // item's middle. The mirror thus flips left and right as seen, whatever the rotation.
    m.translate(std::floor(width() / 2), std::floor(height() / 2));
    if (_mirror) m.scale(-1, 1);
    m.rotate(_rotation);
    transform->setMatrix(QMatrix4x4(m));
    const QSizeF whole(std::round(fitted.width()), std::round(fitted.height()));
    image->setRect(QRectF(QPointF(-std::floor(whole.width() / 2), -std::floor(whole.height() / 2)), whole));
    _geometryChanged = false;
  }
  return transform;
}

}  // namespace zelvo
