#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "core/theme/theme.h"

namespace zelvo {

// A Gaussian blur of a premultiplied 32-bit image in place, as three box
// blurs each way; the edges repeat their outermost pixels.
void gaussianBlur(QImage& image, double sigma);

// A soft coloured circle: the colour at its centre fading to nothing at its
// edge, placed by an alignment (-1 flush left/top, 1 flush right/bottom,
// beyond pushes it partly out).
struct GlowSpot {
  QPointF alignment;
  QColor color;
  qreal diameter = 0;

  // Where the spot's square lies in a box of this size.
  QRectF rectIn(const QSizeF& box) const;
};

// What a backdrop draws: a base colour, glow spots and an optional dot grid.
struct BackdropLook {
  QColor base;
  QList<GlowSpot> spots;
  QColor dots;  // transparent: no grid
  static constexpr qreal kDotSpacing = 22;
  static constexpr qreal kDotRadius = 1;

  // The sign-in screen's backdrop.
  static BackdropLook auth(const AppTheme& theme);
  // An open conversation's backdrop.
  static BackdropLook chat(const AppTheme& theme);
};

// The decorative backdrops behind the sign-in screen and a conversation,
// drawn once per size and theme; it takes no input.
class DecorBackdrop : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // "auth" or "chat".
  Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY lookChanged)
 public:
  explicit DecorBackdrop(QQuickItem* parent = nullptr);

  QString kind() const { return _kind; }
  void setKind(const QString& kind);
  BackdropLook look() const;

  void paint(QPainter* painter) override;
  // Draws the part of the backdrop within region (item coordinates).
  void paintRegion(QPainter* painter, const QRectF& region) const;
  // The whole backdrop at this pixel ratio, as the software renderer shows it.
  QImage picture(qreal pixelRatio) const;

 signals:
  // Anything that changes what is drawn.
  void lookChanged();

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;

 private:
  void restyle();

  QString _kind = QStringLiteral("auth");
  // The software renderer's picture is out of date.
  bool _pictureStale = true;
};

// The frosted card of the sign-in form: what lies behind it blurred within
// its rounded outline, a translucent surface fill and a light border. The
// blur is computed on the CPU at a fraction of the size, so it works on
// every scene-graph backend, and only again when the card moves over the
// backdrop or the theme changes.
class GlassPane : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(zelvo::DecorBackdrop* backdrop READ backdrop WRITE setBackdrop NOTIFY backdropChanged)
  Q_PROPERTY(qreal radius READ radius CONSTANT)
  // The card's shadow, as BoxShadow takes it.
  Q_PROPERTY(QVariantMap shadow READ shadow NOTIFY styleChanged)
 public:
  static constexpr qreal kRadius = 24;
  static constexpr qreal kBorderWidth = 1.2;
  static constexpr double kBlurSigma = 24;
  static constexpr qreal kBlurScale = 0.25;

  explicit GlassPane(QQuickItem* parent = nullptr);

  DecorBackdrop* backdrop() const { return _backdrop; }
  void setBackdrop(DecorBackdrop* backdrop);
  qreal radius() const { return kRadius; }
  QVariantMap shadow() const;

  static QColor fillFor(const AppTheme& theme);
  static QColor borderFor(const AppTheme& theme);
  static ShadowStyle shadowFor(const AppTheme& theme);

  void paint(QPainter* painter) override;

 signals:
  void backdropChanged();
  void styleChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void followAncestors();
  void invalidate();

  QPointer<DecorBackdrop> _backdrop;
  QList<QMetaObject::Connection> _ancestorWatch;
  QImage _blurred;
  QRectF _blurredRegion;  // in backdrop coordinates
  quint64 _blurredSerial = 0;
  quint64 _serial = 1;
};

}  // namespace zelvo
