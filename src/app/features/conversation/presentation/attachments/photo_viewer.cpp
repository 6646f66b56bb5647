/*
 * Holds the gesture rules of a full-screen picture: drags become an offset and a fade, a long
 * enough drag or a tap asks to close, and the wheel's zoom is limited. The zoomed and closing
 * flags block dragging, and closing is never cleared here, so closeRequested is emitted at most
 * once per object.
 */
#include "features/conversation/presentation/attachments/photo_viewer.h"

#include <QtMath>

namespace zelvo {

QUrl PhotoViewerState::sourceFor(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme();
  if (!parsed.isValid() || parsed.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return {};
  return parsed;
}

void PhotoViewerState::setUrl(const QString& url) {
  if (url == _url) return;
  _url = url;
  _source = sourceFor(url);
  emit urlChanged();
}

qreal PhotoViewerState::fadeFor(qreal offset) {
  // At 132 px the fade is 1 - 132 / 264 = 0.5; from about 172 px on it stays at the floor.
  return qBound(kFadeFloor, 1.0 - qAbs(offset) / kFadeDistance, 1.0);
}

void PhotoViewerState::setOffset(qreal offset) {
  if (offset == _offset) return;
  _offset = offset;
  emit offsetChanged();
}

void PhotoViewerState::dragStarted() { _lastTranslation = 0; }

void PhotoViewerState::dragTo(qreal translation) {
  // Reports of 30 and then 50 move the picture by 30 and then 20. The last distance is stored even
  // while dragging is blocked, so ignored motion does not arrive later as one jump.
  const qreal delta = translation - _lastTranslation;
  _lastTranslation = translation;
  dragBy(delta);
}

void PhotoViewerState::dragBy(qreal delta) {
  if (_zoomed || _closing) return;
  setOffset(_offset + delta);
}

void PhotoViewerState::dragEnded() {
  _lastTranslation = 0;
  if (_zoomed || _closing) return;
  if (_offset != 0 && qAbs(_offset) >= kCloseDistance) {
    _closing = true;
    emit closeRequested();
    return;
  }
  setOffset(0);
}

void PhotoViewerState::dragCanceled() {
  _lastTranslation = 0;
  if (_closing) return;
  setOffset(0);
}

void PhotoViewerState::zoomEnded(qreal xScale, qreal yScale) {
  const bool zoomed = qMax(xScale, yScale) > kZoomedAbove;
  if (zoomed == _zoomed) return;
  _zoomed = zoomed;
  emit zoomedChanged();
}

qreal PhotoViewerState::wheelScale(qreal scale, qreal angleDelta) const {
  // One notch (120) zooms by a fifth.
  const qreal factor = qPow(1.2, angleDelta / 120.0);
  // From scale 1, two notches in give 1.44; one notch out gives 0.83, which is held at 1.
  return qBound(kMinScale, scale * factor, kMaxScale);
}

void PhotoViewerState::tapped() {
  if (_closing) return;
  _closing = true;
  emit closeRequested();
}

}  // namespace zelvo
