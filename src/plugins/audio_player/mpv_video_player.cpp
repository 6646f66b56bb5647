/*
 * Plays one video through libmpv and draws it with mpv's software renderer into images. The
 * constructor builds the core and its render context, initialize() opens the source, and play()
 * must come after that. mpv's two callbacks only post to the owning thread: one leads to draining
 * events into state and signals, the other to frameReady when a new frame is due, which
 * renderFrame then draws. A playback keeps its source for life, so it needs no generations as the
 * audio side does.
 */
#include "audio_player/mpv_video_player.h"

#include <cstdlib>
#include <cstring>

namespace zelvo::audio {

namespace {

// One fixed tag is enough for the single source. It is odd, while play tags are even, so the two
// cannot be confused.
constexpr uint64_t kLoadTag = 1;
uint64_t playTag(quint64 n) { return n * 2 + 2; }

// mpv's software renderer is fastest on 64-byte aligned rows.
constexpr size_t kRowAlign = 64;

}  // namespace

// Either everything is ready or this throws, so the other methods use _handle and _render without
// null checks.
MpvVideoPlayback::MpvVideoPlayback(std::shared_ptr<MpvLibrary> library, QString source,
                                   QMap<QString, QString> headers)
    : _library(std::move(library)), _source(std::move(source)), _headers(std::move(headers)) {
  const MpvApi* api = _library->api();
  if (!api) mpvFail(_library->error());
  if (!api->canRender()) mpvFail(QStringLiteral("this libmpv has no render API"));
  mpv_handle* handle = createMpvHandle(api, {{"vo", "libmpv"},
                                             {"hwdec", "no"},
                                             // The end stays on screen, paused; a later play starts again from 0.
                                             {"keep-open", "yes"},
                                             // Rendering happens on the UI thread: never wait there for a frame.
                                             {"video-timing-offset", "0"}});

  // An array rather than a literal, because the parameter takes a pointer to non-const data.
  char apiType[] = MPV_RENDER_API_TYPE_SW;
  mpv_render_param params[] = {{MPV_RENDER_PARAM_API_TYPE, apiType}, {MPV_RENDER_PARAM_INVALID, nullptr}};
  mpv_render_context* render = nullptr;
  const int error = api->render_context_create(&render, handle, params);
  if (error < 0 || !render) {
    // A constructor that throws runs no destructor, so the core must be released here.
    api->terminate_destroy(handle);
    mpvFail(QStringLiteral("mpv cannot draw video here: ") + api->errorText(error));
  }

  // dwidth and dheight give the size for display, with the pixel aspect ratio applied.
  observeProperties(api, handle,
                    {{"time-pos", MPV_FORMAT_DOUBLE},
                     {"duration", MPV_FORMAT_DOUBLE},
                     {"pause", MPV_FORMAT_FLAG},
                     {"eof-reached", MPV_FORMAT_FLAG},
                     {"dwidth", MPV_FORMAT_INT64},
                     {"dheight", MPV_FORMAT_INT64}});
  _api = api;
  _handle = handle;
  _render = render;
  // Set before any load, so the video opens on its first frame and waits for play().
  setMpvFlag(api, handle, "pause", true);
  // The callbacks come last, when the fields that their posted work reads are filled.
  api->set_wakeup_callback(handle, &MpvVideoPlayback::_wakeup, this);
  api->render_context_set_update_callback(render, &MpvVideoPlayback::_renderUpdate, this);
}

MpvVideoPlayback::~MpvVideoPlayback() {
  if (_loadWaiter) _loadWaiter->gone();
  if (_playWaiter) _playWaiter->gone();
  // The render context goes before the core, as mpv requires; clearing the
  // callbacks first means none runs from here on.
  _api->render_context_set_update_callback(_render, nullptr, nullptr);
  _api->render_context_free(_render);
  _api->set_wakeup_callback(_handle, nullptr, nullptr);
  _api->terminate_destroy(_handle);
}

std::shared_ptr<MpvSettler> MpvVideoPlayback::_startLoad() {
  // An earlier initialize() that still waits throws; only the newest one is served.
  if (_loadWaiter) _loadWaiter->settle(QStringLiteral("opened again"));
  _loadRequested = true;
  _loaded = false;
  const int error = mpvLoadFile(_api, _handle, kLoadTag, _source, _headers);
  if (error < 0) mpvFail(QStringLiteral("mpv could not open the video: ") + _api->errorText(error));
  _loadWaiter = MpvSettler::make();
  return _loadWaiter;
}

// Completes when the file is loaded, which is before a frame need be decoded. The picture size may
// follow later through videoSizeChanged.
QCoro::Task<void> MpvVideoPlayback::initialize() {
  auto waiter = _startLoad();
  co_await MpvSettler::wait(std::move(waiter));
}

void MpvVideoPlayback::setLooping(bool looping) { setMpvString(_api, _handle, "loop-file", looping ? "inf" : "no"); }

void MpvVideoPlayback::setVolume(double volume) { setMpvVolume(_api, _handle, volume); }

QCoro::Task<void> MpvVideoPlayback::play() {
  // Checks only that opening was asked for. If the file is not loaded when mpv answers, the task
  // throws then, so initialize() should be awaited first.
  if (!_loadRequested) mpvFail(QStringLiteral("the video was not opened"));
  // A video that played to its end starts again.
  if (_eof) seek(0);
  // A play that still waits completes as successful, since this one asks for the same; the audio
  // start() lets the older one throw instead.
  if (_playWaiter) _playWaiter->settle(QString());
  _playWaiter = MpvSettler::make();
  // The new number makes the reply to an earlier play go unnoticed.
  _playTag = playTag(++_playCount);
  setMpvFlag(_api, _handle, "pause", false, _playTag);
  auto waiter = _playWaiter;
  co_await MpvSettler::wait(std::move(waiter));
}

// _paused follows with mpv's change event, not here.
void MpvVideoPlayback::pause() { setMpvFlag(_api, _handle, "pause", true); }

void MpvVideoPlayback::seek(double seconds) { mpvSeek(_api, _handle, seconds); }

// Draws the current frame scaled to size, in pixels. An empty or too large size, a lack of memory
// or a failed render gives a null image.
QImage MpvVideoPlayback::renderFrame(QSize size) {
  // The limit also caps the buffer: 16384 * 4 bytes a row times 16384 rows is 1 GiB.
  if (size.isEmpty() || size.width() > 16384 || size.height() > 16384) return {};
  // Rounds a row up to a multiple of 64 bytes: 100 pixels are 400 bytes, (400 + 63) / 64 is 7, and
  // 7 * 64 gives 448.
  const size_t stride = (static_cast<size_t>(size.width()) * 4 + kRowAlign - 1) / kRowAlign * kRowAlign;
  const size_t bytes = stride * static_cast<size_t>(size.height());
  // aligned_alloc wants a size that is a multiple of the alignment, which holds because each row
  // is one.
  void* pixels = std::aligned_alloc(kRowAlign, bytes);
  if (!pixels) return {};
  int dimensions[2] = {size.width(), size.height()};
  char format[] = "bgr0";  // B, G, R, X in memory: Qt's 32-bit pixel on little-endian machines
  size_t rowBytes = stride;
  mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, dimensions},
                               {MPV_RENDER_PARAM_SW_FORMAT, format},
                               {MPV_RENDER_PARAM_SW_STRIDE, &rowBytes},
                               {MPV_RENDER_PARAM_SW_POINTER, pixels},
                               {MPV_RENDER_PARAM_INVALID, nullptr}};
  if (_api->render_context_render(_render, params) < 0) {
    // No image owns the buffer yet, so it is freed by hand.
    std::free(pixels);
    return {};
  }
  // The fourth byte is left undefined by mpv: make every pixel opaque.
  auto* bytesOut = static_cast<uchar*>(pixels);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<quint32*>(bytesOut + stride * static_cast<size_t>(y));
    for (int x = 0; x < size.width(); ++x) row[x] |= 0xff000000u;
  }
  // The image uses the buffer without copying it and frees it when its last copy goes. With every
  // alpha at 255, premultiplied and plain colours are the same, so the pixels need no conversion.
  return QImage(bytesOut, size.width(), size.height(), static_cast<qsizetype>(stride),
                QImage::Format_ARGB32_Premultiplied, [](void* data) { std::free(data); }, pixels);
}

