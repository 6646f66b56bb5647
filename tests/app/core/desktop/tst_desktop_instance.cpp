// One instance per user: a second start of the real program hands its
// arguments to the running one and ends with 0, and the running one comes to
// the front.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/engine_test_main.h"
#include "support/program_view.h"
#include "core/desktop/desktop_window_service.h"
#include "zelvo/engine/view_controller.h"
#include "zelvo/platform/single_instance.h"
#include "zelvo/platform/tray.h"

namespace {

// With ZELVO_OUT unset this is just "/zelvo", so the first test verifies the variable before it
// starts a process.
QString programPath() { return qEnvironmentVariable("ZELVO_OUT") + QStringLiteral("/zelvo"); }

// The program with its single-instance socket in a folder of its own.
QProcessEnvironment privateEnvironment(const QString& dir) {
  // Starting from the inherited environment keeps whatever the child needs to load and run; three
  // entries are replaced on top of it.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // Qt takes its temporary folder from TMPDIR on Unix, so two programs given the same dir meet at
  // the same zelvo_app socket, and programs with different dirs never notice each other.
  env.insert("TMPDIR", dir);
  env.insert("XDG_RUNTIME_DIR", dir);
  return env;
}

}  // namespace

// The first test plays the running instance inside this process, the next two start every program
// as a child, and the last one needs no second program at all.
class DesktopInstanceTest : public QObject {
  Q_OBJECT

 private slots:
  // This process is the running instance. The child gets this process's own temporary folder, so
  // it finds the socket here and hands its arguments over instead of opening a window.
  void secondProgramHandsOverAndTheFirstComesToTheFront() {
    QVERIFY(!qEnvironmentVariableIsEmpty("ZELVO_OUT"));
    zelvo::test::ProgramView program;
    zelvo::engine::ViewController& controller = program.controller;
    zelvo::engine::Engine* engine = program.engine;
    QVERIFY(engine);
    auto guard = engine->services().find<zelvo::platform::SingleInstance>();
    QVERIFY(guard);
    // The spy has to be connected before the child starts, or a handover could pass uncounted.
    QSignalSpy handedOver(guard.get(), &zelvo::platform::SingleInstance::secondInstanceStarted);

    controller.scheduleAppStart();
    // The start is only scheduled above; this wait turns the event loop until the desktop service
    // exists, and the window is read after that.
    QTRY_VERIFY_WITH_TIMEOUT(zelvo::desktopWindowService(), 10000);
    QQuickWindow* window = engine->window();
    QTRY_VERIFY(window->isVisible());
    QCOMPARE(window->title(), QStringLiteral("Zelvo"));
    // A display name would be appended to the native title: it is not kept.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Zelvo Зелво"));
    QVERIFY(QGuiApplication::applicationDisplayName().isEmpty());
    QCOMPARE(window->title(), QStringLiteral("Zelvo"));
    // The socket file must be there before the child starts, otherwise the child would find no
    // instance to hand over to.
    QVERIFY(QFileInfo::exists(QDir::temp().filePath("zelvo_app")));

    // Closed to the tray, as the close button leaves it.
    window->hide();

    QProcess second;
    second.setProcessEnvironment(privateEnvironment(QDir::tempPath()));
    // The second argument holds a space and Cyrillic letters, so the comparison further down fails
    // if the handover splits or re-encodes it.
    second.start(programPath(), {"--open", "чат 42"});
    QVERIFY(second.waitForStarted(zelvo::test::deadline(10000)));
    // The QTRY macro keeps this thread's event loop turning while the child runs.
    // waitForFinished() would block that loop, and with it whatever the running instance handles
    // there.
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // Nothing else of the client started there: not even the tray.
    QVERIFY(!QString::fromUtf8(second.readAllStandardOutput()).contains(QStringLiteral("Трей")));

    QTRY_COMPARE(handedOver.count(), 1);
    QCOMPARE(handedOver.at(0).at(0).toStringList(), QStringList({"--open", "чат 42"}));
    // The window was hidden above, so it is visible again only if the handover brought it back.
    QTRY_VERIFY(window->isVisible());
  }

