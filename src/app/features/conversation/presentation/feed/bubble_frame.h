#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "core/widgets/kit/box_shadow.h"
#include "core/widgets/kit/nine_slice.h"

namespace zelvo {

// The frame of a message bubble: corners of 18 px but 4 px at the bottom on
// the author's side, a diagonal gradient from the colour lightened towards
// white to the colour, and an optional 1 px border. Drawn as nine parts of
// a small picture whatever the bubble's size: the gradient is linear, so
// stretching the picture's middle keeps it exact. Its shadows go under it:
// in the same picture while the frame is drawn whole, so that a bubble is
// one piece for the scene graph to move and draw, not one per part.
class BubbleFrame : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  // Towards white at the top left corner, 0..1.
  Q_PROPERTY(qreal lighten READ lighten WRITE setLighten NOTIFY changed)
  // Own messages have the small corner at the bottom right, others at the bottom left.
  Q_PROPERTY(bool mine READ mine WRITE setMine NOTIFY changed)
  Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY changed)
  // Under the frame: {color, dx, dy, blur, spread} each, as BoxShadow takes
  // one, of a box with corners of shadowRadius. The frame is opaque and
  // covers their middles, which are left out.
  Q_PROPERTY(QVariantList shadows READ shadows WRITE setShadows NOTIFY changed)
  Q_PROPERTY(qreal shadowRadius READ shadowRadius WRITE setShadowRadius NOTIFY changed)
 public:
  static constexpr qreal kRadius = 18;
  static constexpr qreal kTailRadius = 4;
  // Kept as drawn at each side: a corner and its edge's smoothing.
  static constexpr int kCorner = 20;
  // The stretched middle's length in the picture.
  static constexpr int kMiddle = 16;
  // A side up to this long is drawn whole: a picture drawn at its size is a
  // plain copy, a stretched one is filtered pixel by pixel on the software
  // renderer. Longer sides are stretched, so memory stays bounded.
  static constexpr int kWholeUpTo = 640;

  explicit BubbleFrame(QQuickItem* parent = nullptr);

  QColor color() const { return _color; }
  void setColor(const QColor& c);
  qreal lighten() const { return _lighten; }
  void setLighten(qreal v);
  bool mine() const { return _mine; }
  void setMine(bool v);
  QColor borderColor() const { return _border; }
  void setBorderColor(const QColor& c);
  QVariantList shadows() const { return _shadowList; }
  void setShadows(const QVariantList& shadows);
  qreal shadowRadius() const { return _shadowRadius; }
  void setShadowRadius(qreal r);

  static QPainterPath shape(const QRectF& rect, bool mine);
  static QColor lightened(const QColor& c, qreal t);

  struct Look {
    QColor color;
    qreal lighten = 0;
    bool mine = false;
    QColor border = Qt::transparent;
  };
  // The frame of a whole size drawn at full size (what the nine parts add up to).
  static void paint(QPainter* painter, const QSizeF& size, const Look& look);
  // The picture for a frame of this size: the frame itself along a side up
  // to kWholeUpTo, else kCorner + kMiddle + kCorner pixels with the middle
  // to be stretched to the size.
  static QImage picture(const QSizeF& size, const Look& look);
  // How the picture is laid over a frame of this size: the parts of it kept
  // as they are at each side, and the rectangle it covers (the frame's, up
  // to the next whole pixel, the last one partly clear).
  static QMarginsF keptParts(const QSizeF& size);
  static QRectF covered(const QSizeF& size);
  // Whether a frame of this size is drawn whole (no side stretched).
  static bool drawnWhole(const QSizeF& size);

  // What is drawn for a frame of a size with its shadows: pictures laid in
  // nine parts, lowest first. A frame drawn whole is one picture with the
  // shadows in it, reaching beyond the frame by the farthest shadow's reach;
  // a longer one is each shadow's picture and then the frame's.
  struct Layer {
    QImage image;
    QMarginsF fixed;
    QRectF target;
    NineSliceNode::Options options;
  };
  static QList<Layer> layers(const QSizeF& size, const Look& look, const QList<ShadowLook>& shadows);

 signals:
  void changed();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& next, const QRectF& old) override;

 private:
  void touch();

  QColor _color;
  qreal _lighten = 0;
  bool _mine = false;
  QColor _border = Qt::transparent;
  QVariantList _shadowList;
  qreal _shadowRadius = 0;
  QList<Layer> _layers;
  QSizeF _layersFor;
};

}  // namespace zelvo
