#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_context.h"
#include "app/routes.h"
#include "core/navigation/router.h"
#include "core/push/push_service.h"
#include "core/theme/theme_controller.h"
#include "support/engine_test_main.h"
#include "support/program_view.h"
#include "support/quick_find.h"
#include "zelvo/engine/view_controller.h"

#include <private/qqmlengine_p.h>

namespace {

// The files mapped into this process whose path holds one of these.
QStringList mappedLibraries(const QStringList& parts) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return {QStringLiteral("(no /proc/self/maps)")};
  QStringList found;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const int slash = line.indexOf('/');
    if (slash < 0) continue;
    const QString path = QString::fromLocal8Bit(line.mid(slash));
    for (const QString& part : parts)
      if (path.contains(part, Qt::CaseInsensitive) && !found.contains(path)) found << path;
  }
  return found;
}

// The documents of the module under that folder that the engine has compiled.
QStringList compiledUnder(QQmlEngine* engine, const QString& folder) {
  QStringList found;
  QDirIterator it(QStringLiteral(":/qt/qml/Zelvo/") + folder, {QStringLiteral("*.qml")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QUrl url(QStringLiteral("qrc") + it.next());
    if (QQmlEnginePrivate::get(engine)->typeLoader.isTypeLoaded(url)) found << url.toString();
  }
  return found;
}

bool compiled(QQmlEngine* engine, const QString& source) {
  return QQmlEnginePrivate::get(engine)->typeLoader.isTypeLoaded(QUrl(source));
}

}  // namespace

// The start-up path of the program, in-process: engine, plug-ins in order,
// app.so loaded after the loop runs, a first frame, the splash then sign-in.
class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void startsAndShowsSplashThenSignIn() {
    const QString out = qEnvironmentVariable("ZELVO_OUT");
    QVERIFY(!out.isEmpty());
    zelvo::test::ProgramView program;
    QCOMPARE(QString::fromStdString(program.project.appLibraryPath()), out + "/data/app.so");
    zelvo::engine::ViewController& controller = program.controller;
    zelvo::engine::Engine* engine = program.engine;
    QVERIFY(engine);
    QVERIFY(controller.view());

    const std::vector<std::string> expected = {
        "FileDialogsPlugin", "FirebaseCorePlugin", "SecureStoragePlugin", "WebRtcPlugin",
        "AudioPlayerPlugin", "AudioRecorderPlugin", "ScreenInfoPlugin", "TrayPlugin",
        "UrlLauncherPlugin", "WindowManagerPlugin", "SingleInstancePlugin"};
    QCOMPARE(engine->registeredPlugins(), expected);

    bool firstFrame = false;
    QColor firstFrameColour;
    QColor themeAtFirstFrame;
    engine->setNextFrameCallback([&] {
      firstFrame = true;
      firstFrameColour = engine->window()->color();
      themeAtFirstFrame = zelvo::ThemeController::instance()->background();
    });
    controller.scheduleAppStart();

    // The application is not started before the loop runs.
    QVERIFY(!zelvo::AppContext::instance());
    QTRY_VERIFY(zelvo::AppContext::instance());
    QTRY_VERIFY_WITH_TIMEOUT(firstFrame, 10000);
    QVERIFY(engine->window()->isVisible());
    QCOMPARE(engine->window()->title(), QStringLiteral("Zelvo"));
    // The first frame is cleared in the theme's background, never left black.
    QCOMPARE(firstFrameColour.alpha(), 255);
    QCOMPARE(firstFrameColour, themeAtFirstFrame);

    zelvo::Router* router = zelvo::AppContext::instance()->router();
    // Nothing stored: the restore ends signed out, on the sign-in page.
    QTRY_COMPARE(router->location(), QStringLiteral("/login"));
    QQuickItem* content = engine->window()->contentItem();
    QVERIFY(zelvo::test::findItem(content, "navigator"));
    QTRY_VERIFY(zelvo::test::findItem(content, "LoginScreen"));

    // At the sign-in page nothing of calls, effects or other pages is loaded.
    QQmlEngine* qml = engine->qmlEngine();
    QCOMPARE(mappedLibraries({"libgst", "libnice", "zelvo_webrtc_media", "Qt5Compat", "graphicaleffects",
                              "ShaderTools"}),
             QStringList());
    QCOMPARE(compiledUnder(qml, "features/calls"), QStringList());
    // Of the overlay layer only the host and its snack bar: no modal, sheet
    // or popover has opened.
    QStringList overlays = compiledUnder(qml, "core/widgets/overlays");
    overlays.sort();
    QCOMPARE(overlays, QStringList({"qrc:/qt/qml/Zelvo/core/widgets/overlays/OverlayHost.qml",
                                    "qrc:/qt/qml/Zelvo/core/widgets/overlays/SnackBar.qml"}));
    QVERIFY(!compiled(qml, "qrc:/qt/qml/Zelvo/features/auth/presentation/ForgotPasswordDialog.qml"));
    for (const char* page : {"RegisterScreen", "HomeScreen", "SearchScreen", "ProfileScreen", "ConversationScreen",
                             "GroupCallScreen", "NotFoundPage"})
      QVERIFY2(!compiled(qml, zelvo::routes::pageSource(page)), page);
    QVERIFY(compiled(qml, zelvo::routes::pageSource("LoginScreen")));

    // The root view has set the push hooks, though nothing here calls them.
    zelvo::ProviderContainer& container = zelvo::AppContext::instance()->container();
    const zelvo::PushService& push = container.read(zelvo::pushServiceProvider);
    QVERIFY(push.onOpenConversation);
    QVERIFY(push.onCallAction);
    // A ringing call brings the window back from the tray.
    engine->window()->hide();
    zelvo::AppContext::instance()->call()->setState(zelvo::CallState{zelvo::CallPhase::Ringing});
    QTRY_VERIFY(engine->window()->isVisible());
    // The call's screen comes with the call.
    QTRY_VERIFY(zelvo::test::findItem(content, "CallScreen"));
    QVERIFY(compiled(qml, "qrc:/qt/qml/Zelvo/features/calls/presentation/CallScreen.qml"));
    zelvo::AppContext::instance()->call()->setState(zelvo::CallState{});
  }

  void missingApplicationLibraryExitsWithMessage() {
    const QString out = qEnvironmentVariable("ZELVO_OUT");
    QTemporaryDir dir;
    QVERIFY(QFile::copy(out + "/zelvo", dir.filePath("zelvo")));
    QFile::setPermissions(dir.filePath("zelvo"), QFile::ReadOwner | QFile::ExeOwner | QFile::WriteOwner);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LD_LIBRARY_PATH", out);
    process.setProcessEnvironment(env);
    process.start(dir.filePath("zelvo"));
    QVERIFY(process.waitForFinished(zelvo::test::deadline(20000)));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QVERIFY(process.exitCode() != 0);
    QVERIFY2(process.readAllStandardError().contains("app.so"), "stderr names the missing library");
  }
};

int main(int argc, char** argv) {
  zelvo::test::usePrivateTemporaryFolder();
  return zelvo::test::runWithEngineApplication<StartupTest>(argc, argv);
}
#include "tst_startup.moc"