void MpvVideoPlayback::_wakeup(void* context) {
  auto* self = static_cast<MpvVideoPlayback*>(context);
  // The flag allows one waiting drain at a time, however many events arrive before it runs.
  postOnce(self->_drainPosted, self, [self] { self->_drainEvents(); });
}

void MpvVideoPlayback::_renderUpdate(void* context) {
  // On mpv's thread: one hand-over per batch; the UI thread asks mpv what changed.
  auto* self = static_cast<MpvVideoPlayback*>(context);
  postOnce(self->_renderPosted, self, [self] { self->_takeRenderUpdate(); });
}

void MpvVideoPlayback::_takeRenderUpdate() {
  // Cleared before asking mpv, so an update that arrives meanwhile posts a new call.
  _renderPosted = false;
  // mpv expects this call after each update callback. Other updates can come without a new frame,
  // hence the test of the flag.
  if (_api->render_context_update(_render) & MPV_RENDER_UPDATE_FRAME) emit frameReady();
}

void MpvVideoPlayback::_setPlaying() {
  const bool playing = isPlaying();
  if (playing == _lastPlaying) return;
  // Stored before the signal, so a listener that calls back in does not cause a second one.
  _lastPlaying = playing;
  emit playingChanged(playing);
}

void MpvVideoPlayback::_drainEvents() {
  _drainPosted = false;
  drainMpvEvents(_api, _handle, [this](const mpv_event& event) { return _handleEvent(event); });
}

