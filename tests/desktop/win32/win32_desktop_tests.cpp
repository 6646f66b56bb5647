// The Win32 placement of the main window, run under Wine: finding the window,
// reading and setting its rectangle, monitors and work areas, DPI.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/desktop/win32_window_placement.h"
#include "core/desktop/window_geometry.h"
#include "window_manager/host_top_level_window.h"

#if __has_include("window_class_name.h")
#include "window_class_name.h"
// Wrapping both names in wstring_view compares their characters at compile time; comparing the
// bare arrays would compare addresses. The check is made when window_class_name.h is on the
// include path, and skipped otherwise.
static_assert(std::wstring_view(kMainWindowClassName) ==
                  std::wstring_view(zelvo::desktop::win32::kMainWindowClassName),
              "the host and the application must agree on the main window's class");
#endif

namespace w32 = zelvo::desktop::win32;
namespace wm = zelvo::window_manager;
using zelvo::desktop::PxRect;

namespace {

// Shared by both macros. A failed check adds one and the case runs on, so wmain judges a case by
// whether this number moved while it ran. A case that cannot go on after a failure has to return
// by itself.
int g_failures = 0;

// The do/while wrapper makes the macro a single statement, so it can follow an if without braces,
// as it does in restoreOnA144DpiScreen.
#define CHECK(cond)                                                     \
  do {                                                                  \
    if (!(cond)) {                                                      \
      std::printf("  check failed: %s (line %d)\n", #cond, __LINE__);   \
      ++g_failures;                                                     \
    }                                                                   \
  } while (0)

// The rectangle is evaluated once into a_, but on a failure the four expected values are evaluated
// again for the message, so they must have no side effects and be ints for %d. An argument with
// commas inside braces needs its own parentheses, as in (PxRect{...}), or the preprocessor splits
// it.
#define CHECK_RECT(actual, l, t, r, b)                                                                  \
  do {                                                                                                  \
    const PxRect a_ = (actual);                                                                         \
    if (!(a_ == PxRect{l, t, r, b})) {                                                                  \
      std::printf("  check failed: %s = {%d,%d,%d,%d}, expected {%d,%d,%d,%d} (line %d)\n", #actual,   \
                  a_.left, a_.top, a_.right, a_.bottom, l, t, r, b, __LINE__);                          \
      ++g_failures;                                                                                     \
    }                                                                                                   \
  } while (0)

// Default handling throughout: WM_CLOSE destroys the window here, so a close that is held back in
// the cases below was held back by the host object and not by this procedure.
LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(hwnd, msg, wp, lp); }

// A class name can be registered once per process, and a second RegisterClassW would fail, hence
// the flag. The process started by OtherInstance registers the class for itself.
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
  // Without WS_VISIBLE the window starts hidden. Position and size are those of the outer frame,
  // the same rectangle GetWindowRect reports, so cases can compare with these numbers directly:
  // 100, 100, 800, 600 reads back as 100, 100, 900, 700.
  return CreateWindowExW(0, w32::kMainWindowClassName, title, WS_OVERLAPPEDWINDOW, x, y, w, h, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// Handles what is queued and returns without waiting for more. Cases call it after changing a
// window, so that the messages the change posted are handled before the result is checked.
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
    // The process id keeps two runs of the tests at the same time apart. Two OtherInstance objects
    // alive together in one process would share both events, so the cases use one at a time.
    const std::wstring ready = L"zelvo_desktop_test_ready_" + std::to_wstring(GetCurrentProcessId());
    const std::wstring quit = L"zelvo_desktop_test_quit_" + std::to_wstring(GetCurrentProcessId());
    // Both events are manual-reset and start unsignalled: once set they stay set, so it does not
    // matter whether the other side is already waiting.
    _ready = CreateEventW(nullptr, TRUE, FALSE, ready.c_str());
    _quit = CreateEventW(nullptr, TRUE, FALSE, quit.c_str());
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    // The program path is quoted because it may hold spaces. The title is not, so it must be one
    // word: wmain expects exactly five arguments, the program, the switch, two event names and the
    // title.
    std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --other-instance " + ready + L" " + quit + L" " + title;
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    // CreateProcessW may write into its command line, so it gets the string's own mutable buffer.
    _started = CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &_process);
    // Started means that the child has signalled, not just that the process exists; by then its
    // window has been created. A child that fails early leaves this false after 20 seconds instead
    // of hanging the run.
    if (_started) _started = WaitForSingleObject(_ready, 20000) == WAIT_OBJECT_0;
  }
  // Quit is signalled first and the exit awaited, so the other window is normally gone before the
  // next lookup. If the process could not be created, hProcess is still null from the initialiser
  // and just the events are closed.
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

