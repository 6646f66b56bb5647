#pragma once

#include <QByteArray>
#include <QQuickPaintedItem>
#include <QString>
#include <QSvgRenderer>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// An SVG text drawn still, scaled to fit the item and centred. Text that
// fails the safety checks draws nothing.
class VectorPicture : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  // Only "contain" is drawn; kept so callers can say so.
  Q_PROPERTY(QString fit READ fit WRITE setFit NOTIFY fitChanged)
 public:
  explicit VectorPicture(QQuickItem* parent = nullptr);

  QString text() const { return _text; }
  void setText(const QString& text);
  QString fit() const { return _fit; }
  void setFit(const QString& fit);

  void paint(QPainter* painter) override;

  // For tests: how often the picture was painted, and whether it holds one.
  int paintCount() const { return _paintCount; }
  bool hasPicture() const { return _drawable; }

 signals:
  void textChanged();
  void fitChanged();

 protected:
  // Replaces the drawn picture; the bytes must already have passed isSafeSvg.
  void showPicture(const QByteArray& checkedSvg);
  void clearPicture();
  // Called once the text changed; the default shows it still.
  virtual void textSet();

 private:
  QString _text;
  QString _fit = QStringLiteral("contain");
  QSvgRenderer _renderer;
  bool _drawable = false;
  int _paintCount = 0;
};

}  // namespace zelvo
