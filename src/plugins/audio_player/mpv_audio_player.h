#pragma once

#include <QPointer>
#include <atomic>
#include <memory>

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

 private:
  void _ensureHandle();
  void _setVolume(double volume);
  void _drainEvents();
  // Returns false when a listener destroyed this object.
  bool _handleEvent(const mpv_event& event);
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
};

class MpvAudioPlayer final : public platform::AudioPlayer {
 public:
  MpvAudioPlayer();
  bool initialize() override;
  QString lastError() const override;
  std::unique_ptr<platform::AudioPlayback> createPlayback() override;

 private:
  std::shared_ptr<MpvLibrary> _library;
};

}  // namespace zelvo::audio
