#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The application's logo mark: a gradient square with a white speech bubble
// holding three coloured dots, drawn on a 512-unit grid scaled to size.
class BrandMark : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
 public:
  explicit BrandMark(QQuickItem* parent = nullptr);

  qreal size() const { return _size; }
  void setSize(qreal size);

  void paint(QPainter* painter) override;
  // Draws the mark into a side x side square at the origin.
  static void draw(QPainter* painter, qreal side);

 signals:
  void sizeChanged();

 private:
  qreal _size = 88;
};

}  // namespace zelvo
