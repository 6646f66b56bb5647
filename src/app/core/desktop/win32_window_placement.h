#pragma once

// The Win32 side of placing the main window: finding it, reading its
// rectangle, asking about monitors and work areas, and moving it. Plain C++
// over user32, in physical screen pixels. Only built for Windows.
#ifdef _WIN32

#include <cstdint>
#include <optional>
#include <vector>

#include "core/desktop/window_geometry.h"

namespace zelvo::desktop::win32 {

// Shared with the host, which registers its main window class under it.
inline constexpr wchar_t kMainWindowClassName[] = L"ZELVO_WIN32_WINDOW";
inline constexpr wchar_t kWindowTitle[] = L"Zelvo";

inline constexpr unsigned kMoveOnly = 0x15;     // SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE
inline constexpr unsigned kMoveAndSize = 0x14;  // SWP_NOZORDER | SWP_NOACTIVATE

// FindWindowW by the main class and the title "Zelvo": of the windows it
// matches, the top-level window that holds the engine's view (without a
// handle from the engine, one of this process), titled exactly "Zelvo". Never
// another instance's window. 0 when there is none.
std::uintptr_t findMainWindow(std::uintptr_t engineHandle);

// GetWindowRect: the outer rectangle, frame included.
std::optional<PxRect> windowRect(std::uintptr_t window);

// The rectangle the window has when neither maximised nor minimised, in
// screen coordinates.
std::optional<PxRect> normalWindowRect(std::uintptr_t window);

// MonitorFromRect with MONITOR_DEFAULTTONULL: true when the rectangle overlaps a monitor.
bool overlapsMonitor(const PxRect& rect);

// SystemParametersInfoW(SPI_GETWORKAREA): the primary monitor's work area.
std::optional<PxRect> primaryWorkArea();

// Every monitor's work area.
std::vector<PxRect> workAreas();

// SetWindowPos with insert-after 0; its result is not looked at.
void setWindowPos(std::uintptr_t window, int x, int y, int width, int height, unsigned flags);

}  // namespace zelvo::desktop::win32

#endif  // _WIN32
