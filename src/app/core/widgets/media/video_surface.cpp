/*
 * Shows a playback's frames in one image node, fitted to the item and centred. _layout() sets the
 * picture's rectangle, _draw() renders a frame of that size into _frame, and updatePaintNode()
 * uploads it as a texture. _layout() has to run before _draw(), which reads the rectangle.
 * _frameChanged marks a frame still to be uploaded.
 */
#include "video_surface.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <cmath>

namespace zelvo {

VideoSurface::VideoSurface(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

void VideoSurface::setPlayback(QObject* object) {
  auto* playback = qobject_cast<platform::VideoPlayback*>(object);
  if (playback == _playback) return;
  if (_playback) _playback->disconnect(this);
  _playback = playback;
  _frame = QImage();
  _frameChanged = true;
  if (_playback) {
    connect(_playback, &platform::VideoPlayback::frameReady, this, &VideoSurface::_draw);
    connect(_playback, &platform::VideoPlayback::videoSizeChanged, this, [this] {
      _layout();
      _draw();
    });
  }
  _layout();
  _draw();
  // _draw() may return early, as with a null playback; this still gets the old picture's node
  // removed.
  update();
  emit playbackChanged();
}

QRectF VideoSurface::fit(QSizeF picture, QSizeF box) {
  if (picture.isEmpty() || box.isEmpty()) return {};
  // The smaller ratio wins: 1920x1080 in a 400x400 box becomes 400x225, placed at (0, 87.5).
  const qreal scale = std::min(box.width() / picture.width(), box.height() / picture.height());
  const QSizeF size(picture.width() * scale, picture.height() * scale);
  return QRectF(QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), size);
}

void VideoSurface::_layout() {
  const QRectF rect = _playback ? fit(QSizeF(_playback->videoSize()), size()) : QRectF();
  if (rect == _pictureRect) return;
  _pictureRect = rect;
  emit pictureRectChanged();
}

void VideoSurface::_draw() {
  // Hidden or not laid out: nothing is rendered, the next frame will be.
  if (!_playback || !isVisible() || !window() || _pictureRect.isEmpty()) return;
  const qreal ratio = window()->effectiveDevicePixelRatio();
  // Device pixels, so that the frame stays sharp on scaled screens; a sliver that rounds to 0
  // still asks for 1.
  const QSize pixels(std::max(1, int(std::lround(_pictureRect.width() * ratio))),
                     std::max(1, int(std::lround(_pictureRect.height() * ratio))));
  _frame = _playback->renderFrame(pixels);
  _frameChanged = true;
  update();
}

void VideoSurface::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() == oldGeometry.size()) return;
  _layout();
  _draw();
}

void VideoSurface::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  // _draw() skips frames while hidden or without a window, so one is fetched on return, even if
  // playback is paused.
  if ((change == ItemVisibleHasChanged && value.boolValue) || change == ItemSceneChange) _draw();
}

QSGNode* VideoSurface::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  if (_frame.isNull() || _pictureRect.isEmpty()) {
    delete node;
    _frameChanged = false;
    return nullptr;
  }
  if (!node) {
    node = window()->createImageNode();
    // Owning the texture makes the node free the former one at each setTexture().
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    // A new node has no texture, even when _frame was uploaded to an earlier one.
    _frameChanged = true;
  }
  if (_frameChanged) {
    node->setTexture(window()->createTextureFromImage(_frame));
    _frameChanged = false;
  }
  node->setRect(_pictureRect);
  node->setSourceRect(QRectF(QPointF(0, 0), QSizeF(_frame.size())));
  return node;
}

}  // namespace zelvo
