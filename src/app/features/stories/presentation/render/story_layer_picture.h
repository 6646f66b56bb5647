#pragma once

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "features/stories/domain/story_layer.h"

namespace zelvo {

class StoryLayerDrawing;

// One layer's look drawn without shaders: the picture, shadows and glows
// included, is built once per look and size and then only shown; moving,
// turning or anything else changing on screen does not rebuild it. The item
// is bleed larger than the content on every side, for the shadows.
class StoryLayerPicture : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // A StoryLayer value.
  Q_PROPERTY(QVariant storyLayer READ storyLayerValue WRITE setStoryLayerValue NOTIFY lookChanged)
  Q_PROPERTY(qreal storyScale READ storyScale WRITE setStoryScale NOTIFY lookChanged)
  Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY lookChanged)
  Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY lookChanged)
  Q_PROPERTY(qreal bleed READ bleed NOTIFY lookChanged)
 public:
  explicit StoryLayerPicture(QQuickItem* parent = nullptr);
  ~StoryLayerPicture() override;

  StoryLayer storyLayer() const { return _layer; }
  void setStoryLayer(const StoryLayer& layer);
  QVariant storyLayerValue() const { return QVariant::fromValue(_layer); }
  void setStoryLayerValue(const QVariant& value);
  qreal storyScale() const { return _scale; }
  void setStoryScale(qreal scale);
  qreal contentWidth() const;
  qreal contentHeight() const;
  qreal bleed() const;

  // How many pictures were built since start, for benchmarks and tests.
  static quint64 builtCount();
  static void clearCache();

 signals:
  void lookChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void relayout();
  QImage buildPicture(qreal ratio);

  StoryLayer _layer;
  bool _hasLayer = false;
  qreal _scale = 1;
  std::unique_ptr<StoryLayerDrawing> _drawing;
  QByteArray _shownKey;
  qreal _shownRatio = 0;
  bool _rebuild = true;
  bool _builtOnce = false;
};

}  // namespace zelvo
