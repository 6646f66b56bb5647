#pragma once

#include <QColor>
#include <QImage>
#include <QMarginsF>
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// How a blurred rounded-rectangle shadow looks: {color, dx, dy, blur,
// spread} as the theme's shadow lists give them, and the box's corner radius.
struct ShadowLook {
  QColor color;
  qreal dx = 0, dy = 0, blur = 0, spread = 0;
  qreal radius = 0;

  static ShadowLook from(const QVariantMap& shadow, qreal radius);
  // How far it reaches beyond the box on each side, in whole pixels.
  qreal reach() const;
  // The tinted picture of the shadow of a box of this size, reaching
  // reach() beyond it, to be stretched in nine parts; `fixed` gets the part
  // kept at each side. Pictures are shared by every shadow of one look and
  // box height or width (a feed's bubbles repeat a handful of sizes).
  QImage picture(const QSizeF& box, QMarginsF* fixed) const;
};

// A blurred rounded-rectangle shadow behind a sibling item (target), drawn
// without shaders so it works on every scene-graph backend. The blur is
// computed once per size; colour changes only re-tint it. It is drawn in
// nine parts of a picture no larger than its corners need, whatever the
// target's size.
class BoxShadow : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* target READ target WRITE setTarget NOTIFY targetChanged)
  // {color, dx, dy, blur, spread}, as the theme's shadow lists give them.
  Q_PROPERTY(QVariantMap shadow READ shadow WRITE setShadow NOTIFY shadowChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  // The target is opaque: the shadow's middle, which it covers, is not drawn.
  Q_PROPERTY(bool underOpaque READ underOpaque WRITE setUnderOpaque NOTIFY underOpaqueChanged)
 public:
  explicit BoxShadow(QQuickItem* parent = nullptr);

  QQuickItem* target() const { return _target; }
  void setTarget(QQuickItem* target);
  QVariantMap shadow() const { return _shadow; }
  void setShadow(const QVariantMap& shadow);
  qreal radius() const { return _radius; }
  void setRadius(qreal radius);
  bool underOpaque() const { return _underOpaque; }
  void setUnderOpaque(bool v);

  // The tinted picture for the current target and the part of it kept at
  // each side (the rest is stretched); null when there is nothing to draw.
  QImage picture(QMarginsF* fixed);

  // A box shadow's blur radius as Gaussian sigma.
  static double sigmaForBlur(double blur) { return blur > 0 ? blur * 0.57735 + 0.5 : 0; }
  // How far the shadow reaches beyond the target on each side.
  static qreal reach(double blur, double spread, double dx, double dy);

 signals:
  void targetChanged();
  void shadowChanged();
  void radiusChanged();
  void underOpaqueChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

 private:
  void follow();
  void invalidate();

  QPointer<QQuickItem> _target;
  QVariantMap _shadow;
  QColor _color;
  qreal _dx = 0, _dy = 0, _blur = 0, _spread = 0;
  qreal _radius = 0;
  bool _underOpaque = false;
  qreal _margin = 0;
  QImage _tinted;
  QSizeF _tintedFor;
  QColor _tintedWith;
  QMarginsF _fixed;
};

}  // namespace zelvo