  // Both programs are children, so no event loop is needed here to answer the second one and the
  // blocking waitForFinished() is fine.
  void twoProgramsOneKeepsRunning() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcess first;
    first.setProcessEnvironment(privateEnvironment(dir.path()));
    first.start(programPath());
    QVERIFY(first.waitForStarted(zelvo::test::deadline(10000)));
    // A failed QVERIFY returns from the test at once; the guard still ends the child then. It is
    // declared after the process and the folder, so it runs before either is destroyed.
    auto stopFirst = qScopeGuard([&] {
      first.kill();
      first.waitForFinished(zelvo::test::deadline(10000));
    });
    // Starting the second program before this file exists could let it become the instance itself,
    // and it would then not end.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dir.filePath("zelvo_app")), 20000);
    // No notification area off screen: the tray's debug line, and it runs on.
    QByteArray firstOut;
    // Each read drains the pipe and the macro evaluates the expression again and again, so the
    // pieces are collected; the line may arrive in two parts.
    QTRY_VERIFY_WITH_TIMEOUT((firstOut += first.readAllStandardOutput()).contains("Трей недоступен: "), 10000);

    QProcess second;
    second.setProcessEnvironment(privateEnvironment(dir.path()));
    second.start(programPath(), {"second"});
    QVERIFY(second.waitForFinished(zelvo::test::deadline(30000)));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);
  }

  // A leftover socket file must neither stop the program from starting nor make it believe that
  // another instance is running.
  void staleSocketOfACrashedRunIsTakenOver() {
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("zelvo_app").toUtf8();
    // Bound and never unlinked, as a killed instance leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroing the structure supplies the terminating null, since the memcpy below copies the path
    // without one.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    // Binding creates the file, and closing the descriptor does not remove it. Nobody listens
    // behind it, so a connection attempt is refused.
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(dir.filePath("zelvo_app")));

    QProcess program;
    program.setProcessEnvironment(privateEnvironment(dir.path()));
    program.start(programPath());
    QVERIFY(program.waitForStarted(zelvo::test::deadline(10000)));
    auto stop = qScopeGuard([&] {
      program.kill();
      program.waitForFinished(zelvo::test::deadline(10000));
    });
    // It runs as the instance: a later start hands over to it.
    QByteArray out;
    // The socket file existed from the start and says nothing here, so the wait is for the tray's
    // line instead.
    QTRY_VERIFY_WITH_TIMEOUT((out += program.readAllStandardOutput()).contains("Трей недоступен: "), 20000);
    QProcess second;
    second.setProcessEnvironment(privateEnvironment(dir.path()));
    second.start(programPath());
    QVERIFY(second.waitForFinished(zelvo::test::deadline(30000)));
    QCOMPARE(second.exitCode(), 0);
    // Together with the second program's exit code of 0, this shows that the first one really took
    // the socket over.
    QCOMPARE(program.state(), QProcess::Running);
  }

  // Checks the real menu behind the tray: the ids that come back are those passed in, and the tray
  // may be destroyed while one of its own menu actions is still being handled.
  void trayMenuReportsIdsAndOutlivesQuittingFromIt() {
    zelvo::test::ProgramView program(640, 480);
    auto tray = program.engine->services().find<zelvo::platform::Tray>();
    QVERIFY(tray);
    tray->setMenu({{"show", "Открыть zelvo", 11, false}, {{}, {}, 12, true}, {"exit", "Выйти", 13, false}});
    // The pointer turns null when the menu is deleted, which the last line of the test waits for.
    QPointer<QMenu> menu;
    // The menu is looked up among the top-level widgets and recognised by its three actions, the
    // separator being one of them.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMenu*>(w); m && m->actions().size() == 3) menu = m;
    QVERIFY(menu);
    QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Открыть zelvo"));
    QVERIFY(menu->actions().at(1)->isSeparator());
    QCOMPARE(menu->actions().at(2)->text(), QStringLiteral("Выйти"));

    QList<int> clicked;
    connect(tray.get(), &zelvo::platform::Tray::menuItemClicked, this, [&](int id) {
      clicked << id;
      if (id == 13) tray->destroy();  // as quitting does, from inside the menu's own action
    });
    // The first entry is triggered directly. The last one gets a real mouse click, which needs the
    // menu shown and laid out before actionGeometry() gives a usable position.
    menu->actions().at(0)->trigger();
    menu->popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(menu.data(), zelvo::test::deadline(5000)));
    QTest::mouseClick(menu.data(), Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(2)).center());
    QCOMPARE(clicked, QList<int>({11, 13}));
    // The deletion may come after the click has been handled, hence a wait and not a plain check.
    QTRY_VERIFY(!menu);
  }
};

int main(int argc, char** argv) {
  // This comes before the application is created, so the socket of this run lies apart from that
  // of a program the user has open.
  zelvo::test::usePrivateTemporaryFolder();
  return zelvo::test::runWithEngineApplication<DesktopInstanceTest>(argc, argv);
}
#include "tst_desktop_instance.moc"
