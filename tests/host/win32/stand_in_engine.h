#pragma once

// Controls and records of the stand-in engine that the Windows host is tested
// against. In-process tests call these directly; runs of the real zelvo.exe
// are steered by environment variables read when the stand-in first starts:
//   ZELVO_STAND_IN_FAIL=engine|view      the view controller comes without one
//   ZELVO_STAND_IN_DPI=<n>               the DPI of every monitor
//   ZELVO_STAND_IN_CLOSE_AFTER_FIRST_FRAME=1   WM_CLOSE to the top-level window
//                                        right after the first-frame callback
//   ZELVO_STAND_IN_REPORT=<path>         a report written when the view
//                                        controller goes (see writeReport)

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#if defined(ZELVO_ENGINE_BUILD)
#  define ZELVO_STAND_IN_EXPORT __declspec(dllexport)
#else
#  define ZELVO_STAND_IN_EXPORT __declspec(dllimport)
#endif

namespace zelvo::engine { class PluginRegistrar; }

namespace zelvo::stand_in {

enum class Failure { None, NoEngine, NoView };

struct PluginEntry {
  std::string entryPoint;
  std::string registrarName;
  bool operator==(const PluginEntry&) const = default;
};

// Back to the defaults (96 dpi, no failure, frames flowing) and clears every record.
ZELVO_STAND_IN_EXPORT void reset();

ZELVO_STAND_IN_EXPORT void setMonitorDpi(int dpi);
ZELVO_STAND_IN_EXPORT void* lastMonitorAsked();
ZELVO_STAND_IN_EXPORT void setFailure(Failure failure);

// While held, the view renders no frame (so no first-frame callback runs).
ZELVO_STAND_IN_EXPORT void holdFrames(bool held);
ZELVO_STAND_IN_EXPORT int framesRendered();
// Whether the top-level window was visible just before and just after the
// first frame's callback ran; {false, false} until then.
ZELVO_STAND_IN_EXPORT std::pair<bool, bool> firstFrameVisibility();

// The view controller handles this top-level message itself, with this result.
ZELVO_STAND_IN_EXPORT void claimMessage(unsigned message, std::intptr_t result);
ZELVO_STAND_IN_EXPORT std::vector<unsigned> offeredMessages();

ZELVO_STAND_IN_EXPORT int liveViewControllers();
ZELVO_STAND_IN_EXPORT int viewControllersCreated();
ZELVO_STAND_IN_EXPORT std::pair<int, int> lastViewControllerSize();
ZELVO_STAND_IN_EXPORT void* lastViewWindow();  // HWND of the newest view
ZELVO_STAND_IN_EXPORT int fontReloads();
ZELVO_STAND_IN_EXPORT int outputResyncs();

// Registrar names in the order they were first asked for, over all engines.
ZELVO_STAND_IN_EXPORT std::vector<std::string> registrarRequests();

// The application's start, asked of the view controller (it would load app.so
// once the loop runs): how often, and what stood when it was first asked.
struct AppStart {
  int pluginsRegistered = 0;
  void* viewParent = nullptr;  // HWND the view was a child of
};
ZELVO_STAND_IN_EXPORT int appStartsScheduled();
ZELVO_STAND_IN_EXPORT AppStart firstAppStart();

// Called by the stand-in plug-ins' entry points.
ZELVO_STAND_IN_EXPORT void recordPluginEntry(const char* entryPoint, zelvo::engine::PluginRegistrar* registrar);
ZELVO_STAND_IN_EXPORT std::vector<PluginEntry> pluginEntries();

}  // namespace zelvo::stand_in
