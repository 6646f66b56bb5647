#include "core/widgets/stickers/vector_picture.h"

#include <QPainter>
#include <cmath>

#include "core/widgets/stickers/svg_safety.h"

namespace zelvo {

VectorPicture::VectorPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  // QtSvg would otherwise start its own 30 fps timer for documents holding
  // SMIL elements it knows; we never want it to wake the loop.
  _renderer.setFramesPerSecond(0);
}

void VectorPicture::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  textSet();
  emit textChanged();
}

void VectorPicture::setFit(const QString& fit) {
  if (fit == _fit) return;
  _fit = fit;
  emit fitChanged();
}

void VectorPicture::textSet() {
  const QByteArray bytes = _text.toUtf8();
  if (isSafeSvg(bytes)) showPicture(bytes);
  else clearPicture();
}

void VectorPicture::showPicture(const QByteArray& checkedSvg) {
  _drawable = _renderer.load(checkedSvg);
  const QRectF box = _renderer.viewBoxF();
  // A view box of absurd or broken size has no aspect ratio to keep.
  if (!std::isfinite(box.width()) || !std::isfinite(box.height()) || box.width() <= 0 || box.height() <= 0)
    _drawable = false;
  update();
}

void VectorPicture::clearPicture() {
  _drawable = false;
  update();
}

void VectorPicture::paint(QPainter* painter) {
  ++_paintCount;
  if (!_drawable) return;
  // "contain": the view box scaled to fit, centred.
  QSizeF fitted = _renderer.viewBoxF().size();
  fitted.scale(width(), height(), Qt::KeepAspectRatio);
  const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                      fitted.height());
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  _renderer.render(painter, target);
}

}  // namespace zelvo
