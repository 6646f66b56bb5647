#pragma once

#include <cstdint>
#include <memory>

#include "zelvo/engine/engine.h"
#include "zelvo/engine/export.h"
#include "zelvo/engine/project.h"

namespace zelvo::engine {

// DPI of the monitor that holds the given point in physical pixels (96 when unknown).
ZELVO_ENGINE_EXPORT int dpiForPoint(int x, int y);
// DPI of a monitor by its native handle (HMONITOR on Windows); 96 when unknown.
ZELVO_ENGINE_EXPORT int dpiForMonitor(void* monitor);

// Re-synchronises the engine's output streams after the host has pointed
// standard output and error somewhere new (a freshly opened console).
ZELVO_ENGINE_EXPORT void resyncOutputStreams();

class EngineImpl;

// Owns the QApplication, the Qt Quick window and the QML engine. The window
// is created hidden, width x height physical pixels.
class ZELVO_ENGINE_EXPORT ViewController {
 public:
  ViewController(int width, int height, const ProjectDescription& project);
  ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  Engine* engine() const;  // null when it could not be created
  View* view() const;

  // Offers a message of the top-level window (Windows hosts); true when the
  // engine handled it, with its result in *result.
  bool handleTopLevelWindowMessage(void* window, unsigned message, std::uintptr_t wparam, std::intptr_t lparam,
                                   std::intptr_t* result);

  void setPosition(int x, int y);
  void show();
  bool isVisible() const;

  // Loads the application library and calls its entry point once the event
  // loop runs. A missing or broken library prints to standard error and ends
  // the loop with exit code 2.
  void scheduleAppStart();

  // Runs the event loop until the window has been destroyed; the exit code.
  int run();

 private:
  std::unique_ptr<EngineImpl> _impl;
};

}  // namespace zelvo::engine
