/*
 * Stands in for the audio backend: it logs requests, keeps a small playback state and emits the
 * signals a real player would. Opening a source and starting it are coroutines that a test can
 * make fail, and an open can also be held. The test then plays the backend's part, moving the
 * position or ending playback by hand. The player hands each playback to its caller and keeps a
 * plain pointer for the test, so that pointer is good only while the new owner keeps the playback.
 */
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include "support/fake_failure.h"
#include "zelvo/platform/audio_player.h"

namespace zelvo::test {

// Records what a player was asked to do; plays nothing.
class FakeAudioPlayback final : public platform::AudioPlayback {
  Q_OBJECT
 public:
  // Entries are built by position, as in {"seek", {}, {}, false, 4.5}, so the order of these
  // fields matters to the calls below.
  struct Call {
    QString what;  // "play", "stop", "volume", "pause", "resume", "seek", "url", "file", "start"
    QString source;
    QMap<QString, QString> headers;
    bool loop = false;
    double value = 0;  // volume or position
  };

  QList<Call> calls;
  // When set, the next play throws it instead of playing.
  std::optional<QString> failNextPlay;

  void play(const QString& source, const QMap<QString, QString>& headers, bool loop, double volume) override {
    // A refused play leaves no entry in calls, unlike a refused url, file or start, which is
    // logged before it throws.
    if (failNextPlay) {
      const QString message = *failNextPlay;
      failNextPlay.reset();
      throw platform::PlatformError(message.toStdString());
    }
    calls.append({QStringLiteral("play"), source, headers, loop, volume});
  }
  void setVolume(double volume) override { calls.append({QStringLiteral("volume"), {}, {}, false, volume}); }
  void stop() override { calls.append({QStringLiteral("stop")}); }
  void pause() override {
    calls.append({QStringLiteral("pause")});
    _playing = false;
    emit playerStateChanged(_playing, _state);
  }
  void resume() override { calls.append({QStringLiteral("resume")}); }
  void seek(double seconds) override {
    calls.append({QStringLiteral("seek"), {}, {}, false, seconds});
    _position = seconds;
    // Seeking after the end makes the source playable again, and this happens before
    // positionChanged so that its handlers already see Ready.
    if (_state == platform::ProcessingState::Completed) setProcessing(platform::ProcessingState::Ready);
    emit positionChanged(seconds);
  }

  // Voice operations. A failure armed below throws instead; a hold keeps the
  // call pending until release() (to test taps while loading).
  std::optional<QString> failNextUrl, failNextFile, failNextStart;
  std::optional<double> durationOnOpen;  // reported once a source opens
  bool holdNextOpen = false;

  QCoro::Task<void> setUrl(QString url, QMap<QString, QString> headers) override {
    calls.append({QStringLiteral("url"), url, headers});
    co_await _open(failNextUrl);
  }
  QCoro::Task<void> setFile(QString path) override {
    calls.append({QStringLiteral("file"), path});
    co_await _open(failNextFile);
  }
  QCoro::Task<void> start() override {
    calls.append({QStringLiteral("start")});
    if (failNextStart) throwArmed(failNextStart);
    _playing = true;
    emit playerStateChanged(_playing, _state);
    co_return;
  }
  bool isPlaying() const override { return _playing; }
  platform::ProcessingState processingState() const override { return _state; }
  std::optional<double> knownDuration() const override { return _duration; }
  double position() const override { return _position; }

  // Lets a held open finish.
  void release() { emit _released(); }
  // Playback reaching its end: still "playing" as mpv reports it until paused.
  void complete() {
    if (_duration) _position = *_duration;
    setProcessing(platform::ProcessingState::Completed);
  }
  void report(double seconds) {
    _position = seconds;
    emit positionChanged(seconds);
  }
  void setProcessing(platform::ProcessingState state) {
    // Stored before the signals so that handlers reading processingState() get the new value. Both
    // signals go out even if the state hasn't changed.
    _state = state;
    emit processingStateChanged(state);
    emit playerStateChanged(_playing, state);
  }

 signals:
  void _released();

 private:
  // Shared by setUrl and setFile. With durationOnOpen at 3.5 a good open gives Loading,
  // durationChanged(3.5), Ready; a failing one gives Loading, Idle and then the throw. The failure
  // comes by reference so that throwArmed disarms the caller's own field.
  QCoro::Task<void> _open(std::optional<QString>& failure) {
    setProcessing(platform::ProcessingState::Loading);
    if (holdNextOpen) {
      // Cleared before waiting, so one hold stops one open. The wait is for a signal, so release()
      // has an effect only once the open has got this far.
      holdNextOpen = false;
      co_await qCoro(this, &FakeAudioPlayback::_released);
    }
    if (failure) {
      setProcessing(platform::ProcessingState::Idle);
      throwArmed(failure);
    }
    if (durationOnOpen) {
      _duration = durationOnOpen;
      emit durationChanged(*_duration);
    }
    setProcessing(platform::ProcessingState::Ready);
  }

  bool _playing = false;
  platform::ProcessingState _state = platform::ProcessingState::Idle;
  std::optional<double> _duration;
  double _position = 0;


 public:
  QStringList kinds() const {
    QStringList out;
    for (const Call& c : calls) out << c.what;
    return out;
  }
};

class FakeAudioPlayer final : public platform::AudioPlayer {
 public:
  QList<FakeAudioPlayback*> created;  // owned by whoever took them
  bool initialize() override { return true; }
  QString lastError() const override { return {}; }
  std::unique_ptr<platform::AudioPlayback> createPlayback() override {
    auto playback = std::make_unique<FakeAudioPlayback>();
    created.append(playback.get());
    return playback;
  }
};

}  // namespace zelvo::test
