/*
 * Registers a recorder that reports itself unavailable: start and stop do nothing but throw
 * PlatformError, so callers should ask isAvailable first.
 */
#include "audio_recorder/audio_recorder_plugin.h"

#include "zelvo/engine/engine.h"
#include "zelvo/platform/audio_recorder.h"
#include "zelvo/platform/platform_error.h"

namespace {

class UnavailableAudioRecorder final : public zelvo::platform::AudioRecorder {
 public:
  bool isAvailable() const override { return false; }
  QCoro::Task<void> start(QString) override {
    throw zelvo::platform::PlatformError("audio recording is not available");
    // Never reached, but its presence makes this function a coroutine: the error surfaces when the
    // task is awaited, not at the call.
    co_return;
  }
  QCoro::Task<QString> stop() override {
    throw zelvo::platform::PlatformError("audio recording is not available");
    co_return QString();
  }
};

}  // namespace

void AudioRecorderPluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  registrar->services().publish<zelvo::platform::AudioRecorder>(std::make_shared<UnavailableAudioRecorder>());
}
