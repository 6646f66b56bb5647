/*
 * Takes one grab of the source item, blurs it on the CPU and draws it as a textured node. Setting
 * the source, completing the component and changes of scene or visibility each call
 * _snapshotOnce(), which does nothing until its conditions hold and then locks itself with _asked.
 * The grab finishes later in _taken(), which blurs it and asks for a repaint; updatePaintNode()
 * then uploads the picture and places it. Two change flags tell the node what is out of date.
 */
#include "features/calls/presentation/call_backdrop_blur.h"

#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSGImageNode>
#include <cmath>

#include "core/widgets/backgrounds/decor_backdrop.h"

namespace zelvo {

CallBackdropBlur::CallBackdropBlur(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

CallBackdropBlur::~CallBackdropBlur() = default;

void CallBackdropBlur::setSource(QQuickItem* source) {
  if (_source == source) return;
  _source = source;
  emit sourceChanged();
  _snapshotOnce();
}

// Sigma is read when _taken() blurs; a later change emits its signal but leaves the finished
// picture as it is.
void CallBackdropBlur::setSigma(qreal sigma) {
  if (qFuzzyCompare(_sigma, sigma)) return;
  _sigma = sigma;
  emit sigmaChanged();
}

QImage CallBackdropBlur::blurSnapshot(const QImage& snapshot, qreal sigma, qreal scale) {
  if (snapshot.isNull()) return {};
  QImage image = snapshot.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // Sigma shrinks with the picture: the default 28 at scale 0.25 blurs by 7 pixels. A sigma or
  // scale that is zero, negative or not finite leaves the image sharp.
  if (std::isfinite(sigma) && std::isfinite(scale) && sigma > 0 && scale > 0) gaussianBlur(image, sigma * scale);
  return image;
}

void CallBackdropBlur::componentComplete() {
  QQuickItem::componentComplete();
  _snapshotOnce();
}

void CallBackdropBlur::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemSceneChange || change == ItemVisibleHasChanged) _snapshotOnce();
}

void CallBackdropBlur::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  // The snapshot keeps its place over the source, stretched with it.
  if (_source && ready()) _area = mapRectFromItem(_source, QRectF(QPointF(0, 0), _source->size()));
  _geometryChanged = true;
  update();
}

// One snapshot per item: the card's backdrop is taken when the card shows
// and stays as it was while the card is up.
void CallBackdropBlur::_snapshotOnce() {
  // A failed check leaves _asked unset, so the next trigger tries again.
  if (_asked || !isComponentComplete() || !isVisible() || !window() || !_source || !_source->window()) return;
  const QSizeF size = _source->size();
  if (size.width() < 1 || size.height() < 1) return;
  // Rounded up and held to at least one pixel: a source of 1001 by 600 is grabbed at 251 by 150.
  const QSize target(std::max(1, int(std::ceil(size.width() * kScale))),
                     std::max(1, int(std::ceil(size.height() * kScale))));
  _grab = _source->grabToImage(target);
  if (!_grab) return;
  _asked = true;
  ++_snapshotCount;
  _area = mapRectFromItem(_source, QRectF(QPointF(0, 0), size));
  connect(_grab.data(), &QQuickItemGrabResult::ready, this, &CallBackdropBlur::_taken);
}

void CallBackdropBlur::_taken() {
  if (!_grab) return;
  const QImage snapshot = _grab->image();
  _grab.reset();
  _blurred = blurSnapshot(snapshot, _sigma, kScale);
  _pictureChanged = true;
  update();
  emit readyChanged();
}

QSGNode* CallBackdropBlur::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  if (_blurred.isNull() || _area.isEmpty()) {
    // The old node belongs to this function once handed in, so returning null without deleting it
    // would leak it.
    delete node;
    return nullptr;
  }
  if (!node) {
    node = window()->createImageNode();
    // As owner, the node frees its old texture when a new one is set and the last one when it is
    // deleted itself.
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    // A fresh node has neither texture nor rectangle, even if an earlier node was given both, so
    // both flags are raised.
    _pictureChanged = true;
    _geometryChanged = true;
  }
  if (_pictureChanged) {
    node->setTexture(window()->createTextureFromImage(_blurred));
    _pictureChanged = false;
  }
  if (_geometryChanged || node->rect() != _area) {
    node->setRect(_area);
    node->setSourceRect(QRectF(QPointF(0, 0), _blurred.size()));
    _geometryChanged = false;
  }
  return node;
}

}  // namespace zelvo
