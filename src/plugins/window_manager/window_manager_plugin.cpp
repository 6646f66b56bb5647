#include "window_manager/window_manager_plugin.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickWindow>
#include <QScreen>

#include "zelvo/engine/engine.h"
#include "zelvo/platform/window_manager.h"

namespace {

constexpr Qt::WindowStates kNotNormal = Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized;

class QtWindowManager final : public zelvo::platform::WindowManager {
 public:
  explicit QtWindowManager(QQuickWindow* window) : _window(window) {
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
    keepTitleExact();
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
    // The frame, not just the content, is centred on the work area.
    QRect frame = _window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    _window->setFramePosition(frame.topLeft());
  }
  QRect bounds() const override {
    if (!_window) return {};
    return (_window->windowStates() & kNotNormal) ? _normal : _window->geometry();
  }
  void setBounds(const QRect& rect) override {
    if (_window) _window->setGeometry(rect);
  }
  void show() override {
    if (!_window) return;
    if (_window->windowStates() & Qt::WindowMinimized) restore();
    if (!_window->isVisible()) _window->show();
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
    // Back to what it was before minimising, maximised or not.
    if (_window && (_window->windowStates() & Qt::WindowMinimized))
      _window->setWindowStates(_window->windowStates() & ~Qt::WindowMinimized);
  }
  bool isMinimized() const override { return _window && (_window->windowStates() & Qt::WindowMinimized); }
  bool isVisible() const override { return _window && _window->isVisible(); }
  bool isMaximized() const override { return _window && (_window->windowStates() & Qt::WindowMaximized); }
  void unmaximize() override {
    if (isMaximized()) _window->setWindowStates(_window->windowStates() & ~Qt::WindowMaximized);
  }
  bool isFullScreen() const override { return _window && (_window->windowStates() & Qt::WindowFullScreen); }
  void setFullScreen(bool fullScreen) override {
    if (!_window || isFullScreen() == fullScreen) return;
    _window->setWindowStates(fullScreen ? (_window->windowStates() | Qt::WindowFullScreen)
                                        : (_window->windowStates() & ~Qt::WindowFullScreen));
  }
  double devicePixelRatio() const override {
    return _window && _window->devicePixelRatio() > 0 ? _window->devicePixelRatio() : 1.0;
  }
  void setPreventClose(bool prevent) override { _preventClose = prevent; }
  void destroy() override {
    if (!_window) return;
    _window->removeEventFilter(this);
    // Later, not now: the request may come from inside one of the window's own events.
    _window->deleteLater();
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
  QRect _normal;
  QString _title;
  bool _preventClose = false;
};

}  // namespace

void WindowManagerPluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  registrar->services().publish<zelvo::platform::WindowManager>(
      std::make_shared<QtWindowManager>(registrar->engine()->window()));
}
