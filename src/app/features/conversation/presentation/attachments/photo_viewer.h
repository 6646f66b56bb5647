#pragma once

#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// The full-screen picture's state: how far it is dragged up or down, the
// background's fade that follows, and whether it is zoomed in (then a drag
// pans the picture instead of moving it).
class PhotoViewerState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The picture's address; only http and https are loaded.
  Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
  Q_PROPERTY(QUrl source READ source NOTIFY urlChanged)
  Q_PROPERTY(bool refused READ refused NOTIFY urlChanged)
  Q_PROPERTY(qreal offset READ offset NOTIFY offsetChanged)
  Q_PROPERTY(qreal fade READ fade NOTIFY offsetChanged)
  Q_PROPERTY(bool zoomed READ zoomed NOTIFY zoomedChanged)
  Q_PROPERTY(qreal minimumScale READ minimumScale CONSTANT)
  Q_PROPERTY(qreal maximumScale READ maximumScale CONSTANT)
 public:
  static constexpr qreal kFadeDistance = 264;
  static constexpr qreal kFadeFloor = 0.35;
  static constexpr qreal kCloseDistance = 120;
  static constexpr qreal kZoomedAbove = 1.01;
  static constexpr qreal kMinScale = 1.0;
  static constexpr qreal kMaxScale = 4.0;

  using QObject::QObject;

  QString url() const { return _url; }
  void setUrl(const QString& url);
  QUrl source() const { return _source; }
  bool refused() const { return !_url.isEmpty() && _source.isEmpty(); }
  // The address to load, or none for anything but http and https.
  static QUrl sourceFor(const QString& url);

  qreal offset() const { return _offset; }
  qreal fade() const { return fadeFor(_offset); }
  bool zoomed() const { return _zoomed; }
  qreal minimumScale() const { return kMinScale; }
  qreal maximumScale() const { return kMaxScale; }

  // 1 - |offset| / 264, kept within 0.35..1.
  static qreal fadeFor(qreal offset);

  // A vertical drag: its start, its position now (the distance from where
  // it started), its end and its cancellation. Ignored while zoomed.
  Q_INVOKABLE void dragStarted();
  Q_INVOKABLE void dragTo(qreal translation);
  Q_INVOKABLE void dragBy(qreal delta);
  // Closes from 120 px either way, else the picture springs back.
  Q_INVOKABLE void dragEnded();
  Q_INVOKABLE void dragCanceled();

  // After each zoom interaction, with the scale it left on each axis.
  Q_INVOKABLE void zoomEnded(qreal xScale, qreal yScale);
  // One wheel step from scale: the new scale, within 1..4.
  Q_INVOKABLE qreal wheelScale(qreal scale, qreal angleDelta) const;
  // A tap anywhere, or the close button.
  Q_INVOKABLE void tapped();

 signals:
  void urlChanged();
  void offsetChanged();
  void zoomedChanged();
  void closeRequested();

 private:
  void setOffset(qreal offset);

  QString _url;
  QUrl _source;
  qreal _offset = 0;
  qreal _lastTranslation = 0;
  bool _zoomed = false;
  bool _closing = false;
};

}  // namespace zelvo
