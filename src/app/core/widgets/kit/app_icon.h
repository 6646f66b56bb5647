#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// An icon of the client's set by name ("assets/icons/<name>.svg"), drawn at
// 84 % of its size x size box, centred, every drawn pixel in one colour.
class AppIcon : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
  Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
  // Unset: defaultColor, else the theme's icon colour, else white.
  Q_PROPERTY(QColor color READ color WRITE setColor RESET resetColor NOTIFY colorChanged)
  Q_PROPERTY(QColor defaultColor READ defaultColor WRITE setDefaultColor NOTIFY colorChanged)
  Q_PROPERTY(QColor effectiveColor READ effectiveColor NOTIFY colorChanged)
  Q_PROPERTY(bool found READ found NOTIFY nameChanged)
 public:
  static constexpr qreal kDrawnFraction = 0.84;

  explicit AppIcon(QQuickItem* parent = nullptr);

  QString name() const { return _name; }
  void setName(const QString& name);
  qreal size() const { return _size; }
  void setSize(qreal size);
  QColor color() const { return _color; }
  void setColor(const QColor& color);
  void resetColor() { setColor(QColor()); }
  QColor defaultColor() const { return _defaultColor; }
  void setDefaultColor(const QColor& color);
  QColor effectiveColor() const;
  bool found() const;

  void paint(QPainter* painter) override;

  // The colour an icon takes: its own, else its view's default, else the
  // theme's icon colour, else white.
  static QColor resolveColor(const QColor& own, const QColor& fallback, const QColor& themeIcon);
  static QString filePath(const QString& name);
  static bool exists(const QString& name);
  // The icon's coverage at px x px device pixels, tinted; null when the
  // file is missing or unreadable. Cached.
  static QImage render(const QString& name, int px, const QColor& color);

 signals:
  void nameChanged();
  void sizeChanged();
  void colorChanged();

 private:
  QString _name;
  qreal _size = 24;
  QColor _color;
  QColor _defaultColor;
  QColor _lastColor;
};

}  // namespace zelvo