// The child's side of OtherInstance. The window is made before the ready event is set, because the
// parent starts its lookups on that signal. On a failure it returns 1 without signalling, which
// the parent sees as a timeout.
int runOtherInstance(const wchar_t* ready, const wchar_t* quit, const wchar_t* title) {
  HWND w = makeMainWindow(title);
  HANDLE readyEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready);
  HANDLE quitEvent = OpenEventW(SYNCHRONIZE, FALSE, quit);
  if (!w || !readyEvent || !quitEvent) return 1;
  // From here the window stays alive and keeps handling its messages. The wait returns
  // WAIT_OBJECT_0 + 1 when messages arrive, and the loop goes on; the quit event, or 30 seconds
  // without either, ends it, so a child whose parent died does not linger.
  SetEvent(readyEvent);
  while (MsgWaitForMultipleObjects(1, &quitEvent, FALSE, 30000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) pump();
  DestroyWindow(w);
  return 0;
}

// ---------------------------------------------------------------- the cases

void windowOfTheClassTitledZelvoIsFound() {
  HWND w = makeMainWindow(L"Zelvo");
  CHECK(w != nullptr);
  // Zero stands for no view handle, which leaves the class and the title to go by.
  CHECK(w32::findMainWindow(0) == handle(w));
  DestroyWindow(w);
  CHECK(w32::findMainWindow(0) == 0);
}

void ourHostWindowBeforeItsRenameIsNotFound() {
  // The host names its window "zelvo"; only the application's "Zelvo" counts.
  HWND w = makeMainWindow(L"zelvo");
  CHECK(w32::findMainWindow(0) == 0);
  // Same window, same class: the capital letter alone decides, so the title comparison has to
  // respect case.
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
  // Proves the trap is set: if the plain lookup gave our own window, the next check would pass
  // without showing anything.
  CHECK(plain != nullptr && plain != ours);
  CHECK(w32::findMainWindow(0) == handle(ours));
  DestroyWindow(ours);
  // The other process's window still exists here, so the answer must be nothing rather than the
  // next best match.
  CHECK(w32::findMainWindow(0) == 0);
}

void otherProcessWindowTitledZelvoIsNotTaken() {
  OtherInstance other(L"Zelvo");
  CHECK(other.started());
  // Class and title both match this time, so the process the window belongs to is the one thing
  // left to refuse it by.
  CHECK(FindWindowW(w32::kMainWindowClassName, L"Zelvo") != nullptr);
  CHECK(w32::findMainWindow(0) == 0);
}

void engineHandleLeadsToItsTopLevelWindow() {
  // The engine's view is a child of the host window; the view's title is irrelevant.
  HWND host = makeMainWindow(L"zelvo");
  // A plain STATIC child takes the place of the engine's view; what matters is that its parent is
  // a window of the main class.
  HWND view = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, host, nullptr, GetModuleHandleW(nullptr),
                              nullptr);
  CHECK(view != nullptr);
  // Found by class and title: not before the application has given it its own.
  CHECK(w32::findMainWindow(handle(view)) == 0);
  SetWindowTextW(host, L"Zelvo");
  CHECK(w32::findMainWindow(handle(view)) == handle(host));
  CHECK(w32::findMainWindow(handle(host)) == handle(host));
  {
    // A newer window of the class that FindWindowW would give first.
    OtherInstance other(L"zelvo");
    CHECK(other.started());
    // Again makes sure that the plain lookup would go wrong before asking the real one.
    CHECK(FindWindowW(w32::kMainWindowClassName, L"Zelvo") != host);
    CHECK(w32::findMainWindow(handle(view)) == handle(host));
  }
  // Another top-level window of ours with the same class and title is not the view's.
  HWND stray = makeMainWindow(L"Zelvo");
  // The stray window would satisfy a search by class and title, so the view's handle has to take
  // precedence over that search.
  CHECK(w32::findMainWindow(handle(view)) == handle(host));
  // The stray goes as well, or the fallback below would find it. Destroying the host destroys its
  // child too, which is what makes the view's handle stale.
  DestroyWindow(stray);
  DestroyWindow(host);
  // A handle that no longer names a window falls back to the lookup.
  CHECK(w32::findMainWindow(handle(view)) == 0);
}

