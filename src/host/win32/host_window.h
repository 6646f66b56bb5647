#pragma once

#include <memory>

#include "win32_window.h"
#include "zelvo/engine/project.h"
#include "zelvo/engine/view_controller.h"

// The main window: hosts the engine's view in the child slot, registers the
// native plug-ins with the engine, and shows itself on the first frame.
class HostWindow : public Win32Window {
 public:
  explicit HostWindow(const zelvo::engine::ProjectDescription& project);
  ~HostWindow() override;

 protected:
  LRESULT HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
  bool OnCreated() override;
  void OnDestroyed() override;

 private:
  zelvo::engine::ProjectDescription _project;
  std::unique_ptr<zelvo::engine::ViewController> _viewController;
};
