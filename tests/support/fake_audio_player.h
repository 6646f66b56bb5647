#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>

#include "zelvo/platform/audio_player.h"
#include "zelvo/platform/platform_error.h"

namespace zelvo::test {

// Records what a player was asked to do; plays nothing.
class FakeAudioPlayback final : public platform::AudioPlayback {
 public:
  struct Call {
    QString what;  // "play", "stop", "volume", "pause", "resume", "seek"
    QString source;
    QMap<QString, QString> headers;
    bool loop = false;
    double value = 0;  // volume or position
  };

  QList<Call> calls;
  // When set, the next play throws it instead of playing.
  std::optional<QString> failNextPlay;

  void play(const QString& source, const QMap<QString, QString>& headers, bool loop, double volume) override {
    if (failNextPlay) {
      const QString message = *failNextPlay;
      failNextPlay.reset();
      throw platform::PlatformError(message.toStdString());
    }
    calls.append({QStringLiteral("play"), source, headers, loop, volume});
  }
  void setVolume(double volume) override { calls.append({QStringLiteral("volume"), {}, {}, false, volume}); }
  void stop() override { calls.append({QStringLiteral("stop")}); }
  void pause() override { calls.append({QStringLiteral("pause")}); }
  void resume() override { calls.append({QStringLiteral("resume")}); }
  void seek(double seconds) override { calls.append({QStringLiteral("seek"), {}, {}, false, seconds}); }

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
