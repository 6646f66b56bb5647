// Quitting through the real plug-ins and the real event loop: where the
// desktop has no notification area, the close button quits, and the loop
// ends with 0 once the tray icon, the close guard and the window are gone.
#include <QPointer>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "support/engine_test_main.h"
#include "core/desktop/desktop_window_service.h"
#include "plugin_registrant.h"
#include "zelvo/engine/view_controller.h"
#include "zelvo/platform/tray.h"

class DesktopQuitTest : public QObject {
  Q_OBJECT

 private slots:
  void closeWithoutTrayEndsTheRunWithZero() {
    const QString out = qEnvironmentVariable("ZELVO_OUT");
    QVERIFY(!out.isEmpty());
    zelvo::engine::ProjectDescription project((out + "/data").toStdString());
    zelvo::engine::ViewController controller(1280, 720, project);
    zelvo::engine::Engine* engine = controller.engine();
    QVERIFY(engine);
    RegisterAllPlugins(engine);
    QVERIFY(!engine->services().find<zelvo::platform::Tray>()->isAvailable());

    QPointer<QQuickWindow> window = engine->window();
    bool closed = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      if (!window || !window->isVisible() || !zelvo::desktopWindowService()) return;
      poll.stop();
      closed = true;
      window->close();
    });
    poll.start(10);
    QTimer::singleShot(30000, [] { QCoreApplication::exit(3); });  // never hangs the suite

    controller.scheduleAppStart();
    const int code = controller.run();
    QVERIFY(closed);
    QCOMPARE(code, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!window);
  }
};

int main(int argc, char** argv) {
  zelvo::test::usePrivateTemporaryFolder();
  return zelvo::test::runWithEngineApplication<DesktopQuitTest>(argc, argv);
}
#include "tst_desktop_quit.moc"
