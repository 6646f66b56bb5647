#pragma once

#include <QImage>
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "zelvo/engine/export.h"

namespace zelvo::platform {

// One video: a network URL with request headers, or a local file. Events and
// calls are on the UI thread. Releasing is destroying it.
class ZELVO_ENGINE_EXPORT VideoPlayback : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Opens the source (paused); throws PlatformError when it cannot.
  virtual QCoro::Task<void> initialize() = 0;
  virtual void setLooping(bool looping) = 0;
  virtual void setVolume(double volume) = 0;
  // Completes once playback has started; throws PlatformError.
  virtual QCoro::Task<void> play() = 0;
  virtual void pause() = 0;
  virtual void seek(double seconds) = 0;
  virtual bool isPlaying() const = 0;
  virtual double position() const = 0;
  virtual std::optional<double> duration() const = 0;
  // The picture's own size; empty until known.
  virtual QSize videoSize() const = 0;
  // Draws the current picture into a premultiplied ARGB32 image of the given
  // size (software path); a null image while there is none.
  virtual QImage renderFrame(QSize size) = 0;

 signals:
  void frameReady();  // a new picture can be drawn
  void playingChanged(bool playing);
  void positionChanged(double seconds);
  void durationChanged(double seconds);
  void videoSizeChanged(QSize size);
  void failed(const QString& message);
};

class VideoPlayer {
 public:
  static constexpr const char* kServiceId = "zelvo.video_player";
  virtual ~VideoPlayer() = default;
  // Throws PlatformError when the platform has no video playback.
  virtual std::unique_ptr<VideoPlayback> createPlayback(QString source, QMap<QString, QString> headers) = 0;
};

}  // namespace zelvo::platform
