#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QSharedPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItemGrabResult;

namespace zelvo {

// What lies behind the call card, blurred: one snapshot of the source item
// taken when this item first shows, blurred on the CPU at a fraction of its
// size and drawn as a plain picture from then on. No shader and no per-frame
// work, so it looks the same on every scene-graph backend.
class CallBackdropBlur : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // The item to take the snapshot of (the pages below the card).
  Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY sourceChanged)
  // Gaussian sigma in the source's pixels.
  Q_PROPERTY(qreal sigma READ sigma WRITE setSigma NOTIFY sigmaChanged)
  // The blurred snapshot is there to draw.
  Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
  // Snapshots asked for so far (tests: one per showing).
  Q_PROPERTY(int snapshotCount READ snapshotCount NOTIFY readyChanged)
 public:
  // The snapshot is taken and blurred at this fraction of the size: the
  // blur is soft enough that the detail lost does not show.
  static constexpr qreal kScale = 0.25;

  explicit CallBackdropBlur(QQuickItem* parent = nullptr);
  ~CallBackdropBlur() override;

  QQuickItem* source() const { return _source; }
  void setSource(QQuickItem* source);
  qreal sigma() const { return _sigma; }
  void setSigma(qreal sigma);
  bool ready() const { return !_blurred.isNull(); }
  int snapshotCount() const { return _snapshotCount; }
  const QImage& blurred() const { return _blurred; }

  // A snapshot taken at `scale` of the full size, blurred by sigma given in
  // full-size pixels; premultiplied ARGB32. Null in, null out.
  static QImage blurSnapshot(const QImage& snapshot, qreal sigma, qreal scale);

 signals:
  void sourceChanged();
  void sigmaChanged();
  void readyChanged();

 protected:
  void componentComplete() override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

 private:
  void _snapshotOnce();
  void _taken();

  QPointer<QQuickItem> _source;
  qreal _sigma = 28;
  bool _asked = false;
  int _snapshotCount = 0;
  QSharedPointer<QQuickItemGrabResult> _grab;
  QImage _blurred;
  // Where the source lay when the snapshot was taken, in this item's units.
  QRectF _area;
  bool _pictureChanged = false;
  bool _geometryChanged = false;
};

}  // namespace zelvo
