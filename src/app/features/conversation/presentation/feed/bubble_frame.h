#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The frame of a message bubble: corners of 18 px but 4 px at the bottom on
// the author's side, a diagonal gradient from the colour lightened towards
// white to the colour, and an optional 1 px border.
class BubbleFrame : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  // Towards white at the top left corner, 0..1.
  Q_PROPERTY(qreal lighten READ lighten WRITE setLighten NOTIFY changed)
  // Own messages have the small corner at the bottom right, others at the bottom left.
  Q_PROPERTY(bool mine READ mine WRITE setMine NOTIFY changed)
  Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY changed)
 public:
  static constexpr qreal kRadius = 18;
  static constexpr qreal kTailRadius = 4;

  explicit BubbleFrame(QQuickItem* parent = nullptr);

  QColor color() const { return _color; }
  void setColor(const QColor& c);
  qreal lighten() const { return _lighten; }
  void setLighten(qreal v);
  bool mine() const { return _mine; }
  void setMine(bool v);
  QColor borderColor() const { return _border; }
  void setBorderColor(const QColor& c);

  void paint(QPainter* painter) override;

  static QPainterPath shape(const QRectF& rect, bool mine);
  static QColor lightened(const QColor& c, qreal t);

 signals:
  void changed();

 private:
  QColor _color;
  qreal _lighten = 0;
  bool _mine = false;
  QColor _border = Qt::transparent;
};

}  // namespace zelvo
