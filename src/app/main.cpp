// The application's entry point, called by the engine once its loop runs.
#include <QCoreApplication>
#include <QLocale>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QThreadPool>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/qt_translations.h"
#include "app/zelvo_app.h"
#include "core/desktop/desktop_window_service.h"
#include "core/providers/provider_container.h"
#include "core/theme/app_assets.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_binding.h"
#include "core/theme/theme_controller.h"
#include "features/auth/application/auth_controller.h"
#include "zelvo/engine/app_entry.h"
#include "zelvo/engine/engine.h"
#include "zelvo/engine/startup_trace.h"
#include "zelvo/platform/audio_player.h"

namespace {

struct Application {
  zelvo::ProviderContainer container;
  std::unique_ptr<zelvo::ZelvoApp> root;
};

Application* g_app = nullptr;

// Loading the media engine takes a few hundred milliseconds and pulls in its
// codecs (some 20 MiB): it waits until the first frame is on screen and then
// runs on a worker, so neither the window nor the first page waits for it. It
// also waits out the first page's own start: the loader holds the
// dynamic-linker lock meanwhile, and the UI thread's plug-in loads (network,
// images) would queue behind it. Every sound is a signed-in user's
// (notifications, ring tones), so the sign-in page never loads it; a session
// begun there warms it up as long after the sign-in. Playback loads it on
// demand if a sound comes first.
constexpr int kAudioWarmUpDelayMs = 1500;
void warmUpAudioOnceSignedIn(std::shared_ptr<zelvo::platform::AudioPlayer> player) {
  auto start = [player] {
    QThreadPool::globalInstance()->start([player] {
      zelvo::engine::traceStartup("app: audio init");
      player->initialize();
      zelvo::engine::traceStartup("app: audio init done");
    });
  };
  if (!g_app) return;
  auto auth = g_app->container.readShared(zelvo::authControllerProvider);
  if (auth->state().status == zelvo::AuthStatus::Authenticated) {
    start();
    return;
  }
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(auth.get(), &zelvo::AuthController::stateChanged, qApp,
                                 [connection, weak = std::weak_ptr(auth), start] {
                                   auto a = weak.lock();
                                   if (!a || a->state().status != zelvo::AuthStatus::Authenticated) return;
                                   QObject::disconnect(*connection);
                                   QTimer::singleShot(kAudioWarmUpDelayMs, qApp, start);
                                 });
}

void warmUpAudioAfterFirstFrame(QQuickWindow* window, std::shared_ptr<zelvo::platform::AudioPlayer> player) {
  auto start = [player] { warmUpAudioOnceSignedIn(player); };
  if (!window) {
    QTimer::singleShot(0, qApp, start);
    return;
  }
  // Queued: frames swap on the render thread. Several may be queued before
  // the first arrives; only the first counts.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(
      window, &QQuickWindow::frameSwapped, qApp,
      [connection, start] {
        if (!*connection) return;
        QObject::disconnect(*connection);
        *connection = {};
        QTimer::singleShot(kAudioWarmUpDelayMs, qApp, start);
      },
      Qt::QueuedConnection);
}

// Runs now when the window is not shown yet (its first frame then has the
// view in it), else once its first frame is on screen. The wait is bounded:
// a window shown but never exposed still gets its view.
constexpr int kFirstFrameWaitMs = 500;
void afterFirstFrame(QQuickWindow* window, std::function<void()> run) {
  if (!window || !window->isVisible()) {
    run();
    return;
  }
  auto once = std::make_shared<std::function<void()>>(std::move(run));
  auto fire = [once] {
    if (!*once) return;
    auto f = std::move(*once);
    *once = nullptr;
    f();
  };
  // Queued: frames swap on the render thread.
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(
      window, &QQuickWindow::frameSwapped, qApp,
      [connection, fire] {
        QObject::disconnect(*connection);
        fire();
      },
      Qt::QueuedConnection);
  QTimer::singleShot(kFirstFrameWaitMs, qApp, fire);
  window->update();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int zelvo_app_main(zelvo::engine::Engine* engine, int argc,
                                                                     const char* const* argv) {
  if (g_app || !engine) return 1;  // once per process

  // 1. The toolkit binding.
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  // Qt's own dialogs and buttons speak the interface's language.
  zelvo::installQtTranslations(QLocale());
  zelvo::AppAssets::setRoot(QString::fromStdString(engine->project().assetsPath()));
  zelvo::engine::traceStartup("app: style");
  zelvo::AppFonts::install();
  zelvo::engine::traceStartup("app: fonts");
  // The OS light/dark answer arrives asynchronously, usually before the first frame.
  zelvo::ThemeController::instance()->startSystemWatch();

  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromUtf8(argv[i]);

  g_app = new Application();
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] {
    delete g_app;
    g_app = nullptr;
  });

  // Whenever the window shows, it shows the saved theme's background.
  zelvo::clearWindowInTheme(g_app->container, engine->window());

  // 2. One instance, the window.
  zelvo::engine::traceStartup("app: desktop window");
  if (!zelvo::initDesktopWindow(g_app->container, arguments)) {
    QCoreApplication::exit(0);
    return 0;
  }

  // 3. The audio back end, not waited for.
  zelvo::engine::traceStartup("app: desktop window done");
  if (auto player = engine->services().find<zelvo::platform::AudioPlayer>()) {
    warmUpAudioAfterFirstFrame(engine->window(), std::move(player));
  }

  // 4. Date-format data: Qt carries the CLDR data of every locale already.

  // 5. The root view inside the provider container; after the first frame
  // where the window already shows, so that frame is not held back by it.
  afterFirstFrame(engine->window(), [engine] {
    if (!g_app || g_app->root) return;
    zelvo::engine::traceStartup("app: root view");
    g_app->root = std::make_unique<zelvo::ZelvoApp>(g_app->container, engine->qmlEngine(), engine->window());
    QString error;
    if (!g_app->root->start(&error)) {
      std::fprintf(stderr, "zelvo: the root view could not be built: %s\n", qPrintable(error));
      QCoreApplication::exit(1);
      return;
    }
    zelvo::engine::traceStartup("app: root view done");
  });
  return 0;
}
