#include "features/conversation/presentation/feed/bubble_frame.h"

#include <QLinearGradient>
#include <QPainter>

#include "app/theme.h"

namespace zelvo {

BubbleFrame::BubbleFrame(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void BubbleFrame::setColor(const QColor& c) {
  if (c == _color) return;
  _color = c;
  emit changed();
  update();
}

void BubbleFrame::setLighten(qreal v) {
  if (qFuzzyCompare(v, _lighten)) return;
  _lighten = v;
  emit changed();
  update();
}

void BubbleFrame::setMine(bool v) {
  if (v == _mine) return;
  _mine = v;
  emit changed();
  update();
}

void BubbleFrame::setBorderColor(const QColor& c) {
  if (c == _border) return;
  _border = c;
  emit changed();
  update();
}

QColor BubbleFrame::lightened(const QColor& c, qreal t) { return lerpColor(c, QColor(255, 255, 255, c.alpha()), t); }

QPainterPath BubbleFrame::shape(const QRectF& r, bool mine) {
  const qreal maxR = std::min(r.width(), r.height()) / 2;
  const qreal big = std::min(kRadius, maxR);
  const qreal tail = std::min(kTailRadius, maxR);
  const qreal tl = big, tr = big;
  const qreal br = mine ? tail : big;
  const qreal bl = mine ? big : tail;
  QPainterPath p;
  p.moveTo(r.left() + tl, r.top());
  p.lineTo(r.right() - tr, r.top());
  p.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
  p.lineTo(r.right(), r.bottom() - br);
  p.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  p.lineTo(r.left() + bl, r.bottom());
  p.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  p.lineTo(r.left(), r.top() + tl);
  p.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
  p.closeSubpath();
  return p;
}

void BubbleFrame::paint(QPainter* painter) {
  const QRectF r = boundingRect();
  if (r.isEmpty()) return;
  painter->setRenderHint(QPainter::Antialiasing, true);
  const bool bordered = _border.alpha() > 0;
  const QRectF inner = bordered ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r;
  QLinearGradient gradient(inner.topLeft(), inner.bottomRight());
  gradient.setColorAt(0, lightened(_color, _lighten));
  gradient.setColorAt(1, _color);
  painter->setBrush(gradient);
  painter->setPen(bordered ? QPen(_border, 1) : QPen(Qt::NoPen));
  painter->drawPath(shape(inner, _mine));
}

}  // namespace zelvo
