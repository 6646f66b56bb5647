#pragma once

#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

#include "core/desktop/window_geometry.h"

namespace zelvo::platform { class WindowManager; }

namespace zelvo::desktop {

// What the desktop window service asks of the system to place the main
// window, in physical screen pixels: Win32 calls on Windows, Qt's own window
// and screens elsewhere.
class WindowPlacement {
 public:
  virtual ~WindowPlacement() = default;

  // The main window's handle; 0 when it cannot be found.
  virtual quintptr findWindow() = 0;
  // The outer rectangle, frame included.
  virtual std::optional<PxRect> windowRect(quintptr window) = 0;
  // The outer rectangle the window has when not maximised.
  virtual std::optional<PxRect> normalWindowRect(quintptr window) = 0;
  // Whether the rectangle overlaps at least one monitor, even in part.
  virtual bool overlapsMonitor(const PxRect& rect) = 0;
  virtual std::optional<PxRect> primaryWorkArea() = 0;
  virtual std::vector<PxRect> workAreas() = 0;
  // Moves the window (its outer rectangle) and, unless moveOnly, sizes it.
  virtual void setWindowPos(quintptr window, const PxRect& rect, bool moveOnly) = 0;
};

// The placement of this platform for the window that the window manager drives.
std::shared_ptr<WindowPlacement> systemWindowPlacement(std::shared_ptr<platform::WindowManager> window);

}  // namespace zelvo::desktop
