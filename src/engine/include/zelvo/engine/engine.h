#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zelvo/engine/export.h"
#include "zelvo/engine/project.h"
#include "zelvo/engine/service_registry.h"

class QQmlEngine;
class QQuickWindow;

namespace zelvo::engine {

class Engine;

// Handed to one plug-in's entry point; lets it publish its platform service.
class ZELVO_ENGINE_EXPORT PluginRegistrar {
 public:
  PluginRegistrar(Engine* engine, std::string name) : _engine(engine), _name(std::move(name)) {}
  const std::string& name() const { return _name; }
  ServiceRegistry& services();
  Engine* engine() const { return _engine; }

 private:
  Engine* _engine;
  std::string _name;
};

// The running engine: one Qt Quick window, its QML engine, the plug-in
// registrars and the registry of platform services.
class ZELVO_ENGINE_EXPORT Engine {
 public:
  virtual ~Engine() = default;

  virtual const ProjectDescription& project() const = 0;
  virtual QQmlEngine* qmlEngine() const = 0;
  virtual QQuickWindow* window() const = 0;
  virtual ServiceRegistry& services() = 0;

  // The registrar of one plug-in, created on first request; the order of the
  // requests is kept (registeredPlugins()).
  virtual PluginRegistrar* registrarForPlugin(const std::string& name) = 0;
  virtual std::vector<std::string> registeredPlugins() const = 0;

  // One-shot: runs once the next frame has been rendered and shown.
  virtual void setNextFrameCallback(std::function<void()> callback) = 0;
  virtual void forceRedraw() = 0;
  virtual void reloadSystemFonts() = 0;

  // The engine that the running process hosts (null before one exists).
  static Engine* current();
};

// The window that hosts the engine's content.
class ZELVO_ENGINE_EXPORT View {
 public:
  virtual ~View() = default;
  virtual void* nativeWindow() const = 0;
  virtual void forceRedraw() = 0;
};

}  // namespace zelvo::engine