void rectangleIsReadMovedAndSized() {
  HWND w = makeMainWindow(L"Zelvo", 100, 100, 800, 600);
  CHECK_RECT(*w32::windowRect(handle(w)), 100, 100, 900, 700);
  // A pure move must ignore the size it is given: with 1 x 1 passed, the window stays 800 x 600
  // and ends at 150 + 800 = 950 and 120 + 600 = 720.
  w32::setWindowPos(handle(w), 150, 120, 1, 1, w32::kMoveOnly);
  CHECK_RECT(*w32::windowRect(handle(w)), 150, 120, 950, 720);
  w32::setWindowPos(handle(w), 200, 160, 640, 500, w32::kMoveAndSize);
  CHECK_RECT(*w32::windowRect(handle(w)), 200, 160, 840, 660);
  DestroyWindow(w);
  // A destroyed window and a zero handle both give an empty result. Elsewhere the result is
  // dereferenced unchecked, which holds while the window is known to exist.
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
  // The maximised rectangle must differ from the normal one, or the check on normalWindowRect
  // could pass by returning the current rectangle.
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
  // The primary work area must be one of the listed ones. Testing primary first keeps an empty
  // optional from being dereferenced.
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
  // 50 of its 640 pixels are on the screen, enough to count as overlapping, so this position is
  // one to correct and not one to discard.
  CHECK(w32::overlapsMonitor(saved));
  const auto inside = zelvo::desktop::keptInside(saved, areas);
  CHECK(inside.has_value());
  if (inside) {
    w32::setWindowPos(handle(w), inside->left, inside->top, inside->width(), inside->height(), w32::kMoveAndSize);
    const PxRect placed = *w32::windowRect(handle(w));
    // The right edge is pulled back to the work area's, so left becomes p.right - 640. The top was
    // fine and stays at p.top + 40, which puts the bottom at 40 + 480 = 520 below p.top.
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
  // Works the margin out separately from centeredOn: on a work area 1920 wide it is (1920 - 700) /
  // 2 = 610.
  CHECK(placed.left - primary->left == (primary->width() - 700) / 2);
  DestroyWindow(w);
}

using SetAwarenessFn = BOOL(WINAPI*)(HANDLE);
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetDpiForSystemFn = UINT(WINAPI*)();

// These functions are looked up at run time because older Windows lacks them; the result may be
// null and each caller tests it. The cast goes through void (*)() because some compilers warn
// about a direct cast between unlike function types.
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
  // At another DPI the case ends here and still counts as passed if the sums were right; the
  // message tells the reader that no window was tried.
  if (dpi != 144) {
    std::printf("  (the screen is not at 144 DPI here: only the maths was checked)\n");
    return;
  }
  HWND w = makeMainWindow(L"Zelvo", 50, 50, physicalFromLogical(1100, dpi),
                          physicalFromLogical(760, dpi));
  if (windowDpi) CHECK(int(windowDpi(w)) == 144);
  ShowWindow(w, SW_SHOWNORMAL);
  pump();
  // 1100 x 760 logical is 1650 x 1140 physical at 144 DPI, so from 50, 50 the far edges are 1700
  // and 1190.
  CHECK_RECT(*w32::windowRect(handle(w)), 50, 50, 1700, 1190);
  // A rectangle saved in physical pixels comes back in physical pixels, unscaled.
  const PxRect target = zelvo::desktop::roundedPlacement({240.4, 130.5, 1500.0, 1000.0});
  // 240.4 rounds to 240 and 130.5 to 131; the size is then added whole, giving 1740 and 1131.
  CHECK_RECT(target, 240, 131, 1740, 1131);
  CHECK(w32::overlapsMonitor(zelvo::desktop::roundedEdges({240.4, 130.5, 1500.0, 1000.0})));
  // The move goes first and is pumped, so that whatever arriving on a monitor sets off, such as a
  // change of DPI, is handled before the final size is set.
  w32::setWindowPos(handle(w), target.left, target.top, 0, 0, w32::kMoveOnly);
  pump();
  w32::setWindowPos(handle(w), target.left, target.top, target.width(), target.height(), w32::kMoveAndSize);
  pump();
  const PxRect placed = *w32::windowRect(handle(w));
  CHECK(zelvo::desktop::sizeAccepted(placed, target.width(), target.height()));
  CHECK_RECT(placed, 240, 131, 1740, 1131);
  DestroyWindow(w);
}

