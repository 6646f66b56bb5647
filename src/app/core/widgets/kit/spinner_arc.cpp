/*
 * Paints an arc from three properties, where a setter given a new value stores it, signals and
 * requests a repaint that reads it later.
 */
#include "core/widgets/kit/spinner_arc.h"

#include <QPainter>
#include <QPen>

namespace zelvo {

SpinnerArc::SpinnerArc(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void SpinnerArc::setColor(const QColor& color) {
  if (color == _color) return;
  _color = color;
  emit colorChanged();
  update();
}

void SpinnerArc::setStrokeWidth(qreal width) {
  if (qFuzzyCompare(width, _strokeWidth)) return;
  _strokeWidth = width;
  emit strokeWidthChanged();
  update();
}

void SpinnerArc::setSweep(qreal degrees) {
  if (qFuzzyCompare(degrees, _sweep)) return;
  _sweep = degrees;
  emit sweepChanged();
  update();
}

void SpinnerArc::paint(QPainter* painter) {
  // The pen straddles the line it follows, so half a stroke comes off each side to keep it within
  // the item: 20 wide with a stroke of 2 leaves 18.
  const qreal inset = _strokeWidth / 2;
  const QRectF ring = QRectF(0, 0, width(), height()).adjusted(inset, inset, -inset, -inset);
  if (ring.width() <= 0 || ring.height() <= 0) return;
  painter->setRenderHint(QPainter::Antialiasing);
  QPen pen(_color, _strokeWidth);
  pen.setCapStyle(Qt::RoundCap);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  // Qt counts sixteenths of a degree, anticlockwise from three o'clock.
  painter->drawArc(ring, 90 * 16, -int(_sweep * 16));
}

}  // namespace zelvo
