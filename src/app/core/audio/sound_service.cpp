/*
 * Turns a sound id into a WAV file on disk and plays that file through a notification player or a
 * ring player. A request passes through _fileFor, which answers from the known paths, joins a
 * preparation already under way, or has _prepare render on the worker and write the file. Ring
 * requests also take a generation number, so that when starts and stops overlap a render, the
 * newest one wins. The service can be destroyed while a coroutine is suspended, so its members are
 * touched again only after a check of the QPointer taken at the start.
 */
#include "core/audio/sound_service.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

#include <qcoro/qcorofuture.h>

#include "core/audio/sound_engine.h"
#include "core/providers/platform_providers.h"
#include "core/util/console.h"
#include "zelvo/platform/platform_error.h"

namespace zelvo {

namespace {

const QString kRingPrefix = QStringLiteral("ring_");

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// The file of an id is named by the sound it holds: unknown notification ids
// sound like "glass" and unknown ring kinds like the outgoing cadence, so
// they share those files and no outside text ends up in a path.
QString fileIdFor(const QString& id) {
  if (id.startsWith(kRingPrefix)) {
    // "ring_incoming" keeps its own file, while "ring_" or "ring_abc" both map to "ring_outgoing".
    return id == QLatin1String("ring_incoming") ? id : QStringLiteral("ring_outgoing");
  }
  return SoundEngine::isKnown(id) ? id : QStringLiteral("glass");
}

// Always completes its future, with nothing when the preparation never got to say.
struct PendingFile {
  QPromise<std::optional<QString>> promise;
  bool done = false;