// Turns one mpv event into state, settled waiters and signals. Returns false when a listener
// destroyed this object, and the drain must then stop without touching the handle.
bool MpvVideoPlayback::_handleEvent(const mpv_event& event) {
  QPointer<MpvVideoPlayback> self(this);
  switch (event.event_id) {
    case MPV_EVENT_COMMAND_REPLY:
      // Only a refusal matters here: success just means the load was accepted, and the loaded
      // event completes the wait.
      if (event.reply_userdata == kLoadTag && event.error < 0) {
        settleTaken(_loadWaiter, QStringLiteral("mpv could not open the video: ") + _api->errorText(event.error));
      }
      break;
    case MPV_EVENT_SET_PROPERTY_REPLY: {
      if (event.reply_userdata != _playTag || !_playWaiter) break;
      // Moved out before any signal, because a listener may call play() and store a new waiter.
      auto waiter = std::move(_playWaiter);
      if (event.error < 0) waiter->settle(QStringLiteral("mpv could not play: ") + _api->errorText(event.error));
      else if (!_loaded) waiter->settle(QStringLiteral("the video is not open"));
      else {
        // Set by now; its change event may still be on the way.
        _paused = false;
        _setPlaying();
        waiter->settle(QString());
      }
      break;
    }
    case MPV_EVENT_FILE_LOADED: {
      _loaded = true;
      double duration = 0;
      // Asked for directly, as the duration's change event may be drained later. An unknown length
      // leaves _duration as it is.
      if (_api->get_property(_handle, "duration", MPV_FORMAT_DOUBLE, &duration) >= 0 && duration > 0) {
        _duration = duration;
      }
      settleTaken(_loadWaiter, QString());
      if (_duration) emit durationChanged(*_duration);
      if (self) _setPlaying();
      break;
    }
    case MPV_EVENT_END_FILE: {
      const auto* end = static_cast<const mpv_event_end_file*>(event.data);
      // A redirect means the source was a playlist that mpv replaced by its entries. Loading goes
      // on, so the waiter is kept.
      if (!end || end->reason == MPV_END_FILE_REASON_REDIRECT) break;
      // Only a newer load replaces ours, and there is none: the video is over.
      _loaded = false;
      const QString message = end->reason == MPV_END_FILE_REASON_ERROR
                                  ? QStringLiteral("mpv could not play the video: ") + _api->errorText(end->error)
                                  : QStringLiteral("the video ended before it opened");
      // Matters only while opening; after the loaded event the waiter is already gone and this
      // does nothing.
      settleTaken(_loadWaiter, message);
      _setPlaying();
      if (self && end->reason == MPV_END_FILE_REASON_ERROR) emit failed(message);
      break;
    }
    case MPV_EVENT_PROPERTY_CHANGE: {
      const auto* property = static_cast<const mpv_event_property*>(event.data);
      // Without data the property is unavailable for now, and the last known value stays.
      if (!property || !property->data) break;
      const char* name = property->name;
      if (property->format == MPV_FORMAT_FLAG) {
        const bool value = *static_cast<const int*>(property->data) != 0;
        if (qstrcmp(name, "pause") == 0) _paused = value;
        else if (qstrcmp(name, "eof-reached") == 0) _eof = value;
        _setPlaying();
      } else if (property->format == MPV_FORMAT_DOUBLE) {
        const double value = *static_cast<const double*>(property->data);
        if (qstrcmp(name, "time-pos") == 0) {
          _position = value;
          emit positionChanged(value);
        } else if (qstrcmp(name, "duration") == 0 && value > 0) {
          _duration = value;
          emit durationChanged(value);
        }
      } else if (property->format == MPV_FORMAT_INT64) {
        const qint64 value = *static_cast<const int64_t*>(property->data);
        if (qstrcmp(name, "dwidth") == 0) _width = value;
        else if (qstrcmp(name, "dheight") == 0) _height = value;
        // Width and height arrive as separate events. While either is 0 the size counts as
        // unknown; once 1280 and 720 are both in, the signal carries 1280 x 720.
        const QSize size = _width > 0 && _height > 0 ? QSize(int(_width), int(_height)) : QSize();
        if (size != _videoSize) {
          _videoSize = size;
          emit videoSizeChanged(size);
        }
      }
      break;
    }
    default:
      break;
  }
  return !self.isNull();
}

MpvVideoPlayer::MpvVideoPlayer(std::shared_ptr<MpvLibrary> library) : _library(std::move(library)) {}

// Unlike the audio player's, this throws at once when libmpv is absent or cannot render, because
// the constructor builds the core.
std::unique_ptr<platform::VideoPlayback> MpvVideoPlayer::createPlayback(QString source,
                                                                        QMap<QString, QString> headers) {
  return std::make_unique<MpvVideoPlayback>(_library, std::move(source), std::move(headers));
}

}  // namespace zelvo::audio