// ------------------------------------------- the window manager's host window

// The host's main window with the engine's view inside it, driven as the
// window manager drives it.
struct Hosted {
  HWND host = nullptr;
  HWND view = nullptr;
  std::unique_ptr<wm::HostTopLevelWindow> top;
  int closes = 0;
  int resizes = 0;
  int moves = 0;

  // The title is the host's own lowercase one. If no host object comes back, the constructor stops
  // with top null, which is why each case tests top before using it.
  explicit Hosted(int x = 100, int y = 100, int w = 900, int h = 700) {
    host = makeMainWindow(L"zelvo", x, y, w, h);
    view = CreateWindowExW(0, L"STATIC", L"view", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, host, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    top = wm::hostTopLevelWindow(handle(view));
    if (!top) return;
    // The callbacks keep a pointer to this object. That holds because the unique_ptr member and
    // the declared destructor leave Hosted neither copyable nor movable.
    top->onCloseRequested = [this] { ++closes; };
    top->onResized = [this] { ++resizes; };
    top->onMoved = [this] { ++moves; };
  }
  // The host object is released first, while its window still exists. Some cases have already
  // destroyed that window, hence the IsWindow test.
  ~Hosted() {
    top.reset();
    if (IsWindow(host)) DestroyWindow(host);
  }
  // Once the window is gone this gives a default rectangle, so a check fails with numbers instead
  // of dereferencing an empty optional.
  PxRect rect() const { return w32::windowRect(handle(host)).value_or(PxRect{}); }
};

std::wstring titleOf(HWND w) {
  wchar_t text[64] = {};
  GetWindowTextW(w, text, 64);
  return text;
}

void windowManagerDrivesTheHostWindowNotTheView() {
  Hosted h;
  CHECK(h.top != nullptr);
  if (!h.top) return;
  CHECK(h.top->handle() == handle(h.host));
  // A top-level view has no host around it; nor has a handle that names nothing.
  CHECK(wm::hostTopLevelWindow(handle(h.host)) == nullptr);
  CHECK(wm::hostTopLevelWindow(0) == nullptr);
  h.top->setTitle(u"Zelvo");
  CHECK(titleOf(h.host) == L"Zelvo");
  CHECK(titleOf(h.view) == L"view");
  // Once titled, the placement finds the same window by the view's handle.
  CHECK(w32::findMainWindow(handle(h.view)) == handle(h.host));
}

void hostWindowSizeMinimumAndCentring() {
  Hosted h(40, 40, 900, 700);
  CHECK(h.top != nullptr);
  if (!h.top) return;
  const auto systemDpi = user32<GetDpiForSystemFn>("GetDpiForSystem");
  const int dpi = systemDpi ? int(systemDpi()) : 96;
  // 96 DPI is a scale of 1, so 144 gives 1.5.
  CHECK(h.top->scale() == dpi / 96.0);
  // 1100 x 760 logical pixels at 144 DPI.
  h.top->setSize(1650, 1140);
  pump();
  CHECK(h.rect().width() == 1650 && h.rect().height() == 1140);
  CHECK(h.rect().left == 40 && h.rect().top == 40);
  CHECK(h.resizes > 0);

  h.top->setMinimumSize(720, 720);
  MINMAXINFO info{};
  // Windows asks a window for its size limits with this message. Sending it with a zeroed
  // structure shows what the host object writes there.
  SendMessageW(h.host, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  CHECK(info.ptMinTrackSize.x >= 720 && info.ptMinTrackSize.y >= 720);
  // Goes round the host object, straight to Windows: the minimum has to hold against a resize from
  // outside as well, so 300 x 300 must end up at 720 x 720 or more.
  SetWindowPos(h.host, nullptr, 0, 0, 300, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  pump();
  CHECK(h.rect().width() >= 720 && h.rect().height() >= 720);
  // A minimum above the current size grows the window at once.
  h.top->setMinimumSize(1000, 900);
  pump();
  CHECK(h.rect().width() >= 1000 && h.rect().height() >= 900);

  // Sets an exact size first, because the checks above prove just a lower bound and the centred
  // rectangle is computed from 1000 x 900.
  h.top->setSize(1000, 900);
  h.top->center();
  pump();
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(h.host, MONITOR_DEFAULTTONEAREST), &monitor);
  const PxRect work{int(monitor.rcWork.left), int(monitor.rcWork.top), int(monitor.rcWork.right),
                    int(monitor.rcWork.bottom)};
  CHECK_RECT(h.rect(), work.left + (work.width() - 1000) / 2, work.top + (work.height() - 900) / 2,
             work.left + (work.width() - 1000) / 2 + 1000, work.top + (work.height() - 900) / 2 + 900);
  // The earlier calls may have counted moves already; from zero, a count can come from setBounds
  // alone.
  h.moves = 0;
  h.top->setBounds(wm::PhysicalRect{200, 150, 1300, 1100});
  pump();
  CHECK_RECT(h.rect(), 200, 150, 1300, 1100);
  CHECK(h.moves > 0);
}

void hostWindowCloseIsInterceptedWhileAsked() {
  Hosted h;
  CHECK(h.top != nullptr);
  if (!h.top) return;
  h.top->setPreventClose(true);
  // SendMessageW returns after the message has been handled, so the result can be checked without
  // pumping.
  SendMessageW(h.host, WM_CLOSE, 0, 0);
  CHECK(IsWindow(h.host));
  CHECK(h.closes == 1);
  // Allowed again: the close button closes, as the quit lets it.
  h.top->setPreventClose(false);
  SendMessageW(h.host, WM_CLOSE, 0, 0);
  CHECK(!IsWindow(h.host));
  // Still one: a close that is allowed goes through without being reported as a request.
  CHECK(h.closes == 1);
  CHECK(h.top->handle() == 0);
  CHECK(!h.top->isVisible());
  h.top->show();  // gone: nothing happens, nothing breaks
}

void hostWindowShowHideMinimiseMaximise() {
  Hosted h(120, 90, 800, 600);
  CHECK(h.top != nullptr);
  if (!h.top) return;
  CHECK(!h.top->isVisible());
  h.top->show();
  pump();
  // The view has had WS_VISIBLE from the start, but Windows counts a child as visible just while
  // its parents are, so it follows the host here and on hide.
  CHECK(h.top->isVisible() && IsWindowVisible(h.view));
  const PxRect normal = h.rect();
  h.top->hide();
  pump();
  CHECK(!h.top->isVisible() && !IsWindowVisible(h.view));
  h.top->show();
  h.top->focus();
  pump();
  CHECK(h.top->isVisible());

  ShowWindow(h.host, SW_MINIMIZE);
  pump();
  CHECK(h.top->isMinimized());
  h.top->restore();
  pump();
  CHECK(!h.top->isMinimized());
  CHECK_RECT(h.rect(), normal.left, normal.top, normal.right, normal.bottom);

  // Minimised and hidden, as the tray leaves it: shown comes back restored.
  ShowWindow(h.host, SW_MINIMIZE);
  // The window is now both minimised and hidden; making it visible alone would leave it minimised,
  // so show has to undo both.
  h.top->hide();
  pump();
  h.top->show();
  pump();
  CHECK(h.top->isVisible() && !h.top->isMinimized());

  ShowWindow(h.host, SW_MAXIMIZE);
  pump();
  CHECK(h.top->isMaximized());
  // While maximised, the normal bounds must be the rectangle from before and not the one on the
  // screen.
  const wm::PhysicalRect n = h.top->normalBounds();
  CHECK_RECT((PxRect{n.left, n.top, n.right, n.bottom}), normal.left, normal.top, normal.right, normal.bottom);
  h.top->unmaximize();
  pump();
  CHECK(!h.top->isMaximized());
  CHECK_RECT(h.rect(), normal.left, normal.top, normal.right, normal.bottom);
}

void hostWindowFullScreenAndBack() {
  Hosted h(150, 120, 800, 600);
  CHECK(h.top != nullptr);
  if (!h.top) return;
  h.top->show();
  pump();
  const PxRect normal = h.rect();
  h.top->setFullScreen(true);
  pump();
  CHECK(h.top->isFullScreen());
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(h.host, MONITOR_DEFAULTTONEAREST), &monitor);
  // Full screen covers rcMonitor, the whole monitor with the taskbar's strip, unlike centring,
  // which uses rcWork.
  CHECK_RECT(h.rect(), int(monitor.rcMonitor.left), int(monitor.rcMonitor.top), int(monitor.rcMonitor.right),
             int(monitor.rcMonitor.bottom));
  const wm::PhysicalRect n = h.top->normalBounds();
  CHECK_RECT((PxRect{n.left, n.top, n.right, n.bottom}), normal.left, normal.top, normal.right, normal.bottom);
  h.top->setFullScreen(false);
  pump();
  CHECK(!h.top->isFullScreen());
  // The caption must be back along with the rectangle, or the window would return to its place
  // without a title bar.
  CHECK(GetWindowLongPtrW(h.host, GWL_STYLE) & WS_CAPTION);
  CHECK_RECT(h.rect(), normal.left, normal.top, normal.right, normal.bottom);
}

void hostWindowIsDestroyedWithTheView() {
  Hosted h;
  CHECK(h.top != nullptr);
  if (!h.top) return;
  // Destroying the host takes its child view with it, and the object must notice and report a zero
  // handle from then on.
  h.top->destroy();
  CHECK(!IsWindow(h.host));
  CHECK(!IsWindow(h.view));
  CHECK(h.top->handle() == 0);
  h.top->destroy();  // twice, as two quits may ask
}

struct Case {
  const char* name;
  void (*run)();
};

// The cases run in this order in one process, and many look windows up by class and title, so each
// has to leave none of its own behind or a later lookup would find it.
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
    {"window manager drives the host window, not the view", windowManagerDrivesTheHostWindowNotTheView},
    {"host window: size, minimum size and centring", hostWindowSizeMinimumAndCentring},
    {"host window: close is intercepted while asked", hostWindowCloseIsInterceptedWhileAsked},
    {"host window: show, hide, minimise, maximise", hostWindowShowHideMinimiseMaximise},
    {"host window: full screen and back", hostWindowFullScreenAndBack},
    {"host window: destroyed with the view", hostWindowIsDestroyedWithTheView},
};

}  // namespace

// Serves as test runner and as the other instance. DPI awareness is set before that choice and
// before any window is made, so both processes work in the same coordinates.
int wmain(int argc, wchar_t** argv) {
  // Physical pixels throughout, as the application sees them.
  if (auto aware = user32<SetAwarenessFn>("SetProcessDpiAwarenessContext")) aware(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
  if (argc == 5 && std::wcscmp(argv[1], L"--other-instance") == 0) return runOtherInstance(argv[2], argv[3], argv[4]);

  int passed = 0;
  int failed = 0;
  for (const Case& c : kCases) {
    const int before = g_failures;
    c.run();
    // Clears messages the case left in the queue, so they are not handled in the middle of the
    // next one.
    pump();
    const bool ok = g_failures == before;
    std::printf("%s: %s\n", ok ? "PASS" : "FAIL", c.name);
    (ok ? passed : failed)++;
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
  return failed == 0 ? 0 : 1;
}
