/*
 * Runs video playback for the full-screen page and the round note, and prepares the page's url and
 * headers for the tile. Page and note both await startPlayback, which creates, opens and starts a
 * playback, and then hand it to their VideoHold, which owns it and passes its signals on. A start
 * that fails comes back as null and sets _failed, which nothing here clears. The view can be
 * destroyed during the wait, so _init and _start test a guard pointer before they touch a member
 * again.
 */
#include "video_playback_state.h"

#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "core/models/json_fields.h"
#include "core/network/api_client.h"
#include "core/providers/app_container.h"
#include "core/providers/platform_providers.h"
#include "zelvo/platform/platform_error.h"

namespace zelvo {

namespace {

// Null without an app container as well; createPlayback turns that into an exception, so it ends
// like a video that failed to open.
std::shared_ptr<platform::VideoPlayer> videoService() {
  ProviderContainer* container = appContainer();
  return container ? container->readShared(videoPlayerProvider) : nullptr;
}

// The token goes only to the service's own origin.
QMap<QString, QString> headersForUrl(const QString& url) {
  ProviderContainer* container = appContainer();
  if (!container) return {};
  return container->read(imageHeadersProvider).forUrl(QUrl(url));
}

QMap<QString, QString> toHeaders(const QVariantMap& map) {
  QMap<QString, QString> out;
  for (auto it = map.constBegin(); it != map.constEnd(); ++it) out.insert(it.key(), it.value().toString());
  return out;
}

QVariantMap toVariantMap(const QMap<QString, QString>& map) {
  QVariantMap out;
  for (auto it = map.constBegin(); it != map.constEnd(); ++it) out.insert(it.key(), it.value());
  return out;
}

// A platform without video playback fails here, as creating one does.
std::unique_ptr<platform::VideoPlayback> createPlayback(const std::shared_ptr<platform::VideoPlayer>& service,
                                                        const QString& url, const QMap<QString, QString>& headers) {
  if (!service) throw platform::PlatformError("this platform has no video playback");
  auto playback = service->createPlayback(url, headers);
  if (!playback) throw platform::PlatformError("no video playback was made");
  return playback;
}

// Creates, opens and starts a playback. Null when any step fails, or when
// `owner` went away while it opened: that playback is released unplayed.
QCoro::Task<std::unique_ptr<platform::VideoPlayback>> startPlayback(QString url, QMap<QString, QString> headers,
                                                                    bool loop, QPointer<QObject> owner) {
  // The url and headers are by-value parameters kept in the coroutine's frame, so they stay valid
  // even if the view that passed them is destroyed during a wait.
  std::unique_ptr<platform::VideoPlayback> playback;
  bool ok = false;
  try {
    playback = createPlayback(videoService(), url, headers);
    co_await playback->initialize();
    // Tested between opening and playing: without it, a video whose view closed during the load
    // would still start.
    if (owner) {
      if (loop) playback->setLooping(true);
      co_await playback->play();
      // Set last, so an exception from any step leaves it false and the playback is destroyed
      // below. If the owner goes away during play(), the caller's own guard drops the returned
      // playback.
      ok = true;
    }
  } catch (...) {
  }
  if (!ok) playback.reset();
  co_return std::move(playback);
}

}  // namespace

// ---- VideoHold ----

VideoHold::~VideoHold() { release(); }

void VideoHold::adopt(std::unique_ptr<platform::VideoPlayback> playback) {
  // The old playback is released first, so at most one is held and its late signals cannot pass
  // for those of the new one. Adopting null just empties the hold.
  release();
  _playback = std::move(playback);
  if (!_playback) return;
  connect(_playback.get(), &platform::VideoPlayback::playingChanged, this, &VideoHold::playingChanged);
  // Position and length share one signal because progress is computed from both.
  connect(_playback.get(), &platform::VideoPlayback::positionChanged, this, &VideoHold::progressChanged);
  connect(_playback.get(), &platform::VideoPlayback::durationChanged, this, &VideoHold::progressChanged);
  connect(_playback.get(), &platform::VideoPlayback::failed, this, &VideoHold::failed);
}

QCoro::Task<void> VideoHold::resume() {
  // Nothing of this is touched after the wait: a released playback throws.
  try {
    if (auto* playback = this->playback()) co_await playback->play();
  } catch (...) {
    // Stays paused; the next tap tries again.
  }
}

void VideoHold::release() {
  if (!_playback) return;
  // Moved out first, so playback() already gives null while the object is torn down; the
  // disconnect keeps signals sent during that from reaching the view.
  auto playback = std::move(_playback);
  playback->disconnect(this);
  playback.reset();
}

// ---- VideoTileState ----

void VideoTileState::setUrl(const QString& url) {
  if (url == _url) return;
  _url = url;
  emit urlChanged();
}

QVariantMap VideoTileState::pageProperties() const {
  QVariantMap out;
  out.insert(QStringLiteral("url"), _url);
  out.insert(QStringLiteral("headers"), toVariantMap(headersForUrl(_url)));
  return out;
}

// ---- VideoPlayerPageState ----

VideoPlayerPageState::VideoPlayerPageState(QObject* parent) : QObject(parent) {
  connect(&_hold, &VideoHold::playingChanged, this, &VideoPlayerPageState::playingChanged);
  connect(&_hold, &VideoHold::progressChanged, this, &VideoPlayerPageState::progressChanged);
  connect(&_hold, &VideoHold::failed, this, [this] {
    // Only the first failure is announced. The hold keeps the broken playback, so player() stays
    // non-null and the view has to look at failed as well.
    if (_failed) return;
    _failed = true;
    emit changed();
    emit playingChanged();
  });
}

VideoPlayerPageState::~VideoPlayerPageState() = default;

void VideoPlayerPageState::setUrl(const QString& url) {
  if (url == _url) return;
  _url = url;
  emit urlChanged();
}

void VideoPlayerPageState::setHeaders(const QVariantMap& headers) {
  if (headers == _headers) return;
  _headers = headers;
  emit headersChanged();
}

bool VideoPlayerPageState::playing() const { return _hold.playback() && _hold.playback()->isPlaying(); }

double VideoPlayerPageState::progress() const {
  auto* playback = _hold.playback();
  if (!playback) return 0;
  const auto duration = playback->duration();
  if (!duration || *duration <= 0) return 0;
  const double fraction = playback->position() / *duration;
  // Position 3 of 12 gives 0.25. A position past the end is held at 1, and NaN is caught first
  // because clamp would let it through.
  return std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
}

void VideoPlayerPageState::start() {
  if (_started) return;
  // Set before _init, so a second call during the load does nothing. The url and headers must be
  // in place by now: _init reads them once, and later changes do not reach the playback.
  _started = true;
  _init();
}

QCoro::Task<void> VideoPlayerPageState::_init() {
  QPointer<VideoPlayerPageState> self(this);
  auto playback = co_await startPlayback(_url, toHeaders(_headers), false, QPointer<QObject>(this));
  // The page closed while the video opened; the local playback is released with this frame.
  if (!self) co_return;
  if (!playback) {
    self->_failed = true;
    emit self->changed();
    co_return;
  }
  self->_hold.adopt(std::move(playback));
  // The playback was already started before its signals were connected, so its state is announced
  // by hand, and only after adopt, when the getters can see it.
  emit self->changed();
  emit self->playingChanged();
  emit self->progressChanged();
}

void VideoPlayerPageState::toggle() {
  auto* playback = _hold.playback();
  if (!playback) return;
  if (playback->isPlaying()) playback->pause();
  else _hold.resume();
}

void VideoPlayerPageState::seekTo(double fraction) {
  auto* playback = _hold.playback();
  if (!playback || std::isnan(fraction)) return;
  const auto duration = playback->duration();
  if (!duration || *duration <= 0) return;
  // A fraction of 0.5 in a length of 12 seeks to 6, and 1.3 seeks to the end. While the length is
  // unknown the call has no effect.
  playback->seek(std::clamp(fraction, 0.0, 1.0) * *duration);
}

// ---- VideoNoteState ----

VideoNoteState::VideoNoteState(QObject* parent) : QObject(parent) {
  connect(&_hold, &VideoHold::playingChanged, this, &VideoNoteState::playingChanged);
  connect(&_hold, &VideoHold::failed, this, [this] {
    if (_failed) return;
    _failed = true;
    emit changed();
    emit playingChanged();
  });
}

VideoNoteState::~VideoNoteState() = default;

void VideoNoteState::setUrl(const QString& url) {
  if (url == _url) return;
  _url = url;
  emit urlChanged();
}

void VideoNoteState::setDuration(const QVariant& duration) {
  if (duration == _duration) return;
  _duration = duration;
  emit durationChanged();
}

QString VideoNoteState::formatDuration(const QVariant& seconds) {
  const qint64 whole = json::asWholeNumber(seconds, 0).value_or(0);
  // 65 gives 1:05. Minutes do not roll over into hours, so 3600 gives 60:00.
  return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

bool VideoNoteState::playing() const { return _hold.playback() && _hold.playback()->isPlaying(); }

void VideoNoteState::toggle() {
  // A failed note ignores further taps, and a tap during the start must not create a second
  // playback.
  if (_failed || _starting) return;
  auto* playback = _hold.playback();
  if (!playback) {
    // Set before _start, which runs at once up to its first wait and can even finish within the
    // call, for example when there is no video service; it then clears the flag itself.
    _starting = true;
    emit changed();
    _start();
    return;
  }
  if (playback->isPlaying()) playback->pause();
  else _hold.resume();
}

QCoro::Task<void> VideoNoteState::_start() {
  QPointer<VideoNoteState> self(this);
  auto playback = co_await startPlayback(_url, headersForUrl(_url), true, QPointer<QObject>(this));
  if (!self) co_return;
  // Cleared before changed is emitted, on success and on failure, so a binding never reads
  // starting together with started or failed.
  self->_starting = false;
  if (playback) self->_hold.adopt(std::move(playback));
  else self->_failed = true;
  emit self->changed();
  emit self->playingChanged();
}

}  // namespace zelvo
