#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include "zelvo/platform/video_player.h"

namespace zelvo {

// Draws a video playback's pictures fitted inside the item, the picture's
// aspect kept (bars where it does not fill the box). A picture is asked of
// the playback only when it has a new one and the item is visible.
class VideoSurface : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  // A platform::VideoPlayback; anything else shows nothing.
  Q_PROPERTY(QObject* playback READ playback WRITE setPlayback NOTIFY playbackChanged)
  // Where the picture goes, in the item's coordinates; empty while its size is unknown.
  Q_PROPERTY(QRectF pictureRect READ pictureRect NOTIFY pictureRectChanged)
 public:
  explicit VideoSurface(QQuickItem* parent = nullptr);

  QObject* playback() const { return _playback; }
  void setPlayback(QObject* playback);
  QRectF pictureRect() const { return _pictureRect; }

  // The largest rectangle of picture's aspect inside box, centred.
  static QRectF fit(QSizeF picture, QSizeF box);

 signals:
  void playbackChanged();
  void pictureRectChanged();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void _layout();
  void _draw();

  QPointer<platform::VideoPlayback> _playback;
  QRectF _pictureRect;
  QImage _frame;
  bool _frameChanged = false;
};

}  // namespace zelvo
