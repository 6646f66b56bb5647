/*
 * Paints the logo from fixed coordinates on a 512-unit square, which draw() scales to the wanted
 * side. The size property only sets the implicit size; paint() goes by the item's actual width and
 * height.
 */
#include "core/widgets/kit/brand_mark.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace zelvo {

BrandMark::BrandMark(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  setAntialiasing(true);
  setImplicitSize(_size, _size);
}

void BrandMark::setSize(qreal size) {
  if (qFuzzyCompare(size, _size)) return;
  _size = size;
  setImplicitSize(size, size);
  update();
  emit sizeChanged();
}

// The shorter side counts, and the mark stays at the top left of an item that isn't square.
void BrandMark::paint(QPainter* painter) { draw(painter, std::min(width(), height())); }

void BrandMark::draw(QPainter* painter, qreal side) {
  if (side <= 0) return;
  // The painter belongs to the caller, so the scale, pen and brush set here are undone at the end.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->scale(side / 512.0, side / 512.0);
  painter->setPen(Qt::NoPen);

  QLinearGradient gradient(0, 0, 512, 0);
  gradient.setColorAt(0, QColor::fromRgba(0xFF2F8DF0));
  gradient.setColorAt(0.5, QColor::fromRgba(0xFFE02FF0));
  gradient.setColorAt(1, QColor::fromRgba(0xFF0FCFC4));
  painter->setBrush(gradient);
  painter->drawRoundedRect(QRectF(0, 0, 512, 512), 112, 112);

  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(76, 134, 360, 244), 72, 72);
  QPainterPath tail;
  tail.moveTo(182, 374);
  tail.lineTo(134, 444);
  tail.lineTo(272, 374);
  tail.closeSubpath();
  // The tail overlaps the body between y 374 and 378; as a separate subpath, the default odd-even
  // fill would leave that overlap unpainted.
  bubble = bubble.united(tail);
  painter->setBrush(Qt::white);
  painter->drawPath(bubble);

  const QColor dots[] = {QColor::fromRgba(0xFF3390EC), QColor::fromRgba(0xFFD946EF), QColor::fromRgba(0xFF0ABAB5)};
  const qreal xs[] = {160, 256, 352};
  for (int i = 0; i < 3; ++i) {
    painter->setBrush(dots[i]);
    painter->drawEllipse(QPointF(xs[i], 256), 34, 34);
  }
  painter->restore();
}

}  // namespace zelvo
