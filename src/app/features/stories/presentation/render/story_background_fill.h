#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// A story's background colours as a gradient from the top-left to the
// bottom-right corner; a plain fill when both colours are the same. Painted
// once per size and colours.
class StoryBackgroundFill : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // The background text; null or undefined for none.
  Q_PROPERTY(QVariant background READ background WRITE setBackground NOTIFY backgroundChanged)
  Q_PROPERTY(QColor firstColor READ firstColor NOTIFY backgroundChanged)
  Q_PROPERTY(QColor secondColor READ secondColor NOTIFY backgroundChanged)
 public:
  explicit StoryBackgroundFill(QQuickItem* parent = nullptr);

  QVariant background() const { return _background; }
  void setBackground(const QVariant& background);
  QColor firstColor() const { return _first; }
  QColor secondColor() const { return _second; }

  static QImage paintGradient(const QSize& pixels, const QColor& first, const QColor& second);

 signals:
  void backgroundChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  QVariant _background;
  QColor _first, _second;
  QSize _shownPixels;
  bool _dirty = true;
};

}  // namespace zelvo
