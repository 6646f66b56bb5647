/*
 * Stands in for the video backend, with playbacks that log requests and paint a plain picture
 * instead of decoding. The player copies its knobs into each playback it creates, so they must be
 * set beforehand; later changes go to the playback itself. A playback has to be initialised before
 * it can play or render. Creation and destruction are counted in a ledger shared by the player and
 * its playbacks, so a test can check for leaks without touching a playback that may be gone.
 */
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include "support/fake_failure.h"
#include "zelvo/platform/video_player.h"

namespace zelvo::test {

// Counts of the playbacks a fake player made that were released; outlives them.
struct FakeVideoLedger {
  int created = 0;
  int released = 0;
};

// Records what it was asked to do; plays nothing. Its picture is one colour.
class FakeVideoPlayback final : public platform::VideoPlayback {
  Q_OBJECT
 public:
  FakeVideoPlayback(QString source, QMap<QString, QString> headers, std::shared_ptr<FakeVideoLedger> ledger)
      : source(std::move(source)), headers(std::move(headers)), _ledger(std::move(ledger)) {}
  ~FakeVideoPlayback() override {
    ++_ledger->released;
    // Tells the test that this one playback has gone; the bool pointed to must outlive the
    // playback.
    if (destroyedFlag) *destroyedFlag = true;
  }

  QString source;
  QMap<QString, QString> headers;
  QStringList calls;  // "initialize", "loop", "noloop", "volume", "play", "pause", "seek"
  QList<double> seeks;
  bool looping = false;
  bool* destroyedFlag = nullptr;

  // Knobs: failures thrown by the next initialise or play; a hold keeps
  // initialise pending until release().
  std::optional<QString> failInitialize, failPlay;
  bool holdInitialize = false;
  QSize pictureSize{160, 90};
  QColor pictureColour{Qt::red};

  QCoro::Task<void> initialize() override {
    calls << QStringLiteral("initialize");
    if (holdInitialize) {
      // One hold stops one initialise. Release it only after "initialize" shows in calls, since a
      // signal sent before the wait is lost.
      holdInitialize = false;
      co_await qCoro(this, &FakeVideoPlayback::_released);
    }
    // Comes after the hold, so a test can arm the failure while initialise is pending. The
    // playback then stays unopened, and a second try can succeed because the failure is disarmed.
    if (failInitialize) throwArmed(failInitialize);
    // Set before the signals, so that a handler asking for videoSize() gets the picture size and
    // not an empty one.
    _open = true;
    _duration = 12.0;
    emit durationChanged(12.0);
    emit videoSizeChanged(pictureSize);
  }
  void setLooping(bool on) override {
    looping = on;
    calls << (on ? QStringLiteral("loop") : QStringLiteral("noloop"));
  }
  void setVolume(double) override { calls << QStringLiteral("volume"); }
  QCoro::Task<void> play() override {
    calls << QStringLiteral("play");
    if (failPlay) throwArmed(failPlay);
    // An armed failure wins over this check, and both come after the call is logged.
    if (!_open) throw platform::PlatformError("not open");
    _setPlaying(true);
    co_return;
  }
  void pause() override {
    calls << QStringLiteral("pause");
    _setPlaying(false);
  }
  void seek(double seconds) override {
    calls << QStringLiteral("seek");
    seeks << seconds;
    // The position is taken as given, with no limit at the duration of 12.
    _position = seconds;
    emit positionChanged(seconds);
  }
  bool isPlaying() const override { return _playing; }
  double position() const override { return _position; }
  std::optional<double> duration() const override { return _duration; }
  QSize videoSize() const override { return _open ? pictureSize : QSize(); }
  QImage renderFrame(QSize size) override {
    // Noted before the checks, so requests that get a null image are recorded too, for instance
    // one before initialise or one for a size of 0 by 90.
    renderSizes << size;
    if (!_open || size.isEmpty()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(pictureColour);
    return image;
  }
  QList<QSize> renderSizes;

  // Lets a held initialise finish.
  void release() { emit _released(); }
  void newFrame() { emit frameReady(); }
  void report(double seconds) {
    _position = seconds;
    emit positionChanged(seconds);
  }

 signals:
  void _released();

 private:
  void _setPlaying(bool on) {
    // Signals real changes only: pausing twice logs "pause" twice but emits playingChanged at most
    // once.
    if (_playing == on) return;
    _playing = on;
    emit playingChanged(on);
  }

  std::shared_ptr<FakeVideoLedger> _ledger;
  bool _open = false;
  bool _playing = false;
  double _position = 0;
  std::optional<double> _duration;
};

class FakeVideoPlayer final : public platform::VideoPlayer {
 public:
  // Knobs for the next playbacks.
  std::optional<QString> failCreate;
  // Copied, not consumed: each playback created while these are set gets its own failure, although
  // a playback disarms its copy after one throw.
  std::optional<QString> failInitialize, failPlay;
  bool holdInitialize = false;

  std::shared_ptr<FakeVideoLedger> ledger = std::make_shared<FakeVideoLedger>();
  // Owned by whoever took them: touch one only while it lives (ledger, destroyedFlag).
  QList<FakeVideoPlayback*> created;

  std::unique_ptr<platform::VideoPlayback> createPlayback(QString source, QMap<QString, QString> headers) override {
    // Stays armed until the test clears it. Nothing is added to the ledger or to created.
    if (failCreate) throw platform::PlatformError(failCreate->toStdString());
    auto playback = std::make_unique<FakeVideoPlayback>(std::move(source), std::move(headers), ledger);
    playback->failInitialize = failInitialize;
    playback->failPlay = failPlay;
    playback->holdInitialize = holdInitialize;
    ++ledger->created;
    created.append(playback.get());
    return playback;
  }
  // Three created and one released gives 2.
  int alive() const { return ledger->created - ledger->released; }
};

}  // namespace zelvo::test
