// Quitting through the real plug-ins and the real event loop: where the
// desktop has no notification area, the close button quits, and the loop
// ends with 0 once the tray icon, the close guard and the window are gone.
#include <QPointer>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "support/engine_test_main.h"
#include "support/program_view.h"
#include "core/desktop/desktop_window_service.h"
#include "zelvo/engine/view_controller.h"
#include "zelvo/platform/tray.h"

class DesktopQuitTest : public QObject {
  Q_OBJECT

 private slots:
  void closeWithoutTrayEndsTheRunWithZero() {
    QVERIFY(!qEnvironmentVariableIsEmpty("ZELVO_OUT"));
    zelvo::test::ProgramView program;
    zelvo::engine::ViewController& controller = program.controller;
    zelvo::engine::Engine* engine = program.engine;
    QVERIFY(engine);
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
