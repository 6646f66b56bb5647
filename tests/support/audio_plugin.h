#pragma once

#include <QLibrary>
#include <QString>
#include <functional>
#include <memory>

#include "zelvo/engine/engine.h"
#include "zelvo/platform/audio_player.h"

namespace zelvo::test {

// Just enough engine for a plug-in to publish its service.
class ServiceOnlyEngine final : public engine::Engine {
 public:
  const engine::ProjectDescription& project() const override { return _project; }
  QQmlEngine* qmlEngine() const override { return nullptr; }
  QQuickWindow* window() const override { return nullptr; }
  engine::ServiceRegistry& services() override { return _services; }
  engine::PluginRegistrar* registrarForPlugin(const std::string& name) override {
    _registrar = std::make_unique<engine::PluginRegistrar>(this, name);
    return _registrar.get();
  }
  std::vector<std::string> registeredPlugins() const override { return {}; }
  void setNextFrameCallback(std::function<void()>) override {}
  void forceRedraw() override {}
  void reloadSystemFonts() override {}

 private:
  engine::ProjectDescription _project;
  engine::ServiceRegistry _services;
  std::unique_ptr<engine::PluginRegistrar> _registrar;
};

// The real audio-player plug-in from the build's output folder (ZELVO_OUT),
// registered afresh: each call gives a new player that looks for libmpv anew.
inline std::shared_ptr<platform::AudioPlayer> loadAudioPlayerPlugin(QString* error = nullptr) {
  static QLibrary library(qEnvironmentVariable("ZELVO_OUT") + QStringLiteral("/libaudio_player_plugin.so"));
  using Register = void (*)(engine::PluginRegistrar*);
  auto registerPlugin = reinterpret_cast<Register>(library.resolve("AudioPlayerPluginRegisterWithRegistrar"));
  if (!registerPlugin) {
    if (error) *error = library.errorString();
    return nullptr;
  }
  ServiceOnlyEngine engine;
  registerPlugin(engine.registrarForPlugin("audio_player"));
  return engine.services().find<platform::AudioPlayer>();
}

}  // namespace zelvo::test
