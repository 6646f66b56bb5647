#include "core/desktop/window_placement.h"

#include "core/desktop/qt_window_placement.h"
#include "zelvo/platform/window_manager.h"

#ifdef _WIN32
#include "core/desktop/win32_window_placement.h"
#endif

namespace zelvo::desktop {

#ifdef _WIN32
namespace {

class Win32WindowPlacement final : public WindowPlacement {
 public:
  explicit Win32WindowPlacement(std::shared_ptr<platform::WindowManager> window) : _manager(std::move(window)) {}

  quintptr findWindow() override { return win32::findMainWindow(_manager ? _manager->nativeHandle() : 0); }
  std::optional<PxRect> windowRect(quintptr window) override { return win32::windowRect(window); }
  std::optional<PxRect> normalWindowRect(quintptr window) override { return win32::normalWindowRect(window); }
  bool overlapsMonitor(const PxRect& rect) override { return win32::overlapsMonitor(rect); }
  std::optional<PxRect> primaryWorkArea() override { return win32::primaryWorkArea(); }
  std::vector<PxRect> workAreas() override { return win32::workAreas(); }
  void setWindowPos(quintptr window, const PxRect& r, bool moveOnly) override {
    win32::setWindowPos(window, r.left, r.top, r.width(), r.height(), moveOnly ? win32::kMoveOnly : win32::kMoveAndSize);
  }

 private:
  std::shared_ptr<platform::WindowManager> _manager;
};

}  // namespace
#endif

std::shared_ptr<WindowPlacement> systemWindowPlacement(std::shared_ptr<platform::WindowManager> window) {
#ifdef _WIN32
  return std::make_shared<Win32WindowPlacement>(std::move(window));
#else
  return std::make_shared<QtWindowPlacement>(std::move(window));
#endif
}

}  // namespace zelvo::desktop
