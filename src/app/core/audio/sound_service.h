#pragma once

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/audio/sound_renderer.h"
#include "core/providers/provider_container.h"
#include "zelvo/platform/audio_player.h"

namespace zelvo {

// Plays the synthesised sounds: a notification by id and volume, and the
// looping ring tones of calls. Each id is rendered once on the worker into
// "<temp>/zelvo_sounds/<id>.wav"; later runs reuse the files. Nothing it does
// fails to its callers: failures print one debug line.
class SoundService : public QObject {
  Q_OBJECT
 public:
  // Either player may be null (no audio back end); playing then fails quietly.
  SoundService(std::unique_ptr<platform::AudioPlayback> notificationPlayer,
               std::unique_ptr<platform::AudioPlayback> ringPlayer,
               SoundRenderer::RenderFunction render = &SoundService::_render, QObject* parent = nullptr);
  ~SoundService() override;

  QCoro::Task<void> playNotification(QString soundId, double volume);
  QCoro::Task<void> startRing(QString kind);
  QCoro::Task<void> stopRing();
  void dispose();

  bool isRinging() const { return _ringing; }

  // What runs on the worker: "ring_<kind>" is a ring tone, anything else a notification.
  static QByteArray _render(const QString& id);

  QCoro::Task<std::optional<QString>> _fileFor(QString id);

 private:
  QCoro::Task<std::optional<QString>> _prepare(QString id);
  void _stopRingPlayer();

  std::unique_ptr<platform::AudioPlayback> _notificationPlayer;
  std::unique_ptr<platform::AudioPlayback> _ringPlayer;
  QHash<QString, QString> _readyFiles;
  // One preparation per id; everyone asking meanwhile waits for the same future.
  QHash<QString, QFuture<std::optional<QString>>> _pendingRenders;
  bool _ringing = false;
  // Every start and stop bumps it; a start whose file arrives late applies
  // only while it is still the newest ring request.
  quint64 _ringGeneration = 0;
  SoundRenderer _renderer;
};

extern const Provider<SoundService> soundServiceProvider;

}  // namespace zelvo
