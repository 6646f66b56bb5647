#pragma once

#include <memory>

#include "core/desktop/window_placement.h"

class QScreen;
class QWindow;

namespace zelvo::desktop {

// The placement where there is no Win32: the engine's QWindow and the screens
// that Qt reports, turned into physical pixels.
class QtWindowPlacement final : public WindowPlacement {
 public:
  explicit QtWindowPlacement(std::shared_ptr<platform::WindowManager> window);

  quintptr findWindow() override;
  std::optional<PxRect> windowRect(quintptr window) override;
  std::optional<PxRect> normalWindowRect(quintptr window) override;
  bool overlapsMonitor(const PxRect& rect) override;
  std::optional<PxRect> primaryWorkArea() override;
  std::vector<PxRect> workAreas() override;
  void setWindowPos(quintptr window, const PxRect& rect, bool moveOnly) override;

 private:
  QWindow* windowFor(quintptr handle) const;

  std::shared_ptr<platform::WindowManager> _manager;
};

}  // namespace zelvo::desktop
