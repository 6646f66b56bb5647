/*
 * Creates a top-level Win32 window scaled for DPI and routes its messages to the C++ object that
 * owns it. CreateNativeWindow registers the shared class if needed and passes the object's pointer
 * through CreateWindowExW; WindowProcedure stores it on WM_NCCREATE and sends later messages to
 * the virtual HandleWindowMessage. Subclasses hook in through OnCreated and OnDestroyed. Teardown
 * can start from DestroyNativeWindow or from WM_DESTROY, and each leads into the other, so the
 * code has to allow for nesting.
 */
#include "win32_window.h"

#include <dwmapi.h>

#include "resource.h"
#include "window_class_name.h"
#include "zelvo/engine/view_controller.h"

namespace {

// Not in every SDK's dwmapi.h (Windows 10 20H1 and later).
constexpr DWORD kDwmUseImmersiveDarkMode = 20;

constexpr wchar_t kPersonalizeRegKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kAppsUseLightThemeValue[] = L"AppsUseLightTheme";

// Live Win32Window objects; the class is unregistered once none is left.
int active_window_count = 0;

using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);

// Truncates toward zero: 10 at 1.25 gives 12.
int Scale(int source, double scale) { return static_cast<int>(source * scale); }

// Title-bar scaling for per-monitor DPI; absent before Windows 10 1607.
void EnableFullDpiSupportIfAvailable(HWND window) {
  HMODULE user32 = ::LoadLibraryA("User32.dll");
  if (user32 == nullptr) return;
  // Looked up at run time, so the program still loads where user32 lacks the function.
  FARPROC proc = ::GetProcAddress(user32, "EnableNonClientDpiScaling");
  if (proc != nullptr) {
    auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(reinterpret_cast<void (*)()>(proc));
    enable(window);
  }
  ::FreeLibrary(user32);
}

// The title bar follows the user's app theme, dark or light.
void ApplySystemTheme(HWND window) {
  DWORD light_mode = 0;
  DWORD light_mode_size = sizeof(light_mode);
  const LSTATUS result = ::RegGetValueW(HKEY_CURRENT_USER, kPersonalizeRegKey, kAppsUseLightThemeValue,
                                        RRF_RT_REG_DWORD, nullptr, &light_mode, &light_mode_size);
  // Without a readable value the title bar keeps its current look. Otherwise 0 means dark and
  // turns the attribute on, and a nonzero value turns it off.
  if (result != ERROR_SUCCESS) return;
  const BOOL enable_dark_mode = light_mode == 0;
  ::DwmSetWindowAttribute(window, kDwmUseImmersiveDarkMode, &enable_dark_mode, sizeof(enable_dark_mode));
}

}  // namespace

// The instance is not deleted at exit, so a window object destroyed late can still reach it.
WindowClassRegistry* WindowClassRegistry::GetInstance() {
  static WindowClassRegistry* instance = new WindowClassRegistry();
  return instance;
}

const wchar_t* WindowClassRegistry::GetWindowClass() {
  if (!_classRegistered) {
    WNDCLASSW window_class{};
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = Win32Window::WindowProcedure;
    window_class.cbClsExtra = 0;
    window_class.cbWndExtra = 0;
    window_class.hInstance = ::GetModuleHandleW(nullptr);
    window_class.hIcon = ::LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(IDI_APP_ICON));
    window_class.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // With no brush Windows does not erase the client area, which the child view covers.
    window_class.hbrBackground = nullptr;
    window_class.lpszMenuName = nullptr;
    window_class.lpszClassName = kMainWindowClassName;
    ::RegisterClassW(&window_class);
    _classRegistered = true;
  }
  return kMainWindowClassName;
}

void WindowClassRegistry::UnregisterWindowClass() {
  ::UnregisterClassW(kMainWindowClassName, nullptr);
  _classRegistered = false;
}

Win32Window::Win32Window() { ++active_window_count; }

Win32Window::~Win32Window() {
  // Counted down first, so that DestroyNativeWindow sees zero for the last object and unregisters
  // the class. Virtual calls from here no longer reach a subclass, which must therefore release
  // its own resources in its own destructor.
  --active_window_count;
  DestroyNativeWindow();
}

