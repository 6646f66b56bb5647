#pragma once

#include <QPointer>
#include <atomic>
#include <memory>
#include <optional>

#include "audio_player/mpv_common.h"
#include "audio_player/mpv_library.h"
#include "zelvo/platform/video_player.h"

namespace zelvo::audio {

// One mpv instance drawing through the software render API: mpv says when a
// new picture is due (frameReady, on the UI thread), and renderFrame draws
// it into an image only when someone asks.
class MpvVideoPlayback final : public platform::VideoPlayback {
  Q_OBJECT
 public:
  // Throws PlatformError when mpv or its render API cannot be used.
  MpvVideoPlayback(std::shared_ptr<MpvLibrary> library, QString source, QMap<QString, QString> headers);
  ~MpvVideoPlayback() override;

  QCoro::Task<void> initialize() override;
  void setLooping(bool looping) override;
  void setVolume(double volume) override;
  QCoro::Task<void> play() override;
  void pause() override;
  void seek(double seconds) override;
  bool isPlaying() const override { return _loaded && !_paused; }
  double position() const override { return _position; }
  std::optional<double> duration() const override { return _duration; }
  QSize videoSize() const override { return _videoSize; }
  QImage renderFrame(QSize size) override;

 private:
  std::shared_ptr<MpvSettler> _startLoad();
  void _drainEvents();
  bool _handleEvent(const mpv_event& event);
  void _takeRenderUpdate();
  void _setPlaying();
  static void _wakeup(void* context);
  static void _renderUpdate(void* context);

  std::shared_ptr<MpvLibrary> _library;
  const MpvApi* _api = nullptr;
  mpv_handle* _handle = nullptr;
  mpv_render_context* _render = nullptr;
  QString _source;
  QMap<QString, QString> _headers;
  std::atomic_bool _drainPosted{false};
  std::atomic_bool _renderPosted{false};

  std::shared_ptr<MpvSettler> _loadWaiter;
  std::shared_ptr<MpvSettler> _playWaiter;
  quint64 _playCount = 0;
  uint64_t _playTag = 0;
  bool _loadRequested = false;
  bool _loaded = false;
  bool _paused = true;
  bool _eof = false;
  bool _lastPlaying = false;
  double _position = 0;
  std::optional<double> _duration;
  QSize _videoSize;
  qint64 _width = 0;
  qint64 _height = 0;
};

class MpvVideoPlayer final : public platform::VideoPlayer {
 public:
  explicit MpvVideoPlayer(std::shared_ptr<MpvLibrary> library);
  std::unique_ptr<platform::VideoPlayback> createPlayback(QString source, QMap<QString, QString> headers) override;

 private:
  std::shared_ptr<MpvLibrary> _library;
};

}  // namespace zelvo::audio
