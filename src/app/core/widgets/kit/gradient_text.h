#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// One line of text painted with a horizontal gradient across its width
// (the brand title). Sized to its text.
class GradientText : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(int pixelSize READ pixelSize WRITE setPixelSize NOTIFY fontChanged)
  Q_PROPERTY(int weight READ weight WRITE setWeight NOTIFY fontChanged)
  // Evenly spaced stops, left to right; the brand colours unless set.
  Q_PROPERTY(QVariantList colors READ colors WRITE setColors NOTIFY colorsChanged)
 public:
  explicit GradientText(QQuickItem* parent = nullptr);

  QString text() const { return _text; }
  void setText(const QString& text);
  int pixelSize() const { return _pixelSize; }
  void setPixelSize(int size);
  int weight() const { return _weight; }
  void setWeight(int weight);
  QVariantList colors() const;
  void setColors(const QVariantList& colors);

  static QList<QColor> brandColors();
  QFont font() const;

  void paint(QPainter* painter) override;

 signals:
  void textChanged();
  void fontChanged();
  void colorsChanged();

 private:
  void relayout();

  QString _text;
  int _pixelSize = 28;
  int _weight = 700;
  QList<QColor> _colors = brandColors();
};

}  // namespace zelvo
