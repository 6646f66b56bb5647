#pragma once

#include <QImage>
#include <QMarginsF>
#include <QRectF>
#include <QSGNode>

class QPainter;
class QQuickWindow;
class QSGTexture;

namespace zelvo {

// A small picture stretched over a large rectangle in nine parts: the
// corners as they are, the edges stretched along their length and the
// middle both ways. What is drawn costs the picture's size, not the
// rectangle's, so a shadow or frame around a very tall item stays small.
class NineSliceNode : public QSGNode {
 public:
  NineSliceNode() = default;
  ~NineSliceNode() override;
  NineSliceNode(const NineSliceNode&) = delete;
  NineSliceNode& operator=(const NineSliceNode&) = delete;

  struct Options {
    // The stretched parts repeat one row or column (a shadow's edges), so
    // nearest sampling draws them as linear would.
    bool uniformStretch = false;
    // The middle is left out (a shadow under an opaque box).
    bool skipMiddle = false;
  };

  // image: the picture; its cacheKey tells whether the texture is current.
  // fixed: the corner sizes in the picture's pixels (left, top, right,
  // bottom); the rest of the picture is stretched. target: where it goes.
  void update(QQuickWindow* window, const QImage& image, const QMarginsF& fixed, const QRectF& target,
              Options options);
  void update(QQuickWindow* window, const QImage& image, const QMarginsF& fixed, const QRectF& target) {
    update(window, image, fixed, target, Options{});
  }

  // Draws the parts with a painter as the node draws them (without smooth
  // transforms, a stretched part samples the nearest pixel).
  static void paint(QPainter* painter, const QImage& image, const QMarginsF& fixed, const QRectF& target,
                    Options options);

  // The nine rectangles of a split of `whole` (row by row, top left first)
  // when `fixed` is kept at the sides; empty ones where a side takes it all.
  static QList<QRectF> split(const QRectF& whole, const QMarginsF& fixed);

 private:
  QSGTexture* _texture = nullptr;
  qint64 _imageKey = 0;
};

}  // namespace zelvo
