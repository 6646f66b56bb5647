#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "core/realtime/realtime_timers.h"
#include "zelvo/platform/audio_player.h"

namespace zelvo {

// The timers of the rewind after a voice message ends: the event loop's, or a
// manual clock in tests.
extern const Provider<TimerFactory> voiceTimersProvider;

namespace voice_progress {

struct Input {
  qint64 attachmentSeconds = 0;          // the attachment's own duration, 0 when absent
  std::optional<double> playerDuration;  // what the player reports, unknown before it opened
  double position = 0;                   // latest reported position in seconds
  bool completed = false;
  bool loaded = false;
};

struct Output {
  qint64 totalMs = 0;
  double progress = 0;          // 0..1
  double waveformProgress = 0;  // progress while loaded, else 0
  QString label;                // "m:ss"
};

// Total, progress and time label of a voice message at one moment.
Output compute(const Input& in);
// Minutes (not padded), a colon, two-digit seconds.
QString clockText(qint64 seconds);
// The player position that a seek to fraction of duration asks for (clamped
// to 0..1); none when the source is not loaded or the duration is unknown.
std::optional<double> seekTarget(double fraction, bool loaded, std::optional<double> duration);

}  // namespace voice_progress

// One voice message on screen: the play/pause button's state, loading the
// audio (stream first, then a downloaded copy), the rewind after the end,
// progress and time. The platform playback is made at the first tap, so an
// unplayed message holds none.
class VoicePlayerState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double attachmentId READ attachmentIdValue WRITE setAttachmentIdValue NOTIFY attachmentChanged)
  Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY attachmentChanged)
  Q_PROPERTY(double duration READ durationValue WRITE setDurationValue NOTIFY attachmentChanged)
  // The view; while it lies in no window, failures show no snack bar.
  Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY stateChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
  Q_PROPERTY(bool playing READ playing NOTIFY stateChanged)
  Q_PROPERTY(bool spinning READ spinning NOTIFY stateChanged)
  Q_PROPERTY(QString icon READ icon NOTIFY stateChanged)
  Q_PROPERTY(bool hasPlayback READ hasPlayback NOTIFY stateChanged)
  Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
  Q_PROPERTY(double waveformProgress READ waveformProgress NOTIFY progressChanged)
  Q_PROPERTY(QString timeLabel READ timeLabel NOTIFY progressChanged)
 public:
  static constexpr std::chrono::milliseconds kRewindDelay{350};

  explicit VoicePlayerState(QObject* parent = nullptr);
  ~VoicePlayerState() override;

  qint64 attachmentId() const { return _attachmentId; }
  double attachmentIdValue() const { return double(_attachmentId); }
  void setAttachmentIdValue(double id);
  QString url() const { return _url; }
  void setUrl(const QString& url);
  double durationValue() const { return double(_attachmentSeconds); }
  void setDurationValue(double seconds);
  QQuickItem* item() const { return _item; }
  void setItem(QQuickItem* item);

  bool loaded() const { return _loaded; }
  bool loading() const { return _loading; }
  bool playing() const;
  bool spinning() const;
  QString icon() const { return playing() ? QStringLiteral("pause") : QStringLiteral("play"); }
  bool hasPlayback() const { return bool(_playback); }
  double progress() const { return _progress.progress; }
  double waveformProgress() const { return _progress.waveformProgress; }
  QString timeLabel() const { return _progress.label; }
  platform::AudioPlayback* playback() const { return _playback.get(); }

  // The button's action; returns at once, the work runs on.
  Q_INVOKABLE void toggle();
  // The same, for callers that wait; never throws.
  QCoro::Task<void> toggleTask();
  Q_INVOKABLE void seekTo(double fraction);

  // Where the downloaded copy of a voice message lives.
  static QString copyPath(qint64 attachmentId);

 signals:
  void attachmentChanged();
  void itemChanged();
  void stateChanged();
  void progressChanged();

 private:
  ProviderContainer* container() const;
  bool onScreen() const;
  void ensurePlayback();
  void releasePlayback(bool notify = true);
  void setLoaded(bool loaded);
  void setLoading(bool loading);
  void onProcessing(platform::ProcessingState state);
  void rewindIfStillCompleted();
  void recompute();
  QCoro::Task<void> load(std::shared_ptr<platform::AudioPlayback> playback);

  qint64 _attachmentId = 0;
  QString _url;
  qint64 _attachmentSeconds = 0;
  QPointer<QQuickItem> _item;

  std::shared_ptr<platform::AudioPlayback> _playback;
  std::unique_ptr<OneShotTimer> _rewindTimer;
  bool _loaded = false;
  bool _loading = false;
  double _position = 0;
  voice_progress::Output _progress;
};

}  // namespace zelvo
