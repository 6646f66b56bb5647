#include "host_window.h"

#include <cstdint>

#include "plugin_registrant.h"

HostWindow::HostWindow(const zelvo::engine::ProjectDescription& project) : _project(project) {}

HostWindow::~HostWindow() { _viewController.reset(); }

bool HostWindow::OnCreated() {
  if (!Win32Window::OnCreated()) return false;

  const RECT frame = ClientArea();
  // The view starts at the client size in physical pixels; WM_SIZE keeps it there.
  _viewController = std::make_unique<zelvo::engine::ViewController>(frame.right - frame.left,
                                                                    frame.bottom - frame.top, _project);
  if (!_viewController->engine() || !_viewController->view()) return false;

  zelvo::engine::Engine* engine = _viewController->engine();
  RegisterAllPlugins(engine);
  AttachChildView(static_cast<HWND>(_viewController->view()->nativeWindow()));

  // Hidden until there is something to show, whatever the start-up show command.
  engine->setNextFrameCallback([this] { ShowNormal(); });

  // The callback needs a frame; ask for one now.
  _viewController->view()->forceRedraw();

  // The application starts once the message loop runs, with the plug-ins
  // registered and its view inside this window.
  _viewController->scheduleAppStart();
  return true;
}

void HostWindow::OnDestroyed() {
  _viewController.reset();
  Win32Window::OnDestroyed();
}

LRESULT HostWindow::HandleWindowMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
  // The engine and the plug-ins see every message of the top-level window first.
  if (_viewController) {
    std::intptr_t result = 0;
    if (_viewController->handleTopLevelWindowMessage(window, message, wparam, lparam, &result)) {
      return static_cast<LRESULT>(result);
    }
  }

  if (message == WM_FONTCHANGE && _viewController && _viewController->engine()) {
    _viewController->engine()->reloadSystemFonts();
  }

  return Win32Window::HandleWindowMessage(window, message, wparam, lparam);
}
