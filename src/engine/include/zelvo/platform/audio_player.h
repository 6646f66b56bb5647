#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "zelvo/engine/export.h"

namespace zelvo::platform {

// Where a source stands, as voice messages show it.
enum class ProcessingState { Idle, Loading, Buffering, Ready, Completed };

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

  // Voice messages: a source is set first (paused, nothing heard), then
  // started. Each completes once mpv has opened the source or started
  // playing, and throws PlatformError when it cannot. Back ends without
  // them throw at once.
  virtual QCoro::Task<void> setUrl(QString url, QMap<QString, QString> headers);
  virtual QCoro::Task<void> setFile(QString path);
  virtual QCoro::Task<void> start();
  virtual bool isPlaying() const { return false; }
  virtual ProcessingState processingState() const { return ProcessingState::Idle; }
  // Unknown until the source has been opened.
  virtual std::optional<double> knownDuration() const { return std::nullopt; }
  virtual double position() const { return 0; }

 signals:
  void finished();
  void failed(const QString& message);
  void positionChanged(double seconds);
  void durationChanged(double seconds);
  // Every change of either value; processingStateChanged only of the state.
  void playerStateChanged(bool playing, zelvo::platform::ProcessingState state);
  void processingStateChanged(zelvo::platform::ProcessingState state);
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
