#include "core/desktop/desktop_window_service.h"

#include "zelvo/engine/engine.h"
#include "zelvo/platform/single_instance.h"
#include "zelvo/platform/window_manager.h"

namespace zelvo {

DesktopWindowService::DesktopWindowService(zelvo::engine::Engine* engine, QObject* parent)
    : QObject(parent), _engine(engine) {}

bool DesktopWindowService::init(const QStringList& arguments) {
  _instance = _engine->services().find<platform::SingleInstance>();
  if (_instance) {
    if (!_instance->claim(QString::fromLatin1(kInstanceName), arguments)) return false;
    // The running instance ignores what a second one hands over and comes forward.
    connect(_instance.get(), &platform::SingleInstance::secondInstanceStarted, this, [this] { bringToFront(); });
  }
  _window = _engine->services().find<platform::WindowManager>();
  if (_window) {
    _window->setTitle(QString::fromLatin1(kWindowTitle));
    _window->setSize(QSize(1100, 760));
    _window->setMinimumSize(QSize(480, 480));
    _window->center();
    _window->show();
    _window->focus();
  }
  return true;
}

void DesktopWindowService::bringToFront() {
  if (!_window) return;
  if (_window->isMinimized()) _window->restore();
  if (!_window->isVisible()) _window->show();
  _window->focus();
}

}  // namespace zelvo
