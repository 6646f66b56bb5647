#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// A thin ring with a gap, painted into a picture of its own. Unlike a vector
// shape, which the software renderer draws straight into the window, the
// picture is clipped like any other item: a spinner in a row scrolled under
// a list's edge stays inside the list.
class SpinnerArc : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY strokeWidthChanged)
  // Degrees of the ring that are drawn, from the top clockwise.
  Q_PROPERTY(qreal sweep READ sweep WRITE setSweep NOTIFY sweepChanged)
 public:
  explicit SpinnerArc(QQuickItem* parent = nullptr);

  QColor color() const { return _color; }
  void setColor(const QColor& color);
  qreal strokeWidth() const { return _strokeWidth; }
  void setStrokeWidth(qreal width);
  qreal sweep() const { return _sweep; }
  void setSweep(qreal degrees);

  void paint(QPainter* painter) override;

 signals:
  void colorChanged();
  void strokeWidthChanged();
  void sweepChanged();

 private:
  QColor _color = Qt::black;
  qreal _strokeWidth = 2;
  qreal _sweep = 270;
};

}  // namespace zelvo
