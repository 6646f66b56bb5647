/*
 * Paints a line of text with a gradient pen. Changes to the text or font go through relayout(),
 * which measures the text again for the implicit size, while new colours only need a repaint.
 * font() serves both measuring and painting, so the two agree.
 */
#include "core/widgets/kit/gradient_text.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace zelvo {

GradientText::GradientText(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAcceptedMouseButtons(Qt::NoButton);
  setAntialiasing(true);
  relayout();
}

QList<QColor> GradientText::brandColors() {
  return {QColor::fromRgba(0xFF2F8DF0), QColor::fromRgba(0xFFE02FF0), QColor::fromRgba(0xFF0FCFC4)};
}

void GradientText::setText(const QString& text) {
  if (_text == text) return;
  _text = text;
  relayout();
  emit textChanged();
}

void GradientText::setPixelSize(int size) {
  // QFont takes only pixel sizes above zero, so others are ignored.
  if (_pixelSize == size || size <= 0) return;
  _pixelSize = size;
  relayout();
  emit fontChanged();
}

void GradientText::setWeight(int weight) {
  if (_weight == weight) return;
  _weight = weight;
  relayout();
  emit fontChanged();
}

QVariantList GradientText::colors() const {
  QVariantList out;
  for (const QColor& c : _colors) out << c;
  return out;
}

void GradientText::setColors(const QVariantList& colors) {
  QList<QColor> next;
  for (const QVariant& v : colors) next << v.value<QColor>();
  // An empty list brings back the brand colours, so there is at least one stop to paint with.
  if (next.isEmpty()) next = brandColors();
  if (next == _colors) return;
  _colors = next;
  update();
  emit colorsChanged();
}

QFont GradientText::font() const {
  QFont f = QGuiApplication::font();
  f.setPixelSize(_pixelSize);
  f.setWeight(QFont::Weight(_weight));
  return f;
}

void GradientText::relayout() {
  const QFontMetricsF metrics(font());
  // Rounded up, so a fractional width doesn't clip the last glyph.
  setImplicitSize(std::ceil(metrics.horizontalAdvance(_text)), std::ceil(metrics.height()));
  update();
}

void GradientText::paint(QPainter* painter) {
  if (_text.isEmpty() || width() <= 0) return;
  QLinearGradient gradient(0, 0, width(), 0);
  const int n = int(_colors.size());
  // Three colours land at 0, 0.5 and 1; a single one would divide by zero.
  for (int i = 0; i < n; ++i) gradient.setColorAt(n == 1 ? 0 : double(i) / (n - 1), _colors[i]);
  painter->setRenderHint(QPainter::TextAntialiasing);
  painter->setFont(font());
  // Text is filled by the pen, so the gradient travels as the pen's brush.
  painter->setPen(QPen(QBrush(gradient), 1));
  painter->drawText(boundingRect(), Qt::AlignCenter | Qt::TextSingleLine, _text);
}

}  // namespace zelvo