  PendingFile() { promise.start(); }
  // Covers a coroutine that ends before it has a path: requests sharing the future would otherwise
  // wait for ever.
  ~PendingFile() { complete(std::nullopt); }
  void complete(const std::optional<QString>& path) {
    // The first answer stands, so the destructor does nothing after a normal completion.
    if (done) return;
    done = true;
    promise.addResult(path);
    promise.finish();
  }
};

}  // namespace

SoundService::SoundService(std::unique_ptr<platform::AudioPlayback> notificationPlayer,
                           std::unique_ptr<platform::AudioPlayback> ringPlayer, SoundRenderer::RenderFunction render,
                           QObject* parent)
    : QObject(parent),
      _notificationPlayer(std::move(notificationPlayer)),
      _ringPlayer(std::move(ringPlayer)),
      _renderer(std::move(render)) {
  // Players report load and decode failures later, on the UI thread.
  if (_notificationPlayer) {
    connect(_notificationPlayer.get(), &platform::AudioPlayback::failed, this, [](const QString& message) {
      printLine(QStringLiteral("Не удалось проиграть уведомление: ") + message);
    });
  }
  if (_ringPlayer) {
    connect(_ringPlayer.get(), &platform::AudioPlayback::failed, this, [this](const QString& message) {
      printLine(QStringLiteral("Не удалось проиграть звонок: ") + message);
      // The failure arrives after startRing has set the flag, so it has to be cleared here for
      // isRinging() to be right.
      _ringing = false;
    });
  }
}

SoundService::~SoundService() { dispose(); }

void SoundService::dispose() {
  // A startRing still waiting for its file finds another generation and returns before it reaches
  // the player released below. When the provider's deleter ends the service this runs twice, and
  // the second pass finds the players already null.
  ++_ringGeneration;
  _ringing = false;
  _notificationPlayer.reset();
  _ringPlayer.reset();
}

QByteArray SoundService::_render(const QString& id) {
  // Only the part after the prefix is passed on: "ring_incoming" renders the kind "incoming".
  if (id.startsWith(kRingPrefix)) return SoundEngine::renderRing(id.mid(kRingPrefix.size()));
  return SoundEngine::renderNotification(id);
}

QCoro::Task<std::optional<QString>> SoundService::_fileFor(QString id) {
  // Mapped before the lookups, so that all unknown notification ids share the "glass" entry in
  // both hashes.
  id = fileIdFor(id);
  if (auto ready = _readyFiles.constFind(id); ready != _readyFiles.constEnd()) co_return *ready;
  if (auto pending = _pendingRenders.constFind(id); pending != _pendingRenders.constEnd()) {
    // A copy, not a reference into the hash: the request that owns the entry removes it while this
    // one is suspended.
    const QFuture<std::optional<QString>> shared = *pending;
    co_return co_await shared;
  }

  QPointer<SoundService> self(this);
  PendingFile pending;
  // Registered before the first suspension, so a second request for the same id finds it and does
  // not render again.
  _pendingRenders.insert(id, pending.promise.future());
  const std::optional<QString> path = co_await _prepare(id);
  // The entry goes whether or not there is a path. A success is found in _readyFiles from now on,
  // and a failure is not remembered, so the next request tries again. If the service is gone, the
  // promise in this coroutine's frame still answers the waiting requests below.
  if (self) _pendingRenders.remove(id);
  pending.complete(path);
  co_return path;
}

// Reports failures as an empty result after printing a line, so callers that get no path need not
// print another.
QCoro::Task<std::optional<QString>> SoundService::_prepare(QString id) {
  QPointer<SoundService> self(this);
  try {
    const QString temp = QDir::tempPath();
    if (temp.isEmpty()) throw platform::PlatformError("no temporary directory");
    const QString folder = temp + QStringLiteral("/zelvo_sounds");
    const QString path = folder + QLatin1Char('/') + id + QStringLiteral(".wav");

    // A file from this or an earlier run is complete: files are only ever
    // renamed into place once fully written.
    if (!QFileInfo::exists(path)) {
      const QByteArray bytes = co_await _renderer.render(id);
      // The service went away during the render: neither the file nor the hash is touched.
      if (!self) co_return std::nullopt;
      if (!QDir().mkpath(folder)) throw platform::PlatformError("cannot create " + folder.toStdString());
      // QSaveFile writes to a temporary file and renames it in commit(), so each throw before that
      // leaves nothing under the final name for a later run to mistake for a finished sound.
      QSaveFile file(path);
      if (!file.open(QIODevice::WriteOnly)) throw platform::PlatformError(file.errorString().toStdString());
      if (file.write(bytes) != bytes.size()) throw platform::PlatformError(file.errorString().toStdString());
      if (!file.commit()) throw platform::PlatformError(file.errorString().toStdString());
    }
    _readyFiles.insert(id, path);
    co_return path;
  } catch (const std::exception& e) {
    if (self) printLine(QStringLiteral("Не удалось подготовить звук ") + id + QStringLiteral(": ") + errorText(e));
  } catch (...) {
    if (self) printLine(QStringLiteral("Не удалось подготовить звук ") + id + QStringLiteral(": unknown error"));
  }
  co_return std::nullopt;
}

QCoro::Task<void> SoundService::playNotification(QString soundId, double volume) {
  QPointer<SoundService> self(this);
  try {
    const std::optional<QString> path = co_await _fileFor(soundId);
    // No message for a missing path, as _prepare has already printed one.
    if (!self || !path) co_return;
    if (!_notificationPlayer) throw platform::PlatformError("audio playback is not available");
    // clamp would hand NaN straight back, so it is turned into silence first; 1.7 becomes 1.0 and
    // -0.2 becomes 0.0.
    const double level = std::isnan(volume) ? 0.0 : std::clamp(volume, 0.0, 1.0);
    _notificationPlayer->play(*path, {}, false, level);
  } catch (const std::exception& e) {
    if (self) printLine(QStringLiteral("Не удалось проиграть уведомление: ") + errorText(e));
  }
}

QCoro::Task<void> SoundService::startRing(QString kind) {
  QPointer<SoundService> self(this);
  // This request's number, compared with the counter once the file is there.
  const quint64 generation = ++_ringGeneration;
  try {
    // The old tone stops at once instead of sounding on until the new file is ready.
    if (_ringing) _stopRingPlayer();
    const std::optional<QString> path = co_await _fileFor(kRingPrefix + kind);
    // A stop or another start that came while the file was prepared wins.
    if (!self || generation != _ringGeneration) co_return;
    if (!path) {
      _ringing = false;
      co_return;
    }
    // Set before play(), so that a failure reported during that call can clear it without being
    // overwritten.
    _ringing = true;
    if (!_ringPlayer) throw platform::PlatformError("audio playback is not available");
    _ringPlayer->play(*path, {}, true, 0.6);
  } catch (const std::exception& e) {
    if (self) {
      printLine(QStringLiteral("Не удалось проиграть звонок: ") + errorText(e));
      _ringing = false;
    }
  }
}

QCoro::Task<void> SoundService::stopRing() {
  // Bumped even when nothing is ringing yet, which cancels a start still waiting for its file.
  ++_ringGeneration;
  if (_ringing) _stopRingPlayer();
  co_return;
}

void SoundService::_stopRingPlayer() {
  // Cleared first, so the service counts as silent even if the player's stop throws.
  _ringing = false;
  try {
    if (_ringPlayer) _ringPlayer->stop();
  } catch (...) {
    // A failed stop changes nothing for the caller.
  }
}

const Provider<SoundService> soundServiceProvider{
    "soundServiceProvider", ProviderScope::App, [](ProviderContainer& container) {
      std::unique_ptr<platform::AudioPlayback> notification;
      std::unique_ptr<platform::AudioPlayback> ring;
      // Without an audio back end both playbacks stay null, and each attempt to play ends in a
      // printed line.
      if (auto player = container.readShared(audioPlayerProvider)) {
        notification = player->createPlayback();
        ring = player->createPlayback();
      }
      return std::shared_ptr<SoundService>(new SoundService(std::move(notification), std::move(ring)),
                                           [](SoundService* service) {
                                             service->dispose();
                                             delete service;
                                           });
    }};

}  // namespace zelvo
