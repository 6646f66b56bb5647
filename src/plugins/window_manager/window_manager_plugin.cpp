#include "window_manager/window_manager_plugin.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QScreen>

#include "zelvo/engine/engine.h"
#include "zelvo/platform/window_manager.h"

namespace {

class QtWindowManager final : public zelvo::platform::WindowManager {
 public:
  explicit QtWindowManager(QQuickWindow* window) : _window(window) {
    if (_window) {
      _window->installEventFilter(this);
      _normal = _window->geometry();
    }
  }

  void setTitle(const QString& title) override {
    if (_window) _window->setTitle(title);
  }
  void setSize(const QSize& size) override {
    if (_window) _window->resize(size);
  }
  void setMinimumSize(const QSize& size) override {
    if (_window) _window->setMinimumSize(size);
  }
  void center() override {
    if (!_window) return;
    QScreen* screen = _window->screen() ? _window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect r = _window->geometry();
    r.moveCenter(screen->availableGeometry().center());
    _window->setPosition(r.topLeft());
  }
  QRect bounds() const override {
    if (!_window) return {};
    const bool normal = !(_window->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized));
    return normal ? _window->geometry() : _normal;
  }
  void setBounds(const QRect& rect) override {
    if (_window) _window->setGeometry(rect);
  }
  void show() override {
    if (_window) _window->show();
  }
  void hide() override {
    if (_window) _window->hide();
  }
  void focus() override {
    if (!_window) return;
    _window->raise();
    _window->requestActivate();
  }
  void restore() override {
    if (_window && (_window->windowStates() & Qt::WindowMinimized)) _window->showNormal();
  }
  bool isMinimized() const override { return _window && (_window->windowStates() & Qt::WindowMinimized); }
  bool isVisible() const override { return _window && _window->isVisible(); }
  void setPreventClose(bool prevent) override { _preventClose = prevent; }
  void destroy() override {
    if (_window) {
      _window->removeEventFilter(this);
      delete _window.data();
    }
  }
  quintptr nativeHandle() const override { return _window ? quintptr(_window->winId()) : 0; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _window) {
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
  void rememberNormal() {
    if (_window && !(_window->windowStates() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
      _normal = _window->geometry();
  }

  QPointer<QQuickWindow> _window;
  QRect _normal;
  bool _preventClose = false;
};

}  // namespace

void WindowManagerPluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  registrar->services().publish<zelvo::platform::WindowManager>(
      std::make_shared<QtWindowManager>(registrar->engine()->window()));
}
