/*
 * Draws a story's background colours as a scene graph item. The setter resolves the text to two
 * colours and asks for a repaint; updatePaintNode then gives a rectangle for equal colours, or an
 * image node whose gradient texture is kept until the colours or the pixel size change.
 */
#include "features/stories/presentation/render/story_background_fill.h"

#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <cmath>

#include "features/stories/domain/story_background.h"

namespace zelvo {

StoryBackgroundFill::StoryBackgroundFill(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
  // Resolves the absent background at once, so both colours are valid before a background is set.
  setBackground(QVariant());
}

void StoryBackgroundFill::setBackground(const QVariant& background) {
  std::optional<QString> text;
  if (background.isValid() && !background.isNull() && background.canConvert<QString>()) text = background.toString();
  const QList<QColor> colours = resolveStoryBackground(text);
  _background = background;
  if (colours[0] == _first && colours[1] == _second) return;
  _first = colours[0];
  _second = colours[1];
  _dirty = true;
  update();
  emit backgroundChanged();
}

void StoryBackgroundFill::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  // A move alone changes neither the gradient nor the node's rectangle, which is in the item's own
  // coordinates.
  if (newGeometry.size() != oldGeometry.size()) update();
}

QImage StoryBackgroundFill::paintGradient(const QSize& pixels, const QColor& first, const QColor& second) {
  QImage image(pixels, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(QPointF(0, 0), QPointF(pixels.width(), pixels.height()));
  g.setColorAt(0, first);
  g.setColorAt(1, second);
  p.fillRect(image.rect(), g);
  return image;
}

QSGNode* StoryBackgroundFill::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  if (!window() || width() <= 0 || height() <= 0) {
    delete old;
    return nullptr;
  }
  const qreal ratio = window()->effectiveDevicePixelRatio();
  // Rounded up so that the texture has no fewer pixels than the item covers: a width of 101 at
  // ratio 1.25 is 126.25 and gives 127.
  const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
  if (_first == _second) {
    // After a change between plain and gradient the old node is of the other kind; the cast then
    // gives null and the node is deleted before its replacement is made.
    auto* node = dynamic_cast<QSGRectangleNode*>(old);
    if (!node) {
      delete old;
      node = window()->createRectangleNode();
    }
    node->setColor(_first);
    node->setRect(boundingRect());
    return node;
  }
  auto* node = dynamic_cast<QSGImageNode*>(old);
  if (!node || _dirty || pixels != _shownPixels) {
    delete old;
    node = window()->createImageNode();
    // The node then deletes its texture with itself; without this each rebuild would leak one.
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    node->setTexture(window()->createTextureFromImage(paintGradient(pixels, _first, _second)));
    _shownPixels = pixels;
    _dirty = false;
  }
  node->setRect(boundingRect());
  return node;
}

}  // namespace zelvo
