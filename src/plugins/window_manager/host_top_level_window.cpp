/*
 * Controls the top-level window that hosts a given view, by subclassing it on Windows. The factory
 * walks from the view up to its root window, and the object then puts its own window procedure in
 * front of the host's, finding itself again through a window property. Messages run through
 * onMessage, which forwards them to the previous procedure and reports moves, resizes and
 * held-back closes through callbacks. Once the window is gone or the object detaches, _root is
 * null and the methods do nothing or return defaults. Elsewhere the system factory returns null,
 * and an override factory can replace it on any platform.
 */
#include "window_manager/host_top_level_window.h"

#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cmath>

namespace zelvo::window_manager {

namespace {

// The window property that leads the static procedure back to its object.
constexpr wchar_t kSelfProperty[] = L"ZelvoHostTopLevelWindow";

PhysicalRect fromRect(const RECT& r) { return {int(r.left), int(r.top), int(r.right), int(r.bottom)}; }

// Looks a function up at run time, so the program has no link-time dependency on it. Null when
// user32 doesn't export it, and the caller has to test for that.
template <class Fn>
Fn user32Function(const char* name) {
  HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(user32, name))) : nullptr;
}

class Win32HostTopLevelWindow final : public HostTopLevelWindow {
 public:
  // The property is set before the procedure is swapped: a message arriving in between would
  // otherwise find no object and go to DefWindowProcW instead of the host.
  explicit Win32HostTopLevelWindow(HWND root) : _root(root) {
    // Ahead of the host's own procedure, which still sees every message we pass on.
    ::SetPropW(_root, kSelfProperty, this);
    _previous = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(_root, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Win32HostTopLevelWindow::procedure)));
  }

  ~Win32HostTopLevelWindow() override { detach(); }

  std::uintptr_t handle() const override { return reinterpret_cast<std::uintptr_t>(_root); }

  // 96 DPI is a scale of 1.0, so 144 gives 1.5. The window's own DPI comes first, then the
  // system's, and 1.0 when neither can be had.
  double scale() const override {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    using GetDpiForSystemFn = UINT(WINAPI*)();
    static const auto forWindow = user32Function<GetDpiForWindowFn>("GetDpiForWindow");
    static const auto forSystem = user32Function<GetDpiForSystemFn>("GetDpiForSystem");
    UINT dpi = 0;
    if (_root && forWindow) dpi = forWindow(_root);
    if (dpi == 0 && forSystem) dpi = forSystem();
    return dpi > 0 ? dpi / 96.0 : 1.0;
  }

  void setTitle(const std::u16string& title) override {
    if (_root) ::SetWindowTextW(_root, reinterpret_cast<const wchar_t*>(title.c_str()));
  }

  // The size is that of the whole window, frame included, in physical pixels.
  void setSize(int width, int height) override {
    if (_root) ::SetWindowPos(_root, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void setMinimumSize(int width, int height) override {
    _minWidth = std::max(0, width);
    _minHeight = std::max(0, height);
    // Remembered with the minimum so that WM_GETMINMAXINFO can convert it for a monitor of another
    // DPI.
    _minScale = scale();
    // In these states the window rectangle isn't the normal size, so there is nothing to grow. The
    // stored minimum still applies to later size changes.
    if (!_root || ::IsIconic(_root) || ::IsZoomed(_root) || _fullScreen) return;
    // Grown at once when it is smaller already, not only at the next drag.
    RECT r{};
    if (!::GetWindowRect(_root, &r)) return;
    const int w = std::max<int>(r.right - r.left, _minWidth);
    const int h = std::max<int>(r.bottom - r.top, _minHeight);
    if (w != r.right - r.left || h != r.bottom - r.top) setSize(w, h);
  }

  void center() override {
    if (!_root) return;
    RECT r{};
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!::GetWindowRect(_root, &r) ||
        !::GetMonitorInfoW(::MonitorFromWindow(_root, MONITOR_DEFAULTTONEAREST), &info))
      return;
    const RECT& work = info.rcWork;
    // Centred in the work area, which leaves out the taskbar: 800 pixels wide in a work area from
    // 0 to 1920 gives x = (1920 - 800) / 2 = 560. A window larger than the area sticks out evenly
    // on both sides.
    const int x = work.left + ((work.right - work.left) - (r.right - r.left)) / 2;
    const int y = work.top + ((work.bottom - work.top) - (r.bottom - r.top)) / 2;
    ::SetWindowPos(_root, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }

  // The bounds the window has, or would return to, when neither minimised, maximised nor full
  // screen. An empty rectangle means there is no window or its placement can't be read.
  PhysicalRect normalBounds() const override {
    if (!_root) return {};
    RECT r{};
    if (!::IsZoomed(_root) && !::IsIconic(_root) && !_fullScreen) {
      ::GetWindowRect(_root, &r);
      return fromRect(r);
    }
    if (_fullScreen) return fromRect(_savedPlacement.rcNormalPosition);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (!::GetWindowPlacement(_root, &placement)) return {};
    PhysicalRect out = fromRect(placement.rcNormalPosition);
    // Workspace coordinates: they start at the work area, not at the monitor.
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    // Tool windows are the exception: their placement is already in screen coordinates.
    if (!(::GetWindowLongPtrW(_root, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) &&
        ::GetMonitorInfoW(::MonitorFromWindow(_root, MONITOR_DEFAULTTONEAREST), &info)) {
      const int dx = info.rcWork.left - info.rcMonitor.left;
      // With a 48 pixel taskbar at the top of the monitor dy is 48, so a stored top of 100 is
      // really 148 on the screen.
      const int dy = info.rcWork.top - info.rcMonitor.top;
      out = {out.left + dx, out.top + dy, out.right + dx, out.bottom + dy};
    }
    return out;
  }

  void setBounds(const PhysicalRect& rect) override {
    if (_root)
      ::SetWindowPos(_root, nullptr, rect.left, rect.top, rect.width(), rect.height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }

  void show() override {
    if (!_root) return;
    // SW_SHOW alone would leave a minimised window minimised. Restoring also makes it visible, so
    // the next line then has nothing to do.
    if (::IsIconic(_root)) ::ShowWindow(_root, SW_RESTORE);
    if (!::IsWindowVisible(_root)) ::ShowWindow(_root, SW_SHOW);
  }

  void hide() override {
    if (_root) ::ShowWindow(_root, SW_HIDE);
  }

  void focus() override {
    if (!_root) return;
    ::BringWindowToTop(_root);
    ::SetForegroundWindow(_root);
  }

  void restore() override {
    // Back to what it was before minimising, maximised or not.
    if (_root && ::IsIconic(_root)) ::ShowWindow(_root, SW_RESTORE);
  }

  bool isMinimized() const override { return _root && ::IsIconic(_root); }
  bool isVisible() const override { return _root && ::IsWindowVisible(_root); }
  bool isMaximized() const override { return _root && ::IsZoomed(_root); }

  void unmaximize() override {
    if (_root && ::IsZoomed(_root)) ::ShowWindow(_root, SW_RESTORE);
  }

  bool isFullScreen() const override { return _root && _fullScreen; }

  void setFullScreen(bool fullScreen) override {
    // A repeated request must stop here: entering twice would overwrite the saved placement and
    // style with those of full screen, and the way back would be lost.
    if (!_root || fullScreen == _fullScreen) return;
    if (fullScreen) {
      MONITORINFO info{};
      info.cbSize = sizeof(info);
      _savedPlacement.length = sizeof(_savedPlacement);
      // Both queries come before the first change, so a failure leaves the window as it was and
      // _fullScreen false.
      if (!::GetWindowPlacement(_root, &_savedPlacement) ||
          !::GetMonitorInfoW(::MonitorFromWindow(_root, MONITOR_DEFAULTTONEAREST), &info))
        return;
      _savedStyle = ::GetWindowLongPtrW(_root, GWL_STYLE);
      // Set before the window changes, because the calls below can send WM_SIZE and WM_MOVE at
      // once, and callbacks that ask isFullScreen() should get the new state.
      _fullScreen = true;
      ::SetWindowLongPtrW(_root, GWL_STYLE, _savedStyle & ~LONG_PTR(WS_OVERLAPPEDWINDOW));
      const RECT& m = info.rcMonitor;
      ::SetWindowPos(_root, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                     SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
      return;
    }
    // Cleared first for the same reason: the callbacks run during the calls below.
    _fullScreen = false;
    ::SetWindowLongPtrW(_root, GWL_STYLE, _savedStyle);
    WINDOWPLACEMENT placement = _savedPlacement;
    // Leaving full screen does not show a hidden window.
    if (!::IsWindowVisible(_root)) placement.showCmd = SW_HIDE;
    ::SetWindowPlacement(_root, &placement);
    ::SetWindowPos(_root, nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
  }

  void setPreventClose(bool prevent) override { _preventClose = prevent; }

  // DestroyWindow sends no WM_CLOSE, so setPreventClose doesn't hold it back. WM_NCDESTROY arrives
  // during the call and clears _root.
  void destroy() override {
    if (_root) ::DestroyWindow(_root);
  }

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = static_cast<Win32HostTopLevelWindow*>(::GetPropW(window, kSelfProperty));
    // The property is gone once the object has detached.
    if (!self) return ::DefWindowProcW(window, message, wparam, lparam);
    return self->onMessage(window, message, wparam, lparam);
  }

  LRESULT onMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    const WNDPROC previous = _previous;
    switch (message) {
      case WM_CLOSE:
        // The host never sees a close that is held back, whether or not a callback is set.
        if (_preventClose) {
          if (onCloseRequested) onCloseRequested();
          return 0;
        }
        break;
      // The host fills in its limits first, then they are raised where needed but never lowered. A
      // minimum width of 400 set at scale 1.0 becomes 600 on a monitor at 1.5. With no minimum set
      // both values are 0 and the host's stand.
      case WM_GETMINMAXINFO: {
        const LRESULT result = ::CallWindowProcW(previous, window, message, wparam, lparam);
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        // Given at one DPI; on a monitor of another the same logical size.
        const double factor = _minScale > 0 ? scale() / _minScale : 1.0;
        info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, LONG(std::lround(_minWidth * factor)));
        info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, LONG(std::lround(_minHeight * factor)));
        return result;
      }
      case WM_SIZE: {
        // The host fits its view into the new client area first.
        const LRESULT result = ::CallWindowProcW(previous, window, message, wparam, lparam);
        // The callback comes after the host's layout, so it finds the view at its new size.
        if (onResized) onResized();
        return result;
      }
      case WM_MOVE: {
        const LRESULT result = ::CallWindowProcW(previous, window, message, wparam, lparam);
        if (onMoved) onMoved();
        return result;
      }
      // The last message a window gets. Detaching here lets the object outlive its window, and the
      // host's procedure still receives the message through the local copy.
      case WM_NCDESTROY:
        detach();
        return ::CallWindowProcW(previous, window, message, wparam, lparam);
      default:
        break;
    }
    return ::CallWindowProcW(previous, window, message, wparam, lparam);
  }

  // Runs from the destructor and from WM_NCDESTROY, whichever comes first; the second call finds
  // _root null and returns.
  void detach() {
    if (!_root) return;
    if (::IsWindow(_root)) {
      // Put back only while ours is the current procedure. If another one was installed over it,
      // writing _previous would cut that one out.
      if (::GetWindowLongPtrW(_root, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&Win32HostTopLevelWindow::procedure))
        ::SetWindowLongPtrW(_root, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(_previous));
      ::RemovePropW(_root, kSelfProperty);
    }
    _root = nullptr;
  }

  HWND _root = nullptr;
  WNDPROC _previous = nullptr;
  bool _preventClose = false;
  bool _fullScreen = false;
  int _minWidth = 0;
  int _minHeight = 0;
  // 0 until setMinimumSize is called, which WM_GETMINMAXINFO treats as a factor of 1.0.
  double _minScale = 0;
  // This and the placement below are meaningful only while _fullScreen is true.
  LONG_PTR _savedStyle = 0;
  WINDOWPLACEMENT _savedPlacement{};
};

std::unique_ptr<HostTopLevelWindow> systemHostTopLevelWindow(std::uintptr_t view) {
  HWND child = reinterpret_cast<HWND>(view);
  if (view == 0 || !::IsWindow(child)) return nullptr;
  HWND root = ::GetAncestor(child, GA_ROOT);
  // A view that is its own root has no host window around it, so there is nothing to control.
  if (!root || root == child) return nullptr;
  return std::make_unique<Win32HostTopLevelWindow>(root);
}

}  // namespace
}  // namespace zelvo::window_manager

#else  // no Win32: the view is the top-level window itself

namespace zelvo::window_manager {
namespace {

std::unique_ptr<HostTopLevelWindow> systemHostTopLevelWindow(std::uintptr_t) { return nullptr; }

}  // namespace
}  // namespace zelvo::window_manager

#endif

namespace zelvo::window_manager {

namespace {
// Null selects the system's own factory.
HostTopLevelWindowFactory g_override = nullptr;
}  // namespace

// Affects windows requested from now on; passing null brings the system's factory back.
void overrideHostTopLevelWindow(HostTopLevelWindowFactory factory) { g_override = factory; }

// May return null, which callers must handle. An override's null is final: the system's factory
// isn't tried after it.
std::unique_ptr<HostTopLevelWindow> hostTopLevelWindow(std::uintptr_t view) {
  return g_override ? g_override(view) : systemHostTopLevelWindow(view);
}

}  // namespace zelvo::window_manager
