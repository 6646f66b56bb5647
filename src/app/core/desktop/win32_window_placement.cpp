#include "core/desktop/win32_window_placement.h"

#ifdef _WIN32

#include <windows.h>

#include <cwchar>

namespace zelvo::desktop::win32 {

namespace {

PxRect fromRect(const RECT& r) { return {int(r.left), int(r.top), int(r.right), int(r.bottom)}; }

// FindWindowW compares names without regard to case, so a second instance's
// host window (titled "zelvo", and never renamed, as that instance ends
// first) would match too: only the exact title counts.
bool titledExactly(HWND window) {
  wchar_t title[16] = {};
  const int n = ::GetWindowTextW(window, title, int(sizeof(title) / sizeof(title[0])));
  return n == int(std::wcslen(kWindowTitle)) && std::wcscmp(title, kWindowTitle) == 0;
}

bool ofThisProcess(HWND window) {
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  return process == ::GetCurrentProcessId();
}

BOOL CALLBACK collectWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM out) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (::GetMonitorInfoW(monitor, &info)) reinterpret_cast<std::vector<PxRect>*>(out)->push_back(fromRect(info.rcWork));
  return TRUE;
}

}  // namespace

std::uintptr_t findMainWindow(std::uintptr_t engineHandle) {
  // The engine's view sits inside the host's window: that top-level window is ours.
  HWND root = nullptr;
  if (engineHandle != 0 && ::IsWindow(reinterpret_cast<HWND>(engineHandle)))
    root = ::GetAncestor(reinterpret_cast<HWND>(engineHandle), GA_ROOT);
  for (HWND w = ::FindWindowW(kMainWindowClassName, kWindowTitle); w;
       w = ::FindWindowExW(nullptr, w, kMainWindowClassName, kWindowTitle)) {
    if ((root ? w == root : ofThisProcess(w)) && titledExactly(w)) return reinterpret_cast<std::uintptr_t>(w);
  }
  return 0;
}

std::optional<PxRect> windowRect(std::uintptr_t window) {
  RECT r{};
  if (window == 0 || ::GetWindowRect(reinterpret_cast<HWND>(window), &r) == 0) return std::nullopt;
  return fromRect(r);
}

std::optional<PxRect> normalWindowRect(std::uintptr_t window) {
  HWND hwnd = reinterpret_cast<HWND>(window);
  if (window == 0) return std::nullopt;
  if (!::IsZoomed(hwnd) && !::IsIconic(hwnd)) return windowRect(window);
  WINDOWPLACEMENT placement{};
  placement.length = sizeof(placement);
  if (!::GetWindowPlacement(hwnd, &placement)) return std::nullopt;
  PxRect r = fromRect(placement.rcNormalPosition);
  // The normal position is in workspace coordinates, which start at the work
  // area of the window's monitor rather than at the monitor.
  if (!(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (::GetMonitorInfoW(::MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info)) {
      const int dx = info.rcWork.left - info.rcMonitor.left;
      const int dy = info.rcWork.top - info.rcMonitor.top;
      r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    }
  }
  return r;
}

bool overlapsMonitor(const PxRect& rect) {
  const RECT r{rect.left, rect.top, rect.right, rect.bottom};
  return ::MonitorFromRect(&r, MONITOR_DEFAULTTONULL) != nullptr;
}

std::optional<PxRect> primaryWorkArea() {
  RECT r{};
  if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) return std::nullopt;
  return fromRect(r);
}

std::vector<PxRect> workAreas() {
  std::vector<PxRect> out;
  ::EnumDisplayMonitors(nullptr, nullptr, collectWorkArea, reinterpret_cast<LPARAM>(&out));
  return out;
}

void setWindowPos(std::uintptr_t window, int x, int y, int width, int height, unsigned flags) {
  ::SetWindowPos(reinterpret_cast<HWND>(window), nullptr, x, y, width, height, flags);
}

}  // namespace zelvo::desktop::win32

#endif  // _WIN32
