#include "features/stories/presentation/render/story_layer_picture.h"

#include <QCache>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QSGImageNode>
#include <atomic>
#include <mutex>

#include "features/stories/presentation/render/story_layer_drawing.h"

namespace zelvo {

namespace {

std::atomic<quint64> built{0};

// Pictures by look and ratio: the same layer shown again (a story played
// twice, the editor's canvas and its preview) is not built again.
QCache<QByteArray, QImage>& pictureCache() {
  static QCache<QByteArray, QImage> cache(48 * 1024 * 1024);
  return cache;
}

// The parts of the text picture rebuilt last, one for the whole program: a
// text being typed into rebuilds one picture again and again, and parts
// for every picture shown would hold megabytes each for nothing.
struct LastParts {
  std::mutex lock;
  const StoryLayerPicture* owner = nullptr;
  std::shared_ptr<StoryLayerDrawing::Parts> parts;
};

LastParts& lastParts() {
  static LastParts last;
  return last;
}

// How long pictures may be built in one turn of the event loop. Past it the
// rest wait for the next frame, so a story of many layers comes in over a
// few frames and input is handled between them. The first pictures of a
// turn are always built, so a story of a dozen layers, or a layer being
// edited, shows whole in the frame it is asked in.
constexpr qint64 kBuildBudgetMs = 12;
constexpr int kAlwaysBuilt = 16;

struct BuildBudget {
  std::mutex lock;
  QElapsedTimer spent;
  int built = 0;
  bool open = false;
};

BuildBudget& buildBudget() {
  static BuildBudget budget;
  return budget;
}

bool mayBuildNow() {
  BuildBudget& b = buildBudget();
  const std::lock_guard guard(b.lock);
  if (!b.open) {
    b.open = true;
    b.built = 0;
    b.spent.start();
  }
  return ++b.built <= kAlwaysBuilt || b.spent.elapsed() < kBuildBudgetMs;
}

// Each frame starts a new budget: the window's sync runs before any
// picture of the frame is asked for.
void watchFrames(QQuickWindow* window) {
  static const char* const kWatched = "zelvoStoryBuildBudget";
  if (!window || window->property(kWatched).toBool()) return;
  window->setProperty(kWatched, true);
  QObject::connect(
      window, &QQuickWindow::beforeSynchronizing, window,
      [] {
        BuildBudget& b = buildBudget();
        const std::lock_guard guard(b.lock);
        b.open = false;
      },
      Qt::DirectConnection);
}

}  // namespace

StoryLayerPicture::StoryLayerPicture(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
  _layer.text.clear();
  relayout();
}

StoryLayerPicture::~StoryLayerPicture() {
  LastParts& last = lastParts();
  const std::lock_guard guard(last.lock);
  if (last.owner == this) {
    last.owner = nullptr;
    last.parts.reset();
  }
}

quint64 StoryLayerPicture::builtCount() { return built.load(); }
void StoryLayerPicture::clearCache() { pictureCache().clear(); }

void StoryLayerPicture::setStoryLayer(const StoryLayer& layer) {
  _layer = layer;
  _hasLayer = true;
  relayout();
}

void StoryLayerPicture::setStoryLayerValue(const QVariant& value) {
  if (value.canConvert<StoryLayer>()) {
    setStoryLayer(value.value<StoryLayer>());
    return;
  }
  // Nothing to draw: an empty text takes no room.
  _layer = StoryLayer(0, LayerType::Text, {.text = QString()});
  _hasLayer = false;
  relayout();
}

void StoryLayerPicture::setStoryScale(qreal scale) {
  if (qFuzzyCompare(scale, _scale)) return;
  _scale = scale;
  relayout();
}

qreal StoryLayerPicture::contentWidth() const { return _drawing->size().width(); }
qreal StoryLayerPicture::contentHeight() const { return _drawing->size().height(); }
qreal StoryLayerPicture::bleed() const { return _drawing->bleed(); }

void StoryLayerPicture::componentComplete() {
  QQuickItem::componentComplete();
  relayout();
}

void StoryLayerPicture::relayout() {
  // Made in QML, the layer and the scale come one after the other: it is
  // laid out once, when both are there.
  if (_drawing && !isComponentComplete()) return;
  auto drawing = std::make_unique<StoryLayerDrawing>(_layer, _scale);
  // A change that does not change the look (position, angle) keeps the picture.
  if (_drawing && drawing->key() == _drawing->key()) return;
  _drawing = std::move(drawing);
  setImplicitSize(_drawing->size().width() + 2 * _drawing->bleed(), _drawing->size().height() + 2 * _drawing->bleed());
  _rebuild = true;
  update();
  emit lookChanged();
}

void StoryLayerPicture::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemSceneChange) watchFrames(value.window);
  if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) {
    _rebuild = true;
    update();
  }
  QQuickItem::itemChange(change, value);
}

QImage StoryLayerPicture::buildPicture(qreal ratio) {
  // The first picture of an item: a story shown, a layer added.
  if (!_builtOnce) return _drawing->build(ratio);
  // A look changed in place, as while typing: built from the parts of the
  // last picture where they still hold.
  LastParts& last = lastParts();
  std::shared_ptr<StoryLayerDrawing::Parts> parts;
  {
    const std::lock_guard guard(last.lock);
    if (last.owner == this) parts = std::move(last.parts);
  }
  QImage image = _drawing->build(ratio, parts);
  const std::lock_guard guard(last.lock);
  last.owner = this;
  last.parts = std::move(parts);
  return image;
}

QSGNode* StoryLayerPicture::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  if (!_hasLayer || !window() || width() <= 0 || height() <= 0) {
    delete node;
    return nullptr;
  }
  const qreal ratio = window()->effectiveDevicePixelRatio();
  if (!node || _rebuild || _shownKey != _drawing->key() || _shownRatio != ratio) {
    const QByteArray key = _drawing->key() + QByteArray::number(ratio);
    QImage* cached = pictureCache().object(key);
    QImage image;
    if (cached) {
      image = *cached;
    } else {
      if (!mayBuildNow()) {
        // Shown as it was (or not yet) until the next frame builds it.
        QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
        return node;
      }
      image = buildPicture(ratio);
      ++built;
      pictureCache().insert(key, new QImage(image), int(qMin<qsizetype>(image.sizeInBytes(), INT_MAX)));
    }
    delete node;
    node = window()->createImageNode();
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    node->setTexture(window()->createTextureFromImage(image));
    _shownKey = _drawing->key();
    _shownRatio = ratio;
    _rebuild = false;
    _builtOnce = true;
  }
  node->setRect(QRectF(0, 0, implicitWidth(), implicitHeight()));
  return node;
}

}  // namespace zelvo
