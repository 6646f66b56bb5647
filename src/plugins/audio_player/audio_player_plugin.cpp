#include "audio_player/audio_player_plugin.h"

#include "zelvo/engine/engine.h"
#include "zelvo/platform/audio_player.h"
#include "zelvo/platform/platform_error.h"

namespace {

class SilentPlayback final : public zelvo::platform::AudioPlayback {
 public:
  void play(const QString&, const QMap<QString, QString>&, bool, double) override {
    throw zelvo::platform::PlatformError("audio playback is not available");
  }
  void setVolume(double) override {}
  void stop() override {}
};

class UnavailableAudioPlayer final : public zelvo::platform::AudioPlayer {
 public:
  bool initialize() override { return false; }
  QString lastError() const override { return QStringLiteral("audio playback is not available"); }
  std::unique_ptr<zelvo::platform::AudioPlayback> createPlayback() override {
    return std::make_unique<SilentPlayback>();
  }
};

}  // namespace

void AudioPlayerPluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  registrar->services().publish<zelvo::platform::AudioPlayer>(std::make_shared<UnavailableAudioPlayer>());
}
