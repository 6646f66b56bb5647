#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <memory>

#include "zelvo/engine/export.h"

namespace zelvo::platform {

// One player: a file or URL, optional request headers, looping, volume 0..1.
// Events arrive on the UI thread.
class ZELVO_ENGINE_EXPORT AudioPlayback : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Throws PlatformError when the back end cannot play.
  virtual void play(const QString& source, const QMap<QString, QString>& headers, bool loop, double volume) = 0;
  virtual void setVolume(double volume) = 0;
  virtual void stop() = 0;
  // For voice messages; back ends without them do nothing.
  virtual void pause() {}
  virtual void resume() {}
  virtual void seek(double seconds) { (void)seconds; }

 signals:
  void finished();
  void failed(const QString& message);
  void positionChanged(double seconds);
  void durationChanged(double seconds);
};

class AudioPlayer {
 public:
  static constexpr const char* kServiceId = "zelvo.audio_player";
  virtual ~AudioPlayer() = default;

  // Prepares the back end; false (with no crash) when it cannot be loaded.
  virtual bool initialize() = 0;
  virtual QString lastError() const = 0;
  virtual std::unique_ptr<AudioPlayback> createPlayback() = 0;
};

}  // namespace zelvo::platform
