#include "core/widgets/kit/nine_slice.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QVarLengthArray>
#include <algorithm>
#include <memory>

namespace zelvo {

namespace {

// The parts that draw something: a part of no size draws nothing, and a
// zero-sized source would stretch a border pixel.
QVarLengthArray<int, 9> shownParts(const QList<QRectF>& from, const QList<QRectF>& to, NineSliceNode::Options options) {
  QVarLengthArray<int, 9> shown;
  for (int k = 0; k < 9; ++k)
    if (!from.at(k).isEmpty() && !to.at(k).isEmpty() && !(k == 4 && options.skipMiddle)) shown.append(k);
  return shown;
}

// Draws a part stretched from one row or column, as nearest sampling would:
// that row or column repeated over the pixels the raster engine fills for a
// scaled picture (the target's edges rounded), drawn unscaled, which it
// blends several times faster.
void drawRepeated(QPainter* painter, const QImage& image, const QRectF& from, const QRectF& to) {
  // Along each side the part is either as large as its source or made of one pixel of it.
  const bool acrossX = from.width() == 1, acrossY = from.height() == 1;
  const bool repeats = to.size() != from.size() && (acrossX || from.width() == to.width()) &&
                       (acrossY || from.height() == to.height());
  if (!repeats || painter->transform().type() > QTransform::TxTranslate) {
    painter->drawImage(to, image, from);
    return;
  }
  const QRectF device = painter->transform().mapRect(to);
  const int x0 = qRound(device.left()), x1 = qRound(device.right());
  const int y0 = qRound(device.top()), y1 = qRound(device.bottom());
  if (x1 <= x0 || y1 <= y0) return;
  const QImage source = image.copy(from.toAlignedRect()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage strip(x1 - x0, y1 - y0, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < strip.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(strip.scanLine(y));
    const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(acrossY ? 0 : y));
    if (acrossX)
      std::fill_n(row, strip.width(), in[0]);
    else
      std::copy_n(in, strip.width(), row);
  }
  painter->drawImage(painter->transform().inverted().map(QPointF(x0, y0)), strip);
}

}  // namespace

NineSliceNode::~NineSliceNode() { delete _texture; }

QList<QRectF> NineSliceNode::split(const QRectF& whole, const QMarginsF& fixed) {
  // Sides longer together than the whole give way in proportion, so the
  // parts never overlap (and a side kept alone may take it all).
  auto kept = [](qreal side, qreal other, qreal length) {
    return side + other > length ? length * side / (side + other) : side;
  };
  const qreal l = kept(fixed.left(), fixed.right(), whole.width()), r = std::min(fixed.right(), whole.width() - l);
  const qreal t = kept(fixed.top(), fixed.bottom(), whole.height()), b = std::min(fixed.bottom(), whole.height() - t);
  const qreal xs[] = {whole.left(), whole.left() + l, whole.right() - r, whole.right()};
  const qreal ys[] = {whole.top(), whole.top() + t, whole.bottom() - b, whole.bottom()};
  QList<QRectF> parts;
  parts.reserve(9);
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) parts.append(QRectF(QPointF(xs[i], ys[j]), QPointF(xs[i + 1], ys[j + 1])));
  return parts;
}

void NineSliceNode::paint(QPainter* painter, const QImage& image, const QMarginsF& fixed, const QRectF& target,
                          Options options) {
  const QList<QRectF> from = split(QRectF(QPointF(0, 0), QSizeF(image.size())), fixed);
  const QList<QRectF> to = split(target, fixed);
  for (int k : shownParts(from, to, options)) {
    if (options.uniformStretch && !painter->testRenderHint(QPainter::SmoothPixmapTransform))
      drawRepeated(painter, image, from.at(k), to.at(k));
    else
      painter->drawImage(to.at(k), image, from.at(k));
  }
}

void NineSliceNode::update(QQuickWindow* window, const QImage& image, const QMarginsF& fixed, const QRectF& target,
                           Options options) {
  if (!window || image.isNull()) {
    while (QSGNode* child = firstChild()) delete child;
    return;
  }
  // The old texture goes only once no part shows it.
  std::unique_ptr<QSGTexture> old;
  if (!_texture || _imageKey != image.cacheKey()) {
    old.reset(_texture);
    _texture = window->createTextureFromImage(image);
    _imageKey = image.cacheKey();
  }
  const QList<QRectF> from = split(QRectF(QPointF(0, 0), QSizeF(image.size())), fixed);
  const QList<QRectF> to = split(target, fixed);
  // Only the parts that draw something get a node: every node costs the
  // software renderer on every frame that moves it, drawn or not.
  const QVarLengthArray<int, 9> shown = shownParts(from, to, options);
  // The pictures are made at one pixel per logical pixel: at that ratio a
  // part drawn at its own size, or a stretch of one repeated row, samples
  // the nearest pixel and looks as linear would, and the software renderer
  // then copies rather than filtering every pixel.
  const bool pixelForPixel = qFuzzyCompare(window->effectiveDevicePixelRatio(), 1.0);
  auto set = [&](QSGImageNode* part, int k) {
    // The texture first: the software renderer reads it on every change.
    part->setTexture(_texture);
    const bool unscaled = from.at(k).size() == to.at(k).size();
    part->setFiltering(pixelForPixel && (unscaled || options.uniformStretch) ? QSGTexture::Nearest
                                                                              : QSGTexture::Linear);
    part->setSourceRect(from.at(k));
    part->setRect(to.at(k));
  };
  if (childCount() == shown.size()) {
    int n = 0;
    for (QSGNode* child = firstChild(); child; child = child->nextSibling(), ++n)
      set(static_cast<QSGImageNode*>(child), shown.at(n));
    return;
  }
  while (QSGNode* child = firstChild()) delete child;
  for (int k : shown) {
    // Whole before it joins the tree: the software renderer reads a node
    // as soon as it is added.
    QSGImageNode* part = window->createImageNode();
    part->setOwnsTexture(false);
    set(part, k);
    part->setFlag(QSGNode::OwnedByParent);
    appendChildNode(part);
  }
}

}  // namespace zelvo
