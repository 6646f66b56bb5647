#include "core/widgets/kit/box_shadow.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/widgets/kit/nine_slice.h"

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
  // One detach up front: scanLine() would check for sharing on every pixel.
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> uchar& { return horizontal ? bits[l * stride + i] : bits[i * stride + l]; };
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

// Blurred masks and their tints, shared by every shadow of the same size and
// look (a feed's bubbles repeat a handful of sizes): computing one is the
// costly part of showing a shadow.
struct ImageCache {
  QHash<QByteArray, QImage> images;
  qsizetype bytes = 0;
  qsizetype budget;
  explicit ImageCache(qsizetype budget) : budget(budget) {}

  // Starts over when full: the shown shadows keep their own copies.
  template <class Make>
  QImage take(const QByteArray& key, Make make) {
    auto it = images.constFind(key);
    if (it != images.constEnd()) return *it;
    QImage made = make();
    if (bytes + made.sizeInBytes() > budget) {
      images.clear();
      bytes = 0;
    }
    bytes += made.sizeInBytes();
    images.insert(key, made);
    return made;
  }
};

struct ShadowCache {
  ImageCache masks{2 << 20};
  ImageCache tints{4 << 20};
};

ShadowCache& shadowCache() {
  static ShadowCache cache;
  return cache;
}

}  // namespace

BoxShadow::BoxShadow(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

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
  const ShadowLook look = ShadowLook::from(shadow, _radius);
  const bool geometry = look.dx != _dx || look.dy != _dy || look.blur != _blur || look.spread != _spread;
  _color = look.color;
  _dx = look.dx, _dy = look.dy, _blur = look.blur, _spread = look.spread;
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
  _tinted = QImage();
  follow();
}

void BoxShadow::setUnderOpaque(bool v) {
  if (v == _underOpaque) return;
  _underOpaque = v;
  emit underOpaqueChanged();
  update();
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

ShadowLook ShadowLook::from(const QVariantMap& shadow, qreal radius) {
  ShadowLook look;
  look.color = shadow.value(QStringLiteral("color")).value<QColor>();
  look.dx = shadow.value(QStringLiteral("dx")).toReal();
  look.dy = shadow.value(QStringLiteral("dy")).toReal();
  look.blur = shadow.value(QStringLiteral("blur")).toReal();
  look.spread = shadow.value(QStringLiteral("spread")).toReal();
  look.radius = radius;
  return look;
}

qreal ShadowLook::reach() const { return BoxShadow::reach(blur, spread, dx, dy); }

QImage ShadowLook::picture(const QSizeF& target, QMarginsF* fixed) const {
  if (color.alpha() == 0 || target.isEmpty()) return {};
  // Beyond the corners and the blur's reach the shadow is the same along an
  // edge: it is computed for a box no larger than needed to hold both
  // corners and the middle stretched to the target's size, so boxes of one
  // height share one blur whatever their widths.
  const double sigma = BoxShadow::sigmaForBlur(blur);
  const qreal margin = reach();
  const qreal edge = std::ceil(std::max<qreal>(0, radius + spread) + 3 * sigma + std::abs(dx) + std::abs(dy)) + 2;
  const QSizeF box(std::min(target.width(), 2 * edge + 2), std::min(target.height(), 2 * edge + 2));
  // The blur is soft enough to be computed at a fraction of the size.
  const qreal scale = sigma > 3 ? 3.0 / sigma : 1.0;
  const QSizeF outer = box + QSizeF(2 * margin, 2 * margin);
  const QSize px(std::max(1, int(std::ceil(outer.width() * scale))), std::max(1, int(std::ceil(outer.height() * scale))));
  QByteArray maskKey;
  for (qreal v : {qreal(px.width()), qreal(px.height()), box.width(), box.height(), radius, blur, spread, dx, dy})
    maskKey += QByteArray::number(v, 'g', 8) + ' ';
  const QByteArray tintKey = maskKey + QByteArray::number(qulonglong(quint64(color.rgba64())), 16);
  const QImage tinted = shadowCache().tints.take(tintKey, [&] {
    const QImage mask = shadowCache().masks.take(maskKey, [&] {
      QImage mask(px, QImage::Format_Alpha8);
      mask.fill(0);
      {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        QRectF shape(QPointF(margin + dx, margin + dy), box);
        shape.adjust(-spread, -spread, spread, spread);
        const qreal r = std::max<qreal>(0, radius + spread);
        QPainterPath path;
        if (shape.width() > 0 && shape.height() > 0) path.addRoundedRect(shape, r, r);
        p.fillPath(path, Qt::black);
      }
      gaussian(mask, sigma * scale);
      return mask;
    });
    // Tinted at the drawn scale, so drawing it is a plain copy.
    const QSize full(std::max(1, int(std::lround(mask.width() / scale))), std::max(1, int(std::lround(mask.height() / scale))));
    QImage image(full, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(QRectF(QPointF(0, 0), QSizeF(full)), mask);
    p.end();
    return image;
  });
  // Corners as they are, the middle row and column stretched.
  const int sw = tinted.width(), sh = tinted.height();
  const int cx = sw / 2, cy = sh / 2;
  *fixed = QMarginsF(cx, cy, box.width() < target.width() ? sw - cx - 1 : sw - cx,
                     box.height() < target.height() ? sh - cy - 1 : sh - cy);
  return tinted;
}

QImage BoxShadow::picture(QMarginsF* fixed) {
  if (!_target) return {};
  const QSizeF target = _target->size();
  // The same picture while neither the size nor the look changed.
  if (_tinted.isNull() || _tintedFor != target || _tintedWith != _color) {
    _tinted = ShadowLook{_color, _dx, _dy, _blur, _spread, _radius}.picture(target, &_fixed);
    _tintedFor = target;
    _tintedWith = _color;
  }
  *fixed = _fixed;
  return _tinted;
}

QSGNode* BoxShadow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<NineSliceNode*>(old);
  QMarginsF fixed;
  const QImage image = picture(&fixed);
  if (image.isNull() || width() <= 0 || height() <= 0 || !window()) {
    delete node;
    return nullptr;
  }
  if (!node) node = new NineSliceNode;
  node->update(window(), image, fixed, QRectF(0, 0, width(), height()),
               NineSliceNode::Options{.uniformStretch = true, .skipMiddle = _underOpaque});
  return node;
}

}  // namespace zelvo
