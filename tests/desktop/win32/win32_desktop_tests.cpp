// The Win32 placement of the main window, run under Wine: finding the window,
// reading and setting its rectangle, monitors and work areas, DPI.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/desktop/win32_window_placement.h"
#include "core/desktop/window_geometry.h"

#if __has_include("window_class_name.h")
#include "window_class_name.h"
static_assert(std::wstring_view(kMainWindowClassName) ==
                  std::wstring_view(zelvo::desktop::win32::kMainWindowClassName),
              "the host and the application must agree on the main window's class");
#endif

namespace w32 = zelvo::desktop::win32;
using zelvo::desktop::PxRect;

namespace {

int g_failures = 0;

#define CHECK(cond)                                                     \
  do {                                                                  \
    if (!(cond)) {                                                      \
      std::printf("  check failed: %s (line %d)\n", #cond, __LINE__);   \
      ++g_failures;                                                     \
    }                                                                   \
  } while (0)

#define CHECK_RECT(actual, l, t, r, b)                                                                  \
  do {                                                                                                  \
    const PxRect a_ = (actual);                                                                         \
    if (!(a_ == PxRect{l, t, r, b})) {                                                                  \
      std::printf("  check failed: %s = {%d,%d,%d,%d}, expected {%d,%d,%d,%d} (line %d)\n", #actual,   \
                  a_.left, a_.top, a_.right, a_.bottom, l, t, r, b, __LINE__);                          \
      ++g_failures;                                                                                     \
    }                                                                                                   \
  } while (0)

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd, msg, wp, lp); }

void registerMainClass() {
  static bool done = false;
  if (done) return;
  WNDCLASSW wc{};
  wc.lpfnWndProc = windowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = w32::kMainWindowClassName;
  RegisterClassW(&wc);
  done = true;
}

