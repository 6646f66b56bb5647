// The window manager where the engine's view sits inside a host window (the
// Windows host): every call goes to that window, in its physical pixels, and
// its events are the ones reported. A recording host window stands in for the
// Win32 one, which the Wine tests cover.
#include <QPointer>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include "support/engine_test_main.h"
#include "window_manager/host_top_level_window.h"
#include "window_manager/window_manager_plugin.h"
#include "zelvo/engine/view_controller.h"
#include "zelvo/platform/window_manager.h"

namespace wm = zelvo::window_manager;

namespace {

class RecordingHost final : public wm::HostTopLevelWindow {
 public:
  static inline RecordingHost* last = nullptr;
  static inline std::uintptr_t viewAsked = 0;

  double ratio = 1.5;
  std::u16string title;
  QSize size;
  QSize minimum;
  int centred = 0;
  int focused = 0;
  wm::PhysicalRect rect{300, 150, 300 + 1650, 150 + 1140};
  bool visible = false;
  bool minimized = false;
  bool maximized = false;
  bool fullScreen = false;
  bool prevent = false;
  bool destroyed = false;

  std::uintptr_t handle() const override { return destroyed ? 0 : 0x77; }
  double scale() const override { return ratio; }
  void setTitle(const std::u16string& t) override { title = t; }
  void setSize(int w, int h) override { size = QSize(w, h); }
  void setMinimumSize(int w, int h) override { minimum = QSize(w, h); }
  void center() override { ++centred; }
  wm::PhysicalRect normalBounds() const override { return rect; }
  void setBounds(const wm::PhysicalRect& r) override { rect = r; }
  void show() override {
    minimized = false;
    visible = true;
  }
  void hide() override { visible = false; }
  void focus() override { ++focused; }
  void restore() override { minimized = false; }
  bool isMinimized() const override { return minimized; }
  bool isVisible() const override { return visible; }
  bool isMaximized() const override { return maximized; }
  void unmaximize() override { maximized = false; }
  bool isFullScreen() const override { return fullScreen; }
  void setFullScreen(bool f) override { fullScreen = f; }
  void setPreventClose(bool p) override { prevent = p; }
  void destroy() override { destroyed = true; }
};

std::unique_ptr<wm::HostTopLevelWindow> recordingHost(std::uintptr_t view) {
  auto host = std::make_unique<RecordingHost>();
  RecordingHost::last = host.get();
  RecordingHost::viewAsked = view;
  return host;
}

}  // namespace

class WindowManagerHostTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { wm::overrideHostTopLevelWindow(nullptr); }

  void everyCallGoesToTheHostWindow() {
    wm::overrideHostTopLevelWindow(recordingHost);
    const QString out = qEnvironmentVariable("ZELVO_OUT");
    zelvo::engine::ProjectDescription project((out + "/data").toStdString());
    zelvo::engine::ViewController controller(1280, 720, project);
    zelvo::engine::Engine* engine = controller.engine();
    QVERIFY(engine);
    WindowManagerPluginRegisterWithRegistrar(engine->registrarForPlugin("WindowManagerPlugin"));
    auto window = engine->services().find<zelvo::platform::WindowManager>();
    QVERIFY(window);
    QSignalSpy closes(window.get(), &zelvo::platform::WindowManager::closeRequested);
    QSignalSpy resizes(window.get(), &zelvo::platform::WindowManager::resized);
    QSignalSpy moves(window.get(), &zelvo::platform::WindowManager::moved);

    // Asked before the view has its native window (and so a parent): kept for later.
    window->setPreventClose(true);
    QVERIFY(!RecordingHost::last);
    QQuickWindow* view = engine->window();
    view->create();
    window->setTitle(QStringLiteral("Zelvo"));
    RecordingHost* host = RecordingHost::last;
    QVERIFY(host);
    QCOMPARE(RecordingHost::viewAsked, std::uintptr_t(view->winId()));
    QVERIFY(host->prevent);
    QCOMPARE(host->title, std::u16string(u"Zelvo"));

    // Logical pixels in, the host's physical pixels out, halves away from zero.
    window->setSize(QSize(1100, 760));
    QCOMPARE(host->size, QSize(1650, 1140));
    window->setMinimumSize(QSize(480, 481));
    QCOMPARE(host->minimum, QSize(720, 722));
    QCOMPARE(window->devicePixelRatio(), 1.5);
    QCOMPARE(window->bounds(), QRect(200, 100, 1100, 760));
    window->setBounds(QRect(20, 10, 801, 600));
    QCOMPARE(host->rect, (wm::PhysicalRect{30, 15, 30 + 1202, 15 + 900}));
    window->center();
    QCOMPARE(host->centred, 1);

    host->minimized = true;
    QVERIFY(window->isMinimized());
    window->show();
    window->focus();
    QVERIFY(window->isVisible() && !window->isMinimized());
    QCOMPARE(host->focused, 1);
    window->hide();
    QVERIFY(!window->isVisible());
    host->maximized = true;
    QVERIFY(window->isMaximized());
    window->unmaximize();
    QVERIFY(!host->maximized);
    window->setFullScreen(true);
    QVERIFY(window->isFullScreen());

    // The host window's events are reported; the view's own moves and resizes are not.
    host->onCloseRequested();
    host->onResized();
    host->onMoved();
    QCOMPARE(closes.count(), 1);
    QCOMPARE(resizes.count(), 1);
    QCOMPARE(moves.count(), 1);
    view->resize(500, 400);
    view->setPosition(40, 40);
    QCoreApplication::processEvents();
    QCOMPARE(resizes.count(), 1);
    QCOMPARE(moves.count(), 1);

    window->setPreventClose(false);
    QVERIFY(!host->prevent);
    QPointer<QQuickWindow> alive(view);
    window->destroy();
    QVERIFY(host->destroyed);
    // The host tears the engine down; the view is not deleted behind its back.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(alive);
  }
};

int main(int argc, char** argv) {
  return zelvo::test::runWithEngineApplication<WindowManagerHostTest>(argc, argv);
}
#include "tst_window_manager_host.moc"
