/*
 * Renders a bubble's background and shadows into pictures and hands them to the scene graph as
 * nine-slice nodes. A property change goes through touch(), which empties the cached layers; the
 * next updatePaintNode() rebuilds them with layers(), which calls picture(), which calls paint()
 * once per part under a transform. A size change only schedules an update, because the cache
 * remembers the size it was made for. axisFor() alone decides whether a side is stretched, so
 * picture(), keptParts(), covered() and drawnWhole() agree for the same size.
 */
#include "features/conversation/presentation/feed/bubble_frame.h"

#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>

#include "core/theme/theme.h"

namespace zelvo {

namespace {

// Along one side: the picture's length, and where the kept ends stop.
struct Axis {
  qreal whole = 0;  // the frame's length
  int picture = 0;  // the picture's length
  bool stretched = false;
};

// Rounds up to whole pixels, at least 1, before comparing with the limit of max(640, 20 + 16 + 20)
// = 640. So 300.2 gives a picture of 301 px drawn whole, while 640.5 becomes 641, counts as
// stretched and gets 56 px.
Axis axisFor(qreal length) {
  Axis a;
  a.whole = length;
  const int full = std::max(1, int(std::ceil(length)));
  a.stretched = full > std::max(BubbleFrame::kWholeUpTo, 2 * BubbleFrame::kCorner + BubbleFrame::kMiddle);
  a.picture = a.stretched ? 2 * BubbleFrame::kCorner + BubbleFrame::kMiddle : full;
  return a;
}

}  // namespace

BubbleFrame::BubbleFrame(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

// updatePaintNode() rebuilds only when the layers are empty or the size differs, so a setter that
// skipped this clearing would leave the old picture on screen.
void BubbleFrame::touch() {
  _layers.clear();
  emit changed();
  update();
}

void BubbleFrame::setColor(const QColor& c) {
  if (c == _color) return;
  _color = c;
  touch();
}

void BubbleFrame::setLighten(qreal v) {
  // The comparison is relative: against a stored 0, anything but exactly 0 counts as a change.
  if (qFuzzyCompare(v, _lighten)) return;
  _lighten = v;
  touch();
}

void BubbleFrame::setMine(bool v) {
  if (v == _mine) return;
  _mine = v;
  touch();
}

void BubbleFrame::setBorderColor(const QColor& c) {
  if (c == _border) return;
  _border = c;
  touch();
}

void BubbleFrame::setShadows(const QVariantList& shadows) {
  if (shadows == _shadowList) return;
  _shadowList = shadows;
  touch();
}

void BubbleFrame::setShadowRadius(qreal r) {
  if (qFuzzyCompare(r, _shadowRadius)) return;
  _shadowRadius = r;
  touch();
}

void BubbleFrame::geometryChange(const QRectF& next, const QRectF& old) {
  QQuickItem::geometryChange(next, old);
  // A move leaves the layers valid, since they are drawn from the frame's own origin.
  if (next.size() != old.size()) update();
}

// The white end carries the colour's own alpha, so both ends of the mix are equally opaque.
QColor BubbleFrame::lightened(const QColor& c, qreal t) { return lerpColor(c, QColor(255, 255, 255, c.alpha()), t); }

// Goes clockwise from the end of the top left corner; Qt counts arc angles counter-clockwise,
// hence the sweeps of -90. Radii are capped at half the shorter side so that opposite corners
// cannot overlap: a frame 20 px high gets 10 instead of 18, while the small corner stays 4.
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

void BubbleFrame::paint(QPainter* painter, const QSizeF& size, const Look& look) {
  const QRectF r(QPointF(0, 0), size);
  if (r.isEmpty()) return;
  painter->setRenderHint(QPainter::Antialiasing, true);
  const bool bordered = look.border.alpha() > 0;
  // A 1 px pen is centred on its path, so the path moves in by half a pixel to keep the whole
  // border inside the frame.
  const QRectF inner = bordered ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r;
  QLinearGradient gradient(inner.topLeft(), inner.bottomRight());
  gradient.setColorAt(0, lightened(look.color, look.lighten));
  gradient.setColorAt(1, look.color);
  painter->setBrush(gradient);
  painter->setPen(bordered ? QPen(look.border, 1) : QPen(Qt::NoPen));
  painter->drawPath(shape(inner, look.mine));
}

QImage BubbleFrame::picture(const QSizeF& size, const Look& look) {
  const Axis h = axisFor(size.width()), v = axisFor(size.height());
  QImage image(h.picture, v.picture, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // The image is at least 1 by 1 even here, so an empty size yields a clear picture rather than a
  // null one.
  if (size.isEmpty()) return image;
  QPainter p(&image);
  // Each of the nine parts is the whole frame drawn through the map from
  // its place in the frame to its place in the picture: the kept parts
  // 1:1, the stretched ones squeezed along their length. The shape's edges
  // there run along that length, so squeezing leaves them as they are, and
  // a linear gradient stays linear.
  auto cuts = [](const Axis& a, qreal* frame, qreal* pic) {
    // Whole pixels of the frame, so the kept parts keep the pixel grid.
    const qreal whole = std::ceil(a.whole);
    frame[0] = 0, pic[0] = 0;
    frame[3] = whole, pic[3] = a.picture;
    if (a.stretched) {
      // For a side of 1000 the frame is cut at 0, 20, 980 and 1000 and the picture at 0, 20, 36
      // and 56, so the middle 960 px are squeezed into 16.
      frame[1] = kCorner, pic[1] = kCorner;
      frame[2] = whole - kCorner, pic[2] = a.picture - kCorner;
    } else {
      // Drawn whole: the frame's pixels are the picture's, one for one.
      frame[1] = frame[2] = whole, pic[1] = pic[2] = a.picture;
    }
  };
  qreal fx[4], px[4], fy[4], py[4];
  cuts(h, fx, px);
  cuts(v, fy, py);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const QRectF to(QPointF(px[i], py[j]), QPointF(px[i + 1], py[j + 1]));
      const QRectF from(QPointF(fx[i], fy[j]), QPointF(fx[i + 1], fy[j + 1]));
      // Along a side drawn whole the second and third parts have no length; skipping them also
      // avoids dividing by zero in the scale below.
      if (to.isEmpty() || from.isEmpty()) continue;
      p.save();
      // The clip is set before the transform, so it is in picture pixels and keeps this pass,
      // which draws the whole frame, inside its own part.
      p.setClipRect(to);
      QTransform map;
      // The last call applies to points first: the part's corner moves to the origin, is scaled,
      // then moves to its place in the picture.
      map.translate(to.left(), to.top());
      map.scale(to.width() / from.width(), to.height() / from.height());
      map.translate(-from.left(), -from.top());
      p.setTransform(map);
      paint(&p, size, look);
      p.restore();
    }
  }
  return image;
}

QMarginsF BubbleFrame::keptParts(const QSizeF& size) {
  const Axis h = axisFor(size.width()), v = axisFor(size.height());
  // Along a side that is not stretched the whole picture is kept.
  return QMarginsF(h.stretched ? kCorner : h.picture, v.stretched ? kCorner : v.picture, h.stretched ? kCorner : 0,
                   v.stretched ? kCorner : 0);
}

QRectF BubbleFrame::covered(const QSizeF& size) {
  const Axis h = axisFor(size.width()), v = axisFor(size.height());
  return QRectF(0, 0, h.stretched ? std::ceil(size.width()) : h.picture, v.stretched ? std::ceil(size.height()) : v.picture);
}

bool BubbleFrame::drawnWhole(const QSizeF& size) {
  return !axisFor(size.width()).stretched && !axisFor(size.height()).stretched;
}

QList<BubbleFrame::Layer> BubbleFrame::layers(const QSizeF& size, const Look& look, const QList<ShadowLook>& shadows) {
  const NineSliceNode::Options under{.uniformStretch = true, .skipMiddle = true};
  QList<Layer> out;
  if (!drawnWhole(size)) {
    for (const ShadowLook& shadow : shadows) {
      Layer layer;
      layer.image = shadow.picture(size, &layer.fixed);
      if (layer.image.isNull()) continue;
      const qreal m = shadow.reach();
      layer.target = QRectF(-m, -m, size.width() + 2 * m, size.height() + 2 * m);
      layer.options = under;
      out.append(layer);
    }
    out.append(Layer{picture(size, look), keptParts(size), covered(size), {}});
    return out;
  }
  // One picture: the shadows laid as their own nodes would lay them, then
  // the frame over them.
  qreal reach = 0;
  // The farthest visible shadow sets one margin for all sides, and the picture grows by twice
  // that.
  for (const ShadowLook& shadow : shadows)
    if (shadow.color.alpha() > 0) reach = std::max(reach, shadow.reach());
  const QImage frame = picture(size, look);
  QImage image(frame.size() + QSize(2 * int(reach), 2 * int(reach)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    for (const ShadowLook& shadow : shadows) {
      QMarginsF fixed;
      const QImage part = shadow.picture(size, &fixed);
      if (part.isNull()) continue;
      const qreal m = shadow.reach();
      // Each shadow is centred on the same frame: with a farthest reach of 24, one reaching 10
      // starts at 14.
      NineSliceNode::paint(&p, part, fixed, QRectF(reach - m, reach - m, size.width() + 2 * m, size.height() + 2 * m),
                           under);
    }
    p.drawImage(QPointF(reach, reach), frame);
  }
  const QMarginsF whole(image.width(), image.height(), 0, 0);
  // Starting at minus the reach puts the frame inside the picture back at the item's origin, and
  // the target has the image's size, so nothing is scaled.
  out.append(Layer{image, whole, QRectF(QPointF(-reach, -reach), QSizeF(image.size())), {}});
  return out;
}

// Qt calls this while the GUI thread is blocked, so the members can be read here without a lock.
QSGNode* BubbleFrame::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  if (width() <= 0 || height() <= 0 || !window()) {
    delete old;
    return nullptr;
  }
  // layers() returns at least the frame's own layer, so an empty list can only mean that it has to
  // be built.
  if (_layers.isEmpty() || _layersFor != size()) {
    QList<ShadowLook> shadows;
    for (const QVariant& shadow : _shadowList) shadows.append(ShadowLook::from(shadow.toMap(), _shadowRadius));
    _layers = layers(size(), Look{_color, _lighten, _mine, _border}, shadows);
    _layersFor = size();
  }
  QSGNode* node = old ? old : new QSGNode;
  // Nodes are reused while their number matches the layers. Otherwise all are replaced; deleting a
  // child also takes it out of its parent, which is what ends the loop.
  if (node->childCount() != _layers.size()) {
    while (QSGNode* child = node->firstChild()) delete child;
    for (qsizetype k = 0; k < _layers.size(); ++k) {
      auto* part = new NineSliceNode;
      part->setFlag(QSGNode::OwnedByParent);
      node->appendChildNode(part);
    }
  }
  qsizetype k = 0;
  for (QSGNode* child = node->firstChild(); child; child = child->nextSibling(), ++k) {
    const Layer& layer = _layers.at(k);
    // The cast holds because only NineSliceNode children are ever appended to this node.
    static_cast<NineSliceNode*>(child)->update(window(), layer.image, layer.fixed, layer.target, layer.options);
  }
  return node;
}

}  // namespace zelvo
