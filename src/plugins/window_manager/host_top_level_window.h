#pragma once

// The host program's top-level window, for when the engine's view is only a
// child inside it (the Windows host): that window, not the view, carries the
// title, the frame, the close button and the size. Plain C++ over user32, in
// physical pixels, so it builds and is tested without Qt.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "plugin_export.h"
#include "zelvo/platform/physical_rect.h"

namespace zelvo::window_manager {

using PhysicalRect = platform::PhysicalRect;

class HostTopLevelWindow {
 public:
  virtual ~HostTopLevelWindow() = default;

  // 0 once the window has been destroyed; every call is then a no-op.
  virtual std::uintptr_t handle() const = 0;
  // Physical pixels per logical one on the window's monitor (DPI / 96).
  virtual double scale() const = 0;

  virtual void setTitle(const std::u16string& title) = 0;
  // The outer size, frame included.
  virtual void setSize(int width, int height) = 0;
  // The smallest outer size the user can drag it to.
  virtual void setMinimumSize(int width, int height) = 0;
  // On the work area of the monitor it is on.
  virtual void center() = 0;
  // The outer rectangle it has when neither maximised nor minimised.
  virtual PhysicalRect normalBounds() const = 0;
  virtual void setBounds(const PhysicalRect& rect) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  virtual void focus() = 0;
  virtual void restore() = 0;
  virtual bool isMinimized() const = 0;
  virtual bool isVisible() const = 0;
  virtual bool isMaximized() const = 0;
  virtual void unmaximize() = 0;
  virtual bool isFullScreen() const = 0;
  virtual void setFullScreen(bool fullScreen) = 0;
  // While set, the close button only calls onCloseRequested.
  virtual void setPreventClose(bool prevent) = 0;
  virtual void destroy() = 0;

  std::function<void()> onCloseRequested;
  std::function<void()> onResized;
  std::function<void()> onMoved;
};

// The top-level window that holds the view `view` (an HWND), when that is
// another window than the view itself; null when the view is top-level, is
// not a window, or there is no Win32.
std::unique_ptr<HostTopLevelWindow> hostTopLevelWindow(std::uintptr_t view);

// Lets a test put a host window of its own around the view where there is no
// Win32; null goes back to the system's.
using HostTopLevelWindowFactory = std::unique_ptr<HostTopLevelWindow> (*)(std::uintptr_t view);
ZELVO_PLUGIN_EXPORT void overrideHostTopLevelWindow(HostTopLevelWindowFactory factory);

}  // namespace zelvo::window_manager
