/*
 * Plays one voice message and computes the progress and label its view shows. A tap runs
 * toggleTask, which makes a playback if there is none, loads the url as a stream or else as a
 * downloaded copy, then plays or pauses. The playback's signals lead to recompute, which emits
 * only when a shown value changes. A new id or url releases the playback, so the loading code
 * compares _playback with the one it began with after each wait. _loading turns away further taps
 * until the toggle is over.
 */
#include "features/conversation/presentation/attachments/voice_player_state.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/network/failure_text.h"
#include "core/providers/app_container.h"
#include "core/providers/platform_providers.h"
#include "core/util/console.h"
#include "core/widgets/overlays/overlays.h"
#include "zelvo/platform/platform_error.h"

namespace zelvo {

const Provider<TimerFactory> voiceTimersProvider{"voiceTimersProvider", ProviderScope::App,
                                                 [](ProviderContainer&) { return eventLoopTimers(); }};

namespace voice_progress {

// 65 gives 1:05 and a negative value 0:00; minutes run on past the hour, so 3725 gives 62:05.
QString clockText(qint64 seconds) {
  if (seconds < 0) seconds = 0;
  return QString::number(seconds / 60) + QLatin1Char(':') + QString::number(seconds % 60).rightJustified(2, QLatin1Char('0'));
}

Output compute(const Input& in) {
  Output out;
  const qint64 d = qMax<qint64>(0, in.attachmentSeconds);
  const std::optional<qint64> attachmentMs = d >= 1 ? std::optional<qint64>(d * 1000) : std::nullopt;
  std::optional<qint64> playerMs;
  if (in.playerDuration && std::isfinite(*in.playerDuration) && *in.playerDuration > 0)
    playerMs = qint64(std::floor(*in.playerDuration * 1000.0));
  // The player's length wins unless the attachment's is shorter: 12.4 s against 12 s gives 12000
  // ms, so at 3 s progress is 3000 / 12000 = 0.25. With neither known the total stays 0, and
  // progress is 0 until the end is reported.
  qint64 total = 0;
  if (playerMs) total = *playerMs;
  else if (attachmentMs) total = *attachmentMs;
  if (playerMs && attachmentMs && *attachmentMs < *playerMs) total = *attachmentMs;
  out.totalMs = total;

  // NaN, infinite and negative positions count as the start, so none of them reaches the division
  // or the label.
  const double position = std::isfinite(in.position) && in.position > 0 ? in.position : 0.0;
  if (in.completed) out.progress = 1;
  else if (total < 1) out.progress = 0;
  else out.progress = qBound(0.0, double(qint64(std::floor(position * 1000.0))) / double(total), 1.0);
  // The waveform stays unplayed until a source is loaded, even when progress itself is not 0.
  out.waveformProgress = in.loaded ? out.progress : 0;

  // Elapsed whole seconds once playback has moved, else the attachment's length: at 0.4 s the
  // label already reads 0:00, and back at position 0 it shows the length again.
  const qint64 shown = in.loaded && position > 0 ? qint64(std::floor(position)) : d;
  out.label = clockText(shown);
  return out;
}

// No value means that the caller must not seek. The fraction is clamped, so 1.2 of a 20 s message
// gives 20.
std::optional<double> seekTarget(double fraction, bool loaded, std::optional<double> duration) {
  if (!loaded || !duration || !std::isfinite(*duration) || !std::isfinite(fraction)) return std::nullopt;
  return *duration * qBound(0.0, fraction, 1.0);
}

}  // namespace voice_progress

namespace {

// ---- texts and small helpers, outside the coroutines

QString errorText(std::exception_ptr error) { return describeFailure(error, QStringLiteral("неизвестная ошибка")); }

void printStreamFailed(std::exception_ptr error) {
  printLine(QStringLiteral("Голосовое: стрим не пошёл (") + errorText(error) + QStringLiteral("), качаю файл"));
}

void printPlayFailed(std::exception_ptr error) {
  printLine(QStringLiteral("Голосовое: не воспроизвелось: ") + errorText(error));
}

QString playFailedText() { return QStringLiteral("Не удалось воспроизвести голосовое"); }

// An empty copy is as good as none (an older client could leave one).
bool usableCopy(const QString& path) {
  const QFileInfo info(path);
  return info.isFile() && info.size() > 0;
}

[[noreturn]] void throwNoPlayer() { throw platform::PlatformError("no audio player"); }

// Released on the next turn of the event loop: the last owner may let go
// inside one of the playback's own signals.
std::shared_ptr<platform::AudioPlayback> shareLater(std::unique_ptr<platform::AudioPlayback> playback) {
  return std::shared_ptr<platform::AudioPlayback>(playback.release(), [](platform::AudioPlayback* p) {
    // The object lives on until the deferred delete, so its receivers are cut off right away.
    p->disconnect();
    p->deleteLater();
  });
}

}  // namespace

VoicePlayerState::VoicePlayerState(QObject* parent) : QObject(parent) { recompute(); }

// Without notifying: a handler run from here would read an object that is being destroyed.
VoicePlayerState::~VoicePlayerState() { releasePlayback(false); }

ProviderContainer* VoicePlayerState::container() const {
    return appContainer();
}

// With no item set the message counts as on screen. An item that has left its window does not, and
// a failure is then printed without a snack bar.
bool VoicePlayerState::onScreen() const { return !_item || _item->window(); }

void VoicePlayerState::setAttachmentIdValue(double id) {
  // QML numbers arrive as doubles. NaN and infinity have no defined integer conversion, so they
  // become 0.
  const qint64 value = std::isfinite(id) ? qint64(id) : 0;
  if (value == _attachmentId) return;
  // Another message in this place: what was loaded belongs to the old one.
  if (_playback) releasePlayback();
  _attachmentId = value;
  emit attachmentChanged();
  recompute();
}

void VoicePlayerState::setUrl(const QString& url) {
  if (url == _url) return;
  // Releasing also ends a load in progress for the old address: after its wait it finds another
  // _playback and stops.
  if (_playback) releasePlayback();
  _url = url;
  emit attachmentChanged();
}

void VoicePlayerState::setDurationValue(double seconds) {
  // 0 stands for an unknown length; fractions are cut, so 7.9 becomes 7.
  const qint64 value = std::isfinite(seconds) && seconds > 0 ? qint64(seconds) : 0;
  if (value == _attachmentSeconds) return;
  _attachmentSeconds = value;
  emit attachmentChanged();
  recompute();
}

void VoicePlayerState::setItem(QQuickItem* item) {
  if (_item == item) return;
  _item = item;
  emit itemChanged();
}

bool VoicePlayerState::playing() const { return _playback && _playback->isPlaying(); }

bool VoicePlayerState::spinning() const {
  if (_loading) return true;
  if (!_playback) return false;
  const platform::ProcessingState s = _playback->processingState();
  // Covers a stall in the middle of playing too, when no tap is being handled and _loading is
  // false.
  return s == platform::ProcessingState::Loading || s == platform::ProcessingState::Buffering;
}

QString VoicePlayerState::copyPath(qint64 attachmentId) {
  return QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/zelvo_voice/") +
         QString::number(attachmentId) + QStringLiteral(".m4a");
}

void VoicePlayerState::ensurePlayback() {
  if (_playback) return;
  ProviderContainer* c = container();
  std::shared_ptr<platform::AudioPlayer> player = c ? c->readShared(audioPlayerProvider) : nullptr;
  // Thrown into toggleTask, which reports it like any other failed tap.
  if (!player) throwNoPlayer();
  std::unique_ptr<platform::AudioPlayback> created = player->createPlayback();
  if (!created) throwNoPlayer();
  _playback = shareLater(std::move(created));
  platform::AudioPlayback* p = _playback.get();
  connect(p, &platform::AudioPlayback::processingStateChanged, this, &VoicePlayerState::onProcessing);
  connect(p, &platform::AudioPlayback::playerStateChanged, this, [this] {
    emit stateChanged();
    recompute();
  });
  connect(p, &platform::AudioPlayback::positionChanged, this, [this](double seconds) {
    _position = seconds;
    recompute();
  });
  connect(p, &platform::AudioPlayback::durationChanged, this, &VoicePlayerState::recompute);
  // Playback that breaks after it started (no audio device, a source that
  // fails later) takes the same way as a failed tap; during a tap the tap
  // reports it.
  connect(p, &platform::AudioPlayback::failed, this, [this](const QString& message) {
    if (_loading) return;
    printPlayFailed(std::make_exception_ptr(platform::PlatformError(message.toStdString())));
    // Makes the next tap load the source again. It emits nothing when the flag was already false,
    // hence the explicit signal and recompute at the end.
    setLoaded(false);
    if (onScreen()) {
      if (Overlays* overlays = Overlays::instance()) overlays->showSnackBar(playFailedText());
    }
    emit stateChanged();
    recompute();
  });
  emit stateChanged();
}

void VoicePlayerState::releasePlayback(bool notify) {
  // Done even without a playback, so that a pending rewind cannot act on the next one.
  if (_rewindTimer) _rewindTimer->cancel();
  if (!_playback) return;
  std::shared_ptr<platform::AudioPlayback> old = std::move(_playback);
  _playback.reset();
  // Cut before the pause, whose state signal would otherwise run recompute while the old position
  // and loaded flag are still set.
  QObject::disconnect(old.get(), nullptr, this, nullptr);
  // A playing message stops now, not when the last holder lets go.
  if (old->isPlaying()) old->pause();
  // Assigned directly, not through setLoaded, which would emit even when notify is false.
  _loaded = false;
  _position = 0;
  old.reset();
  if (!notify) return;
  emit stateChanged();
  recompute();
}

void VoicePlayerState::setLoaded(bool loaded) {
  if (_loaded == loaded) return;
  _loaded = loaded;
  emit stateChanged();
  recompute();
}

void VoicePlayerState::setLoading(bool loading) {
  if (_loading == loading) return;
  _loading = loading;
  emit stateChanged();
}

void VoicePlayerState::onProcessing(platform::ProcessingState state) {
  emit stateChanged();
  recompute();
  // Only the end of the message goes on to the timer: the finished state stays visible for
  // kRewindDelay before the playback returns to its start.
  if (state != platform::ProcessingState::Completed) return;
  if (!_rewindTimer) {
    ProviderContainer* c = container();
    std::shared_ptr<TimerFactory> timers = c ? c->readShared(voiceTimersProvider) : eventLoopTimers();
    _rewindTimer = (timers ? timers : eventLoopTimers())->createTimer();
  }
  // A second end report before the first check changes nothing: the check
  // reads the state as it is then.
  if (_rewindTimer->isActive()) return;
  // The callback runs later from the event loop, so it holds a guard and not a bare this.
  QPointer<VoicePlayerState> self(this);
  _rewindTimer->start(kRewindDelay, [self] {
    if (self) self->rewindIfStillCompleted();
  });
}

void VoicePlayerState::rewindIfStillCompleted() {
  // A tap during the delay may have started the message again, or a new message may have released
  // the playback; neither may be rewound.
  if (!_playback || _playback->processingState() != platform::ProcessingState::Completed) return;
  _playback->pause();
  _playback->seek(0);
}

void VoicePlayerState::recompute() {
  voice_progress::Input in;
  in.attachmentSeconds = _attachmentSeconds;
  in.playerDuration = _playback ? _playback->knownDuration() : std::nullopt;
  in.position = _position;
  in.completed = _playback && _playback->processingState() == platform::ProcessingState::Completed;
  in.loaded = _loaded;
  const voice_progress::Output next = voice_progress::compute(in);
  // Position reports can come without any visible change, for instance after the end, where
  // progress is fixed at 1; those emit nothing.
  if (next.progress == _progress.progress && next.waveformProgress == _progress.waveformProgress &&
      next.label == _progress.label && next.totalMs == _progress.totalMs)
    return;
  _progress = next;
  emit progressChanged();
}

void VoicePlayerState::seekTo(double fraction) {
  if (!_playback) return;
  const std::optional<double> target = voice_progress::seekTarget(fraction, _loaded, _playback->knownDuration());
  if (target) _playback->seek(*target);
}

// The task is not awaited; it runs on by itself, and toggleTask catches the errors of loading and
// playing, so the caller has none to handle.
void VoicePlayerState::toggle() { toggleTask(); }

QCoro::Task<void> VoicePlayerState::load(std::shared_ptr<platform::AudioPlayback> playback) {
  QPointer<VoicePlayerState> self(this);
  // Copied before the first wait, because the setters can change both members while the stream
  // opens.
  const QString url = _url;
  const qint64 id = _attachmentId;
  ProviderContainer* c = container();
  std::shared_ptr<ImageHeaders> headerSource = c ? c->readShared(imageHeadersProvider) : nullptr;
  const QMap<QString, QString> headers = headerSource ? headerSource->forUrl(QUrl(url)) : QMap<QString, QString>();

  std::exception_ptr streamError;
  try {
    co_await playback->setUrl(url, headers);
  } catch (...) {
    // Kept for after the handler: C++ does not allow co_await inside a catch block, and the
    // fallback has to wait for the download.
    streamError = std::current_exception();
  }
  // Either this object is gone or its playback was replaced. The guard must come first, since the
  // second test reads a member.
  if (!self || self->_playback != playback) co_return;
  if (!streamError) {
    setLoaded(true);
    co_return;
  }
  printStreamFailed(streamError);

  const QString path = copyPath(id);
  // A copy left by an earlier fallback for this id is played without another download.
  if (!usableCopy(path)) {
    std::shared_ptr<ApiClient> api = c ? c->readShared(apiClientProvider) : nullptr;
    if (!api) throwNoPlayer();
    co_await api->download(QUrl(url), path);
    if (!self || self->_playback != playback) co_return;
  }
  // An error here or in the download leaves this coroutine and is caught in toggleTask, so the
  // user hears of a failure only when both ways have failed.
  co_await playback->setFile(path);
  if (!self || self->_playback != playback) co_return;
  setLoaded(true);
}

QCoro::Task<void> VoicePlayerState::toggleTask() {
  // One toggle at a time while loading: a second tap would load into the same playback.
  if (_loading) co_return;
  QPointer<VoicePlayerState> self(this);
  std::exception_ptr error;
  try {
    ensurePlayback();
    // Held for the whole toggle: a view removed meanwhile lets go of its
    // playback, which must outlive the operation it is running.
    std::shared_ptr<platform::AudioPlayback> playback = _playback;
    if (!_loaded) {
      // Stays set through start() as well, so a failure signalled meanwhile is skipped by the
      // failed handler and reported once, by the catch below.
      setLoading(true);
      co_await load(playback);
      if (!self) co_return;
      // Another message took this place meanwhile: nothing to play or report.
      if (_playback != playback) {
        setLoading(false);
        co_return;
      }
    }
    if (playback->isPlaying()) {
      playback->pause();
    } else {
      // A tap can come after the end but before the delayed rewind; the message then starts over
      // from 0.
      if (playback->processingState() == platform::ProcessingState::Completed) playback->seek(0);
      co_await playback->start();
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  if (error) {
    printPlayFailed(error);
    // The source is no longer relied on, so the next tap goes through load again and can take the
    // file route.
    setLoaded(false);
    if (onScreen()) {
      if (Overlays* overlays = Overlays::instance()) overlays->showSnackBar(playFailedText());
    }
  }
  // Reached after success and failure alike; without it the spinner would stay and every later tap
  // would be ignored.
  setLoading(false);
}

}  // namespace zelvo