// A top-level window of the main class, hidden like the host's before its first frame.
HWND makeMainWindow(const wchar_t* title, int x = 100, int y = 100, int w = 800, int h = 600) {
  registerMainClass();
  return CreateWindowExW(0, w32::kMainWindowClassName, title, WS_OVERLAPPEDWINDOW, x, y, w, h, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

void pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

std::uintptr_t handle(HWND w) { return reinterpret_cast<std::uintptr_t>(w); }

// Another process that holds a hidden window of the main class, as a second
// instance does while it hands its arguments over.
class OtherInstance {
 public:
  explicit OtherInstance(const wchar_t* title) {
    const std::wstring ready = L"zelvo_desktop_test_ready_" + std::to_wstring(GetCurrentProcessId());
    const std::wstring quit = L"zelvo_desktop_test_quit_" + std::to_wstring(GetCurrentProcessId());
    _ready = CreateEventW(nullptr, TRUE, FALSE, ready.c_str());
    _quit = CreateEventW(nullptr, TRUE, FALSE, quit.c_str());
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --other-instance " + ready + L" " + quit + L" " + title;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    _started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &_process);
    if (_started) _started = WaitForSingleObject(_ready, 20000) == WAIT_OBJECT_0;
  }
  ~OtherInstance() {
    SetEvent(_quit);
    if (_process.hProcess) {
      WaitForSingleObject(_process.hProcess, 20000);
      CloseHandle(_process.hProcess);
      CloseHandle(_process.hThread);
    }
    CloseHandle(_ready);
    CloseHandle(_quit);
  }
  bool started() const { return _started; }

 private:
  HANDLE _ready = nullptr;
  HANDLE _quit = nullptr;
  PROCESS_INFORMATION _process{};
  bool _started = false;
};

int runOtherInstance(const wchar_t* ready, const wchar_t* quit, const wchar_t* title) {
  HWND w = makeMainWindow(title);
  HANDLE readyEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready);
  HANDLE quitEvent = OpenEventW(SYNCHRONIZE, FALSE, quit);
  if (!w || !readyEvent || !quitEvent) return 1;
  SetEvent(readyEvent);
  while (MsgWaitForMultipleObjects(1, &quitEvent, FALSE, 30000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) pump();
  DestroyWindow(w);
  return 0;
}

// ---------------------------------------------------------------- the cases

void windowOfTheClassTitledZelvoIsFound() {
  HWND w = makeMainWindow(L"Zelvo");
  CHECK(w != nullptr);
  CHECK(w32::findMainWindow(0) == handle(w));
  DestroyWindow(w);
  CHECK(w32::findMainWindow(0) == 0);
}

void ourHostWindowBeforeItsRenameIsNotFound() {
  // The host names its window "zelvo"; only the application's "Zelvo" counts.
  HWND w = makeMainWindow(L"zelvo");
  CHECK(w32::findMainWindow(0) == 0);
  SetWindowTextW(w, L"Zelvo");
  CHECK(w32::findMainWindow(0) == handle(w));
  DestroyWindow(w);
}

void secondInstanceHiddenHostWindowIsNeverTaken() {
  HWND ours = makeMainWindow(L"Zelvo");
  OtherInstance other(L"zelvo");
  CHECK(other.started());
  // The other window is newer, so it is first in the z-order, and FindWindowW
  // ignores case: the plain lookup would take it.
  HWND plain = FindWindowW(w32::kMainWindowClassName, L"Zelvo");
  CHECK(plain != nullptr && plain != ours);
  CHECK(w32::findMainWindow(0) == handle(ours));
  DestroyWindow(ours);
  CHECK(w32::findMainWindow(0) == 0);
}

void otherProcessWindowTitledZelvoIsNotTaken() {
  OtherInstance other(L"Zelvo");
  CHECK(other.started());
  CHECK(FindWindowW(w32::kMainWindowClassName, L"Zelvo") != nullptr);
  CHECK(w32::findMainWindow(0) == 0);
}

void engineHandleLeadsToItsTopLevelWindow() {
  // The engine's view is a child of the host window; its title is irrelevant.
  HWND host = makeMainWindow(L"zelvo");
  HWND view = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, host, nullptr, GetModuleHandleW(nullptr),
                              nullptr);
  CHECK(view != nullptr);
  CHECK(w32::findMainWindow(handle(view)) == handle(host));
  CHECK(w32::findMainWindow(handle(host)) == handle(host));
  DestroyWindow(host);
  // A handle that no longer names a window falls back to the lookup.
  CHECK(w32::findMainWindow(handle(view)) == 0);
}

void rectangleIsReadMovedAndSized() {
  HWND w = makeMainWindow(L"Zelvo", 100, 100, 800, 600);
  CHECK_RECT(*w32::windowRect(handle(w)), 100, 100, 900, 700);
  w32::setWindowPos(handle(w), 150, 120, 1, 1, w32::kMoveOnly);
  CHECK_RECT(*w32::windowRect(handle(w)), 150, 120, 950, 720);
  w32::setWindowPos(handle(w), 200, 160, 640, 500, w32::kMoveAndSize);
  CHECK_RECT(*w32::windowRect(handle(w)), 200, 160, 840, 660);
  DestroyWindow(w);
  CHECK(!w32::windowRect(handle(w)));
  CHECK(!w32::windowRect(0));
}

void normalRectangleOfAMaximisedWindow() {
  HWND w = makeMainWindow(L"Zelvo", 120, 90, 700, 500);
  ShowWindow(w, SW_SHOWNORMAL);
  pump();
  const PxRect before = *w32::windowRect(handle(w));
  ShowWindow(w, SW_MAXIMIZE);
  pump();
  CHECK(IsZoomed(w));
  CHECK(!(*w32::windowRect(handle(w)) == before));
  const auto normal = w32::normalWindowRect(handle(w));
  CHECK(normal.has_value());
  if (normal) CHECK_RECT(*normal, before.left, before.top, before.right, before.bottom);
  DestroyWindow(w);
}

void monitorsAndWorkAreas() {
  const auto primary = w32::primaryWorkArea();
  CHECK(primary.has_value());
  const auto areas = w32::workAreas();
  CHECK(!areas.empty());
  bool listed = false;
  for (const PxRect& a : areas) listed = listed || (primary && a == *primary);
  CHECK(listed);
  if (!primary) return;
  const PxRect p = *primary;
  CHECK(w32::overlapsMonitor(PxRect::fromSize(p.left + 10, p.top + 10, 300, 200)));
  // Overlapping by a few pixels still counts.
  CHECK(w32::overlapsMonitor(PxRect::fromSize(p.right - 3, p.top + 10, 800, 600)));
  CHECK(!w32::overlapsMonitor(PxRect::fromSize(p.right + 20000, p.top, 800, 600)));
  CHECK(!w32::overlapsMonitor(PxRect::fromSize(-30000, -30000, 800, 600)));
}

void offScreenRectangleIsMovedInside() {
  const auto areas = w32::workAreas();
  const auto primary = w32::primaryWorkArea();
  CHECK(primary.has_value());
  if (!primary) return;
  const PxRect p = *primary;
  HWND w = makeMainWindow(L"Zelvo");
  // Mostly beyond the right edge: moved back in at its size.
  const PxRect saved = PxRect::fromSize(p.right - 50, p.top + 40, 640, 480);
  CHECK(w32::overlapsMonitor(saved));
  const auto inside = zelvo::desktop::keptInside(saved, areas);
  CHECK(inside.has_value());
  if (inside) {
    w32::setWindowPos(handle(w), inside->left, inside->top, inside->width(), inside->height(), w32::kMoveAndSize);
    const PxRect placed = *w32::windowRect(handle(w));
    CHECK_RECT(placed, p.right - 640, p.top + 40, p.right, p.top + 520);
  }
  // Already inside: left alone.
  CHECK(!zelvo::desktop::keptInside(PxRect::fromSize(p.left + 10, p.top + 10, 640, 480), areas));
  DestroyWindow(w);
}

void centringOnThePrimaryWorkArea() {
  const auto primary = w32::primaryWorkArea();
  CHECK(primary.has_value());
  if (!primary) return;
  HWND w = makeMainWindow(L"Zelvo", 0, 0, 700, 500);
  const PxRect c = zelvo::desktop::centeredOn(*primary, w32::windowRect(handle(w)));
  w32::setWindowPos(handle(w), c.left, c.top, c.width(), c.height(), w32::kMoveAndSize);
  const PxRect placed = *w32::windowRect(handle(w));
  CHECK(placed == c);
  CHECK(placed.left - primary->left == (primary->width() - 700) / 2);
  DestroyWindow(w);
}

using SetAwarenessFn = BOOL(WINAPI*)(HANDLE);
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForSystemFn = UINT(WINAPI*)();

template <class Fn>
Fn user32(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

// The window manager's logical pixels at a DPI, as Windows scales them.
int physicalFromLogical(int logical, int dpi) { return zelvo::desktop::roundHalfAway(double(logical) * dpi / 96.0); }

void restoreOnA144DpiScreen() {
  const auto systemDpi = user32<GetDpiForSystemFn>("GetDpiForSystem");
  const auto windowDpi = user32<GetDpiForWindowFn>("GetDpiForWindow");
  const int dpi = systemDpi ? int(systemDpi()) : 96;
  std::printf("  system DPI %d\n", dpi);
  // The maths the window manager's logical sizes go through.
  CHECK(physicalFromLogical(1100, 144) == 1650);
  CHECK(physicalFromLogical(760, 144) == 1140);
  CHECK(physicalFromLogical(481, 144) == 722);  // 721.5, half away from zero
  CHECK(physicalFromLogical(480, 96) == 480);
  if (dpi != 144) {
    std::printf("  (the screen is not at 144 DPI here: only the maths was checked)\n");
    return;
  }
  HWND w = makeMainWindow(L"Zelvo", 50, 50, physicalFromLogical(1100, dpi),
                          physicalFromLogical(760, dpi));
  if (windowDpi) CHECK(int(windowDpi(w)) == 144);
  ShowWindow(w, SW_SHOWNORMAL);
  pump();
  CHECK_RECT(*w32::windowRect(handle(w)), 50, 50, 1700, 1190);
  // A rectangle saved in physical pixels comes back in physical pixels, unscaled.
  const PxRect target = zelvo::desktop::roundedPlacement({240.4, 130.5, 1500.0, 1000.0});
  CHECK_RECT(target, 240, 131, 1740, 1131);
  CHECK(w32::overlapsMonitor(zelvo::desktop::roundedEdges({240.4, 130.5, 1500.0, 1000.0})));
  w32::setWindowPos(handle(w), target.left, target.top, 0, 0, w32::kMoveOnly);
  pump();
  w32::setWindowPos(handle(w), target.left, target.top, target.width(), target.height(), w32::kMoveAndSize);
  pump();
  const PxRect placed = *w32::windowRect(handle(w));
  CHECK(zelvo::desktop::sizeAccepted(placed, target.width(), target.height()));
  CHECK_RECT(placed, 240, 131, 1740, 1131);
  DestroyWindow(w);
}

struct Case {
  const char* name;
  void (*run)();
};

const Case kCases[] = {
    {"window of the class titled Zelvo is found", windowOfTheClassTitledZelvoIsFound},
    {"our host window before its rename is not found", ourHostWindowBeforeItsRenameIsNotFound},
    {"second instance's hidden host window is never taken", secondInstanceHiddenHostWindowIsNeverTaken},
    {"another process's window titled Zelvo is not taken", otherProcessWindowTitledZelvoIsNotTaken},
    {"engine handle leads to its top-level window", engineHandleLeadsToItsTopLevelWindow},
    {"rectangle is read, moved and sized", rectangleIsReadMovedAndSized},
    {"normal rectangle of a maximised window", normalRectangleOfAMaximisedWindow},
    {"monitors and work areas", monitorsAndWorkAreas},
    {"off-screen rectangle is moved inside", offScreenRectangleIsMovedInside},
    {"centring on the primary work area", centringOnThePrimaryWorkArea},
    {"restore on a 144-dpi screen", restoreOnA144DpiScreen},
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Physical pixels throughout, as the application sees them.
  if (auto aware = user32<SetAwarenessFn>("SetProcessDpiAwarenessContext")) aware(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  if (argc == 5 && std::wcscmp(argv[1], L"--other-instance") == 0) return runOtherInstance(argv[2], argv[3], argv[4]);

  int passed = 0;
  int failed = 0;
  for (const Case& c : kCases) {
    const int before = g_failures;
    c.run();
    pump();
    const bool ok = g_failures == before;
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", c.name);
    (ok ? passed : failed)++;
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
  return failed == 0 ? 0 : 1;
}
