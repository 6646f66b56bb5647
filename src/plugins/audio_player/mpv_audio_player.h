#pragma once

#include <QPointer>
#include <atomic>
#include <memory>
#include <optional>

#include "audio_player/mpv_common.h"
#include "audio_player/mpv_library.h"
#include "zelvo/platform/audio_player.h"

namespace zelvo::audio {

// One mpv instance with audio only. Requests go to mpv asynchronously; its
// events are drained on the thread that owns this object (the UI thread).
class MpvPlayback final : public platform::AudioPlayback {
  Q_OBJECT
 public:
  explicit MpvPlayback(std::shared_ptr<MpvLibrary> library);
  ~MpvPlayback() override;

  void play(const QString& source, const QMap<QString, QString>& headers, bool loop, double volume) override;
  void setVolume(double volume) override;
  void stop() override;
  void pause() override;
  void resume() override;
  void seek(double seconds) override;

  QCoro::Task<void> setUrl(QString url, QMap<QString, QString> headers) override;
  QCoro::Task<void> setFile(QString path) override;
  QCoro::Task<void> start() override;
  bool isPlaying() const override;
  platform::ProcessingState processingState() const override;
  std::optional<double> knownDuration() const override { return _duration; }
  double position() const override { return _position; }

 private:
  void _ensureHandle();
  void _setVolume(double volume);
  // Starts opening source paused; the returned waiter settles once it is open.
  std::shared_ptr<MpvSettler> _loadPaused(const QString& source, const QMap<QString, QString>& headers);
  // A new generation: whatever was loading is given up.
  void _newGeneration(const QString& reason);
  void _settleLoad(const QString& error);
  void _drainEvents();
  // Returns false when a listener destroyed this object.
  bool _handleEvent(const mpv_event& event);
  void _publishState();
  static void _wakeup(void* context);

  std::shared_ptr<MpvLibrary> _library;
  const MpvApi* _api = nullptr;
  mpv_handle* _handle = nullptr;
  std::atomic_bool _drainPosted{false};

  // Which file our events are about: every play and stop starts a new
  // generation, and only the end of the newest loaded entry is reported.
  quint64 _generation = 0;
  int64_t _entry = 0;
  bool _takeNextStart = false;

  // What mpv last reported, for the voice operations.
  std::shared_ptr<MpvSettler> _loadWaiter;   // a source being opened
  std::shared_ptr<MpvSettler> _startWaiter;  // a start waiting for mpv
  quint64 _startCount = 0;
  quint64 _startTag = 0;
  bool _opening = false;     // the newest source is being opened
  bool _loaded = false;      // the newest source is open
  bool _paused = false;
  bool _idle = true;
  bool _cacheWait = false;
  bool _seeking = false;
  bool _eof = false;
  std::optional<double> _duration;
  double _position = 0;
  bool _lastPlaying = false;
  platform::ProcessingState _lastState = platform::ProcessingState::Idle;
};

class MpvAudioPlayer final : public platform::AudioPlayer {
 public:
  MpvAudioPlayer();
  explicit MpvAudioPlayer(std::shared_ptr<MpvLibrary> library);
  bool initialize() override;
  QString lastError() const override;
  std::unique_ptr<platform::AudioPlayback> createPlayback() override;

 private:
  std::shared_ptr<MpvLibrary> _library;
};

}  // namespace zelvo::audio
