// A stand-in for the UI engine, built as zelvo_engine.dll, so the Windows host
// can be built and run without Qt for Windows. Its view is a plain child
// window; a "frame" is a timer tick after a redraw request.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "stand_in_engine.h"
#include "zelvo/engine/engine.h"
#include "zelvo/engine/project.h"
#include "zelvo/engine/view_controller.h"

// The linker places this symbol at the start of the image that contains this code, so its address
// is the DLL's own handle, not the running program's.
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace zelvo::engine {

namespace {

constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kFrameDelayMs = 10;
constexpr wchar_t kViewClassName[] = L"ZelvoStandInView";
constexpr wchar_t kParkingClassName[] = L"ZelvoStandInParking";

// Gives an empty string for a variable that is unset, empty or longer than 1023 characters; for
// one too long the call returns the size needed, which is above 1024.
std::wstring environmentValue(const wchar_t* name) {
  wchar_t buffer[1024];
  const DWORD n = ::GetEnvironmentVariableW(name, buffer, 1024);
  if (n == 0 || n >= 1024) return {};
  return std::wstring(buffer, n);
}

std::string toUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  // The first call measures, the second fills exactly n bytes. Empty text has to return earlier,
  // because the function fails on a zero length.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Keeps an argument with line breaks or non-ASCII text on one report line. Byte 0x4a gives index
// 4, then 10, and so "4a"; the unsigned loop variable keeps bytes from 0x80 up from becoming
// negative indexes.
std::string toHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// One copy serves the whole DLL, so records outlast the controllers that made them and add up over
// several until reset() clears them.
struct State {
  int dpi = 96;
  void* lastMonitor = nullptr;
  stand_in::Failure failure = stand_in::Failure::None;
  bool framesHeld = false;
  int frames = 0;
  std::map<unsigned, std::intptr_t> claimed;
  std::vector<unsigned> offered;
  int liveControllers = 0;
  int controllersCreated = 0;
  std::pair<int, int> lastSize{0, 0};
  HWND lastView = nullptr;
  int fontReloads = 0;
  int resyncs = 0;
  std::vector<std::string> registrarRequests;
  std::vector<stand_in::PluginEntry> pluginEntries;
  int appStarts = 0;
  stand_in::AppStart firstAppStart;

  // Only for runs of the program (environment).
  bool closeAfterFirstFrame = false;
  std::wstring reportPath;
  bool firstFrameSeen = false;
  bool visibleBeforeFirstFrame = false;
  bool visibleAfterFirstFrame = false;
  RECT clientAtFirstFrame{};
  RECT windowAtFirstFrame{};
  std::string topLevelClass;
  std::string topLevelTitle;
  bool classIcon = false;
  std::vector<std::string> lastArguments;
  std::string lastProject;

  // Runs once, on the first call of state(). An unset or unknown failure value leaves None, and an
  // unset DPI leaves 96.
  static State fromEnvironment() {
    State s;
    const std::wstring fail = environmentValue(L"ZELVO_STAND_IN_FAIL");
    if (fail == L"engine") s.failure = stand_in::Failure::NoEngine;
    if (fail == L"view") s.failure = stand_in::Failure::NoView;
    const std::wstring dpi = environmentValue(L"ZELVO_STAND_IN_DPI");
    if (!dpi.empty()) s.dpi = _wtoi(dpi.c_str());
    s.closeAfterFirstFrame = environmentValue(L"ZELVO_STAND_IN_CLOSE_AFTER_FIRST_FRAME") == L"1";
    s.reportPath = environmentValue(L"ZELVO_STAND_IN_REPORT");
    return s;
  }
};

State& state() {
  static State s = State::fromEnvironment();
  return s;
}

// The engine constructed last. A destructor clears this only if it points to that same engine, so
// destroying an older one does not hide a newer one.
Engine* g_current = nullptr;

// Each controller's end rewrites the file, so it holds the records as they stand after the latest
// one.
void writeReport() {
  State& s = state();
  if (s.reportPath.empty()) return;
  FILE* f = _wfopen(s.reportPath.c_str(), L"wb");
  if (!f) return;
  std::fprintf(f, "view_controller_size=%dx%d\n", s.lastSize.first, s.lastSize.second);
  std::fprintf(f, "client_size=%ldx%ld\n", s.clientAtFirstFrame.right - s.clientAtFirstFrame.left,
               s.clientAtFirstFrame.bottom - s.clientAtFirstFrame.top);
  const RECT& w = s.windowAtFirstFrame;
  // Position and size rather than two corners: a window from (100, 50) to (900, 650) is written as
  // 100,50,800,600.
  std::fprintf(f, "window_rect=%ld,%ld,%ld,%ld\n", w.left, w.top, w.right - w.left, w.bottom - w.top);
  std::fprintf(f, "project=%s\n", s.lastProject.c_str());
  std::fprintf(f, "argc=%zu\n", s.lastArguments.size());
  for (const auto& a : s.lastArguments) std::fprintf(f, "arg=%s\n", toHex(a).c_str());
  for (const auto& r : s.registrarRequests) std::fprintf(f, "registrar=%s\n", r.c_str());
  for (const auto& p : s.pluginEntries)
    std::fprintf(f, "plugin=%s|%s\n", p.entryPoint.c_str(), p.registrarName.c_str());
  std::fprintf(f, "first_frame=%d\n", s.firstFrameSeen ? 1 : 0);
  std::fprintf(f, "app_starts=%d\n", s.appStarts);
  std::fprintf(f, "visible_before_first_frame=%d\n", s.visibleBeforeFirstFrame ? 1 : 0);
  std::fprintf(f, "visible_after_first_frame=%d\n", s.visibleAfterFirstFrame ? 1 : 0);
  std::fprintf(f, "top_level_class=%s\n", s.topLevelClass.c_str());
  std::fprintf(f, "top_level_title=%s\n", s.topLevelTitle.c_str());
  std::fprintf(f, "class_icon=%d\n", s.classIcon ? 1 : 0);
  std::fclose(f);
}

HINSTANCE module() { return reinterpret_cast<HINSTANCE>(&__ImageBase); }

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

void registerClasses() {
  static bool done = false;
  if (done) return;
  WNDCLASSW view{};
  view.lpfnWndProc = viewProcedure;
  view.hInstance = module();
  view.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  view.lpszClassName = kViewClassName;
  ::RegisterClassW(&view);
  WNDCLASSW parking{};
  parking.lpfnWndProc = ::DefWindowProcW;
  parking.hInstance = module();
  parking.lpszClassName = kParkingClassName;
  ::RegisterClassW(&parking);
  done = true;
}

// Views are created inside a hidden window of ours until the host adopts them.
HWND parkingWindow() {
  static HWND parking = nullptr;
  // A WS_CHILD window needs a parent from the start. The parking window is made again if it has
  // been destroyed since the last call.
  if (!parking || !::IsWindow(parking)) {
    registerClasses();
    parking = ::CreateWindowExW(0, kParkingClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, module(),
                                nullptr);
  }
  return parking;
}

}  // namespace

class EngineImpl;

// Owns the child window and is found again from it through GWLP_USERDATA. The window may go first,
// along with its host parent, or the object may; either way the link is cut so that neither uses
// the other afterwards.
class StandInView final : public View {
 public:
  StandInView(EngineImpl* engine, int width, int height) : _engine(engine) {
    registerClasses();
    _window = ::CreateWindowExW(0, kViewClassName, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width,
                                height, parkingWindow(), nullptr, module(), nullptr);
    ::SetWindowLongPtrW(_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  // With the pointer cleared first, the messages sent during DestroyWindow find no view in
  // viewProcedure and cannot call into an object that is being destroyed.
  ~StandInView() override {
    if (_window) {
      ::SetWindowLongPtrW(_window, GWLP_USERDATA, 0);
      ::DestroyWindow(_window);
    }
  }

  void* nativeWindow() const override { return _window; }
  // Setting a timer with the same id again replaces it, so several requests before the tick lead
  // to one frame.
  void forceRedraw() override {
    if (_window) ::SetTimer(_window, kFrameTimer, kFrameDelayMs, nullptr);
  }

  void windowGone() { _window = nullptr; }
  void renderFrame();

 private:
  EngineImpl* _engine;
  HWND _window = nullptr;
};

// Passes a redraw request to the view, which comes back for the callback when its timer ticks.
// Without a view it still hands out services and registrars but renders no frames.
class EngineImpl final : public Engine {
 public:
  EngineImpl(const ProjectDescription& project, int width, int height, bool withView) : _project(project) {
    if (withView) {
      _view = std::make_unique<StandInView>(this, width, height);
      state().lastView = static_cast<HWND>(_view->nativeWindow());
    }
    g_current = this;
  }
  ~EngineImpl() override {
    if (g_current == this) g_current = nullptr;
  }

  const ProjectDescription& project() const override { return _project; }
  QQmlEngine* qmlEngine() const override { return nullptr; }
  QQuickWindow* window() const override { return nullptr; }
  ServiceRegistry& services() override { return _services; }

  // Makes one registrar per name, owned by the engine, and returns that same object on later
  // requests. Only a first request is recorded: asking for a, b, a adds a, b to this engine's
  // order and to the shared list.
  PluginRegistrar* registrarForPlugin(const std::string& name) override {
    auto it = _registrars.find(name);
    if (it != _registrars.end()) return it->second.get();
    _order.push_back(name);
    state().registrarRequests.push_back(name);
    auto& slot = _registrars[name];
    slot = std::make_unique<PluginRegistrar>(this, name);
    return slot.get();
  }
  std::vector<std::string> registeredPlugins() const override { return _order; }

  void setNextFrameCallback(std::function<void()> callback) override { _nextFrame = std::move(callback); }
  void forceRedraw() override {
    if (_view) _view->forceRedraw();
  }
  void reloadSystemFonts() override { ++state().fontReloads; }

  StandInView* view() const { return _view.get(); }

  // Gives the callback away so that it runs for one frame. A moved-from std::function has an
  // unspecified value, so it is emptied explicitly to keep a later frame from calling it again.
  std::function<void()> takeNextFrameCallback() {
    auto callback = std::move(_nextFrame);
    _nextFrame = nullptr;
    return callback;
  }

 private:
  ProjectDescription _project;
  ServiceRegistry _services;
  std::map<std::string, std::unique_ptr<PluginRegistrar>> _registrars;
  std::vector<std::string> _order;
  std::function<void()> _nextFrame;
  std::unique_ptr<StandInView> _view;
};

// Handles one timer tick. Once the timer is stopped, no further frame comes until the next
// forceRedraw().
void StandInView::renderFrame() {
  State& s = state();
  if (s.framesHeld) return;  // the timer keeps ticking; a later tick renders
  ::KillTimer(_window, kFrameTimer);
  ++s.frames;
  auto callback = _engine->takeNextFrameCallback();
  // Such a frame is counted but does not pass for the first one; the records below wait for a
  // frame with a callback.
  if (!callback) return;

  // The root is the host's window once the view has been adopted, and the parking window before
  // that.
  HWND top = ::GetAncestor(_window, GA_ROOT);
  const bool first = !s.firstFrameSeen;
  if (first) {
    s.firstFrameSeen = true;
    // Read on both sides of the callback, so a window that the callback shows is recorded as
    // hidden before and visible after.
    s.visibleBeforeFirstFrame = ::IsWindowVisible(top);
  }
  callback();
  if (!first) return;
  s.visibleAfterFirstFrame = ::IsWindowVisible(top);
  ::GetClientRect(top, &s.clientAtFirstFrame);
  ::GetWindowRect(top, &s.windowAtFirstFrame);
  wchar_t text[256];
  s.topLevelClass = toUtf8(std::wstring(text, size_t(::GetClassNameW(top, text, 256))));
  s.topLevelTitle = toUtf8(std::wstring(text, size_t(::GetWindowTextW(top, text, 256))));
  s.classIcon = ::GetClassLongPtrW(top, GCLP_HICON) != 0;
  // Posted rather than sent, so the close is handled from the message loop after this timer
  // message has returned.
  if (s.closeAfterFirstFrame) ::PostMessageW(top, WM_CLOSE, 0, 0);
}

namespace {

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // Null for messages sent while the window is being created, before the constructor stores the
  // pointer, and again once the destructor has cleared it.
  auto* view = reinterpret_cast<StandInView*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_TIMER:
      if (view && wparam == kFrameTimer) view->renderFrame();
      return 0;
    case WM_NCDESTROY:
      // Destroyed with the host window before the engine let it go.
      if (view) view->windowGone();
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

ServiceRegistry& PluginRegistrar::services() { return _engine->services(); }

Engine* Engine::current() { return g_current; }

int dpiForPoint(int, int) { return state().dpi; }

int dpiForMonitor(void* monitor) {
  state().lastMonitor = monitor;
  return state().dpi;
}

void resyncOutputStreams() {
  ++state().resyncs;
  std::fflush(stdout);
  std::fflush(stderr);
}

// The records are made before the failure check, so a controller that comes without an engine is
// still counted and still shows its size, arguments and project.
ViewController::ViewController(int width, int height, const ProjectDescription& project) {
  State& s = state();
  ++s.liveControllers;
  ++s.controllersCreated;
  s.lastSize = {width, height};
  s.lastArguments = project.entrypointArguments();
  s.lastProject = project.dataFolder() + "|" + project.assetsPath() + "|" + project.icuDataPath() + "|" +
                  project.appLibraryPath();
  if (s.failure == stand_in::Failure::NoEngine) return;
  _impl = std::make_unique<EngineImpl>(project, width, height, s.failure != stand_in::Failure::NoView);
}

// The engine and its view go first, so both are gone before the count drops and the report is
// written.
ViewController::~ViewController() {
  _impl.reset();
  --state().liveControllers;
  writeReport();
}

Engine* ViewController::engine() const { return _impl.get(); }
View* ViewController::view() const { return _impl ? _impl->view() : nullptr; }

// Notes each message offered, claimed or not, and writes the result only for a claimed one. After
// claimMessage(16, 5), message 16 returns true with 5 in the result.
bool ViewController::handleTopLevelWindowMessage(void*, unsigned message, std::uintptr_t, std::intptr_t,
                                                 std::intptr_t* result) {
  State& s = state();
  s.offered.push_back(message);
  auto it = s.claimed.find(message);
  if (it == s.claimed.end()) return false;
  *result = it->second;
  return true;
}

void ViewController::setPosition(int, int) {}
void ViewController::show() {}
bool ViewController::isVisible() const { return false; }
// Counts every request but describes only the first: the post-increment yields 0 on the first
// call, which goes on, and 1 on the second, which returns.
void ViewController::scheduleAppStart() {
  State& s = state();
  if (s.appStarts++ > 0) return;
  HWND view = _impl && _impl->view() ? static_cast<HWND>(_impl->view()->nativeWindow()) : nullptr;
  s.firstAppStart.pluginsRegistered = int(s.pluginEntries.size());
  // This is still the parking window if the host has not adopted the view by now.
  s.firstAppStart.viewParent = view ? ::GetParent(view) : nullptr;
}
int ViewController::run() { return 0; }

}  // namespace zelvo::engine

namespace zelvo::stand_in {

using engine::state;

void reset() {
  engine::State& s = state();
  // A live controller still lowers the count when it is destroyed; with one alive, starting again
  // from 0 would take it to -1.
  const int live = s.liveControllers;
  // Uses the plain defaults, not fromEnvironment(), so settings read from the environment end here
  // too.
  s = engine::State{};
  s.liveControllers = live;  // controllers still alive stay counted
}

void setMonitorDpi(int dpi) { state().dpi = dpi; }
void* lastMonitorAsked() { return state().lastMonitor; }
void setFailure(Failure failure) { state().failure = failure; }

void holdFrames(bool held) { state().framesHeld = held; }
int framesRendered() { return state().frames; }
std::pair<bool, bool> firstFrameVisibility() {
  return {state().visibleBeforeFirstFrame, state().visibleAfterFirstFrame};
}

void claimMessage(unsigned message, std::intptr_t result) { state().claimed[message] = result; }
std::vector<unsigned> offeredMessages() { return state().offered; }

int liveViewControllers() { return state().liveControllers; }
int viewControllersCreated() { return state().controllersCreated; }
std::pair<int, int> lastViewControllerSize() { return state().lastSize; }
void* lastViewWindow() { return state().lastView; }
int fontReloads() { return state().fontReloads; }
int outputResyncs() { return state().resyncs; }

std::vector<std::string> registrarRequests() { return state().registrarRequests; }

// A null registrar is recorded with an empty name, so the call itself still shows in the records.
void recordPluginEntry(const char* entryPoint, engine::PluginRegistrar* registrar) {
  state().pluginEntries.push_back({entryPoint, registrar ? registrar->name() : std::string()});
}
std::vector<PluginEntry> pluginEntries() { return state().pluginEntries; }

int appStartsScheduled() { return state().appStarts; }
AppStart firstAppStart() { return state().firstAppStart; }

}  // namespace zelvo::stand_in