bool Win32Window::CreateNativeWindow(const std::wstring& title, const Point& origin, const Size& size) {
  DestroyNativeWindow();

  const wchar_t* window_class = WindowClassRegistry::GetInstance()->GetWindowClass();

  const POINT target_point{static_cast<LONG>(origin.x), static_cast<LONG>(origin.y)};
  HMONITOR monitor = ::MonitorFromPoint(target_point, MONITOR_DEFAULTTONEAREST);
  const int dpi = zelvo::engine::dpiForMonitor(monitor);
  // At 144 DPI the factor is 1.5: origin 10 becomes 15 and width 1280 becomes 1920.
  const double scale_factor = dpi / 96.0;

  HWND window = ::CreateWindowExW(0, window_class, title.c_str(), WS_OVERLAPPEDWINDOW,
                                  Scale(origin.x, scale_factor), Scale(origin.y, scale_factor),
                                  Scale(size.width, scale_factor), Scale(size.height, scale_factor), nullptr,
                                  nullptr, ::GetModuleHandleW(nullptr), this);
  if (window == nullptr) return false;

  ApplySystemTheme(window);
  // When this returns false the native window still exists; it goes when the object is destroyed
  // or creates another window.
  return OnCreated();
}

// OnDestroyed runs before DestroyWindow, while the handle is still valid on this path.
// DestroyWindow then sends WM_DESTROY, which re-enters here with the handle cleared, so
// OnDestroyed can run twice; it also runs before a first creation. Overrides must accept repeated
// calls.
void Win32Window::DestroyNativeWindow() {
  OnDestroyed();
  if (_windowHandle != nullptr) {
    ::DestroyWindow(_windowHandle);
    _windowHandle = nullptr;
  }
  // The child went with its parent; never aim at a stale handle.
  _childContent = nullptr;
  if (active_window_count == 0) WindowClassRegistry::GetInstance()->UnregisterWindowClass();
}

void Win32Window::SetQuitWhenClosed(bool quit_when_closed) { _quitWhenClosed = quit_when_closed; }

void Win32Window::AttachChildView(HWND content) {
  _childContent = content;
  // A view made as a top-level window (the engine's own) becomes a plain
  // child: no caption or frame of its own inside ours.
  const LONG_PTR style = ::GetWindowLongPtrW(content, GWL_STYLE);
  // SetParent does not adjust WS_CHILD or WS_POPUP, so the style is changed before it;
  // SWP_FRAMECHANGED afterwards makes the new frame styles take effect.
  const LONG_PTR own = WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  if ((style & own) || !(style & WS_CHILD)) {
    ::SetWindowLongPtrW(content, GWL_STYLE, (style & ~own) | WS_CHILD);
    ::SetWindowLongPtrW(content, GWL_EXSTYLE,
                        ::GetWindowLongPtrW(content, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE));
  }
  ::SetParent(content, _windowHandle);
  ::SetWindowPos(content, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  const RECT frame = ClientArea();
  ::MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, true);
  ::SetFocus(_childContent);
}

RECT Win32Window::ClientArea() {
  RECT frame{};
  ::GetClientRect(_windowHandle, &frame);
  return frame;
}

bool Win32Window::ShowNormal() { return ::ShowWindow(_windowHandle, SW_SHOWNORMAL); }

bool Win32Window::OnCreated() { return true; }

void Win32Window::OnDestroyed() {}

LRESULT CALLBACK Win32Window::WindowProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  if (message == WM_NCCREATE) {
    // The handle is stored here, before CreateWindowExW returns, so messages sent during the rest
    // of creation already find it. WM_NCCREATE then goes on to DefWindowProcW, whose result lets
    // creation continue.
    auto* create_struct = reinterpret_cast<CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create_struct->lpCreateParams));
    EnableFullDpiSupportIfAvailable(window);
    auto* that = static_cast<Win32Window*>(create_struct->lpCreateParams);
    that->_windowHandle = window;
  } else if (auto* that = reinterpret_cast<Win32Window*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) {
    return that->HandleWindowMessage(window, message, wparam, lparam);
  }
  // Messages before WM_NCCREATE (WM_GETMINMAXINFO) have no object yet.
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  switch (message) {
    case WM_DESTROY:
      // Cleared first so that the nested DestroyNativeWindow does not destroy the same window
      // again.
      _windowHandle = nullptr;
      DestroyNativeWindow();
      if (_quitWhenClosed) ::PostQuitMessage(0);
      return 0;

    case WM_SIZE: {
      const RECT frame = ClientArea();
      // Sizes can arrive before a child is attached.
      if (_childContent != nullptr) {
        ::MoveWindow(_childContent, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                     TRUE);
      }
      return 0;
    }

    case WM_ACTIVATE:
      if (_childContent != nullptr) ::SetFocus(_childContent);
      return 0;

    case WM_DPICHANGED: {
      // Windows proposes a rectangle for the new DPI; when taking it changes the size, the WM_SIZE
      // that follows refits the child.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }

    case WM_DWMCOLORIZATIONCOLORCHANGED:
      ApplySystemTheme(_windowHandle);
      return 0;
  }
  // The message's own window: after WM_DESTROY our handle is already null,
  // and WM_NCDESTROY must still reach the default handling.
  return ::DefWindowProcW(window, message, wparam, lparam);
}
