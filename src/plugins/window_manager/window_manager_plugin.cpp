#include "window_manager/window_manager_plugin.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QScreen>
#include <cmath>
#include <memory>

#include "window_manager/host_top_level_window.h"
#include "zelvo/engine/engine.h"
#include "zelvo/platform/window_manager.h"

namespace {

constexpr Qt::WindowStates kNotNormal = Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;

using zelvo::window_manager::HostTopLevelWindow;
using zelvo::window_manager::PhysicalRect;

int scaled(int value, double factor) { return int(std::lround(value * factor)); }

// Where the engine's view sits inside a host window (Windows), every call goes
// to that top-level window, in physical pixels; elsewhere the view's own
// QQuickWindow is the window.
class QtWindowManager final : public zelvo::platform::WindowManager {
 public:
  explicit QtWindowManager(QQuickWindow* window) : _window(window), _watched(window) {
    if (_window) {
      _window->installEventFilter(this);
      _normal = _window->geometry();
    }
    // Qt appends the application's display name to native titles; ours stays
    // exactly what setTitle was given.
    QObject::connect(qGuiApp, &QGuiApplication::applicationDisplayNameChanged, this, [this] { keepTitleExact(); });
  }

  void setTitle(const QString& title) override {
    if (!_window) return;
    _title = title;
    _window->setTitle(title);
    if (auto* h = host()) h->setTitle(title.toStdU16String());
    keepTitleExact();
  }
  void setSize(const QSize& size) override {
    if (auto* h = host()) {
      const double s = h->scale();
      h->setSize(scaled(size.width(), s), scaled(size.height(), s));
    } else if (_window) {
      _window->resize(size);
    }
  }
  void setMinimumSize(const QSize& size) override {
    if (auto* h = host()) {
      const double s = h->scale();
      h->setMinimumSize(scaled(size.width(), s), scaled(size.height(), s));
    } else if (_window) {
      _window->setMinimumSize(size);
    }
  }
  void center() override {
    if (auto* h = host()) return h->center();
    if (!_window) return;
    QScreen* screen = _window->screen() ? _window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // The frame, not just the content, is centred on the work area.
    QRect frame = _window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    _window->setFramePosition(frame.topLeft());
  }
  QRect bounds() const override {
    if (auto* h = host()) {
      const PhysicalRect r = h->normalBounds();
      const double s = h->scale();
      return QRect(scaled(r.left, 1 / s), scaled(r.top, 1 / s), scaled(r.width(), 1 / s), scaled(r.height(), 1 / s));
    }
    if (!_window) return {};
    return (_window->windowStates() & kNotNormal) ? _normal : _window->geometry();
  }
  void setBounds(const QRect& rect) override {
    if (auto* h = host()) {
      const double s = h->scale();
      const int left = scaled(rect.x(), s);
      const int top = scaled(rect.y(), s);
      return h->setBounds({left, top, left + scaled(rect.width(), s), top + scaled(rect.height(), s)});
    }
    if (_window) _window->setGeometry(rect);
  }
  void show() override {
    if (auto* h = host()) return h->show();
    if (!_window) return;
    if (_window->windowStates() & Qt::WindowMinimized) restore();
    if (!_window->isVisible()) _window->show();
  }
  void hide() override {
    if (auto* h = host()) return h->hide();
    if (_window) _window->hide();
  }
  void focus() override {
    if (auto* h = host()) return h->focus();
    if (!_window) return;
    _window->raise();
    _window->requestActivate();
  }
  void restore() override {
    if (auto* h = host()) return h->restore();
    // Back to what it was before minimising, maximised or not.
    if (_window && (_window->windowStates() & Qt::WindowMinimized))
      _window->setWindowStates(_window->windowStates() & ~Qt::WindowMinimized);
  }
  bool isMinimized() const override {
    if (auto* h = host()) return h->isMinimized();
    return _window && (_window->windowStates() & Qt::WindowMinimized);
  }
  bool isVisible() const override {
    if (auto* h = host()) return h->isVisible();
    return _window && _window->isVisible();
  }
  bool isMaximized() const override {
    if (auto* h = host()) return h->isMaximized();
    return _window && (_window->windowStates() & Qt::WindowMaximized);
  }
  void unmaximize() override {
    if (auto* h = host()) return h->unmaximize();
    if (isMaximized()) _window->setWindowStates(_window->windowStates() & ~Qt::WindowMaximized);
  }
  bool isFullScreen() const override {
    if (auto* h = host()) return h->isFullScreen();
    return _window && (_window->windowStates() & Qt::WindowFullScreen);
  }
  void setFullScreen(bool fullScreen) override {
    if (auto* h = host()) return h->setFullScreen(fullScreen);
    if (!_window || isFullScreen() == fullScreen) return;
    _window->setWindowStates(fullScreen ? (_window->windowStates() | Qt::WindowFullScreen)
                                        : (_window->windowStates() & ~Qt::WindowFullScreen));
  }
  double devicePixelRatio() const override {
    if (auto* h = host()) return h->scale();
    return _window && _window->devicePixelRatio() > 0 ? _window->devicePixelRatio() : 1.0;
  }
  void setPreventClose(bool prevent) override {
    _preventClose = prevent;
    if (auto* h = host()) h->setPreventClose(prevent);
  }
  void destroy() override {
    if (auto* h = host()) {
      // The host sees its main window go and tears the engine down with it.
      h->destroy();
      return;
    }
    if (!_window) return;
    _window->removeEventFilter(this);
    // Later, not now: the request may come from inside one of the window's own events.
    _window->deleteLater();
  }
  quintptr nativeHandle() const override { return _window ? quintptr(_window->winId()) : 0; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Hosted, the view only follows its host window, whose own events count.
    if (!_window.isNull() && watched == _watched && !_host) {
      switch (event->type()) {
        case QEvent::Close:
          if (_preventClose) {
            event->ignore();
            emit closeRequested();
            return true;
          }
          break;
        case QEvent::Resize:
          rememberNormal();
          emit resized();
          break;
        case QEvent::Move:
          rememberNormal();
          emit moved();
          break;
        default:
          break;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  // The host window around the view, found once the view has its native
  // window and has been placed inside it (after the plug-ins are registered).
  HostTopLevelWindow* host() const {
    // Kept once found: after the host window is gone every call is a no-op.
    if (_host) return _host.get();
    if (!_window || !_window->handle()) return nullptr;
    _host = zelvo::window_manager::hostTopLevelWindow(quintptr(_window->winId()));
    if (!_host) return nullptr;
    auto* self = const_cast<QtWindowManager*>(this);
    _host->onCloseRequested = [self] { emit self->closeRequested(); };
    _host->onResized = [self] { emit self->resized(); };
    _host->onMoved = [self] { emit self->moved(); };
    _host->setPreventClose(_preventClose);
    return _host.get();
  }

  void rememberNormal() {
    if (_window && !(_window->windowStates() & kNotNormal)) _normal = _window->geometry();
  }

  void keepTitleExact() {
    if (!_window || _title.isNull()) return;
    const QString name = QGuiApplication::applicationDisplayName();
    if (name.isEmpty() || _title.endsWith(name)) return;
    // An empty display name is never appended; the title is then sent again.
    QGuiApplication::setApplicationDisplayName(QString());
    _window->setTitle(_title);
  }

  QPointer<QQuickWindow> _window;
  // For telling the window's events apart only: a window being destroyed still
  // sends some, and reading _window then casts what is no longer a QQuickWindow.
  const QObject* _watched;
  QRect _normal;
  QString _title;
  bool _preventClose = false;
  mutable std::unique_ptr<HostTopLevelWindow> _host;
};

}  // namespace

void WindowManagerPluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  registrar->services().publish<zelvo::platform::WindowManager>(
      std::make_shared<QtWindowManager>(registrar->engine()->window()));
}
