#include "core/widgets/kit/box_shadow.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace zelvo {

namespace {

// One pass of a box blur of the given radius over rows (horizontal) or
// columns of an 8-bit coverage image.
void boxBlur(QImage& image, int r, bool horizontal) {
  if (r <= 0) return;
  const int w = image.width(), h = image.height();
  const int lines = horizontal ? h : w, length = horizontal ? w : h;
  std::vector<uchar> line(static_cast<size_t>(length));
  const int window = 2 * r + 1;
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> uchar& {
      return horizontal ? image.scanLine(l)[i] : image.scanLine(i)[l];
    };
    for (int i = 0; i < length; ++i) line[size_t(i)] = at(i);
    int sum = 0;
    for (int i = -r; i <= r; ++i) sum += (i >= 0 && i < length) ? line[size_t(i)] : 0;
    for (int i = 0; i < length; ++i) {
      at(i) = uchar(sum / window);
      const int out = i - r, in = i + r + 1;
      if (out >= 0) sum -= line[size_t(out)];
      if (in < length) sum += line[size_t(in)];
    }
  }
}

// Three box blurs approximate a Gaussian of this sigma.
void gaussian(QImage& image, double sigma) {
  if (sigma <= 0) return;
  const int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
  for (int pass = 0; pass < 3; ++pass) {
    boxBlur(image, r, true);
    boxBlur(image, r, false);
  }
}

}  // namespace

BoxShadow::BoxShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {}

qreal BoxShadow::reach(double blur, double spread, double dx, double dy) {
  return std::ceil(3 * sigmaForBlur(blur) + std::max(0.0, spread) + std::max(std::abs(dx), std::abs(dy)));
}

void BoxShadow::setTarget(QQuickItem* target) {
  if (target == _target) return;
  if (_target) disconnect(_target, nullptr, this, nullptr);
  _target = target;
  if (_target) {
    for (auto signal : {&QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::widthChanged,
                        &QQuickItem::heightChanged}) {
      connect(_target, signal, this, &BoxShadow::follow);
    }
  }
  emit targetChanged();
  follow();
}

void BoxShadow::setShadow(const QVariantMap& shadow) {
  if (shadow == _shadow) return;
  _shadow = shadow;
  const QColor color = shadow.value(QStringLiteral("color")).value<QColor>();
  const qreal dx = shadow.value(QStringLiteral("dx")).toReal();
  const qreal dy = shadow.value(QStringLiteral("dy")).toReal();
  const qreal blur = shadow.value(QStringLiteral("blur")).toReal();
  const qreal spread = shadow.value(QStringLiteral("spread")).toReal();
  const bool geometry = dx != _dx || dy != _dy || blur != _blur || spread != _spread;
  _color = color;
  _dx = dx, _dy = dy, _blur = blur, _spread = spread;
  emit shadowChanged();
  if (geometry) invalidate();
  setVisible(_color.alpha() > 0);
  update();
}

void BoxShadow::setRadius(qreal radius) {
  if (qFuzzyCompare(radius, _radius)) return;
  _radius = radius;
  emit radiusChanged();
  invalidate();
  update();
}

void BoxShadow::invalidate() {
  _mask = QImage();
  _tinted = QImage();
  follow();
}

void BoxShadow::follow() {
  if (!_target) return;
  _margin = reach(_blur, _spread, _dx, _dy);
  const QPointF at = _target->parentItem() == parentItem()
                         ? _target->position()
                         : parentItem() ? parentItem()->mapFromItem(_target, QPointF(0, 0)) : QPointF();
  setPosition(at - QPointF(_margin, _margin));
  setSize(_target->size() + QSizeF(2 * _margin, 2 * _margin));
  update();
}

void BoxShadow::paint(QPainter* painter) {
  if (!_target || _color.alpha() == 0) return;
  const QSizeF box = _target->size();
  if (box.isEmpty()) return;
  if (_mask.isNull() || _maskFor != box) {
    // The blur is soft enough to be computed at a fraction of the size.
    const double sigma = sigmaForBlur(_blur);
    _maskScale = sigma > 3 ? 3.0 / sigma : 1.0;
    const QSize px(std::max(1, int(std::ceil(width() * _maskScale))), std::max(1, int(std::ceil(height() * _maskScale))));
    QImage mask(px, QImage::Format_Alpha8);
    mask.fill(0);
    {
      QPainter p(&mask);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(_maskScale, _maskScale);
      QRectF shape(QPointF(_margin + _dx, _margin + _dy), box);
      shape.adjust(-_spread, -_spread, _spread, _spread);
      const qreal r = std::max<qreal>(0, _radius + _spread);
      QPainterPath path;
      if (shape.width() > 0 && shape.height() > 0) path.addRoundedRect(shape, r, r);
      p.fillPath(path, Qt::black);
    }
    gaussian(mask, sigma * _maskScale);
    _mask = mask;
    _maskFor = box;
    _tinted = QImage();
  }
  if (_tinted.isNull() || _tintedWith != _color) {
    QImage tinted(_mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(_color);
    QPainter p(&tinted);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, _mask);
    p.end();
    _tinted = tinted;
    _tintedWith = _color;
  }
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(QRectF(0, 0, _mask.width() / _maskScale, _mask.height() / _maskScale), _tinted);
}

}  // namespace zelvo
