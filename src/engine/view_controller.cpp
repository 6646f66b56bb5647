/*
 * Runs a Qt application, its Quick window and an application library loaded at run time, behind
 * the Engine and View interfaces that the hosts use. ViewController forwards to EngineImpl, whose
 * constructor builds the application object, QML engine and window in an order that matters. The
 * portable host then registers plug-ins, calls scheduleAppStart and enters run, whose event loop
 * loads the library and calls its entry function. Destroying the window or a failed start ends
 * that loop, and _exitCode carries the result.
 */
#include "zelvo/engine/view_controller.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLibrary>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <map>

#include "zelvo/engine/app_entry.h"
#include "zelvo/engine/startup_trace.h"
#include "scene_graph_backend.h"

namespace zelvo::engine {

namespace {

Engine* g_current = nullptr;

// QApplication keeps references to argc/argv for its whole life.
int g_argc = 1;
char g_arg0[] = "zelvo";
char* g_argv[] = {g_arg0, nullptr};

QApplication* ensureApplication() {
  if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) return app;
  traceStartup("QApplication");
  auto* app = new QApplication(g_argc, g_argv);
  traceStartup("QApplication done");
  // Closing the window only hides it; the process ends when the window is destroyed.
  QApplication::setQuitOnLastWindowClosed(false);
  return app;
}

// With the program in /opt/app, "data" becomes /opt/app/data; an absolute path is only cleaned.
// applicationDirPath needs the application object, so ensureApplication must have run.
QString resolveBesideProgram(const std::string& path) {
  const QString p = QString::fromStdString(path);
  if (QDir::isAbsolutePath(p)) return QDir::cleanPath(p);
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') + p);
}

}  // namespace

ServiceRegistry& PluginRegistrar::services() { return _engine->services(); }

Engine* Engine::current() { return g_current; }

// A ratio of 1.5 gives 144. A point outside every screen uses the primary one, and with no screen
// at all the answer is 96, a scale of 1.
int dpiForPoint(int x, int y) {
  ensureApplication();
  QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return 96;
  return qRound(96.0 * screen->devicePixelRatio());
}

int dpiForMonitor(void*) {
  ensureApplication();
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? qRound(96.0 * screen->devicePixelRatio()) : 96;
}

void resyncOutputStreams() {
  std::fflush(stdout);
  std::fflush(stderr);
  std::ios::sync_with_stdio(true);
}

// The QPointer turns null when the window is destroyed, so a view that outlives it returns a null
// handle and ignores redraws.
class QuickView final : public View {
 public:
  explicit QuickView(QQuickWindow* window) : _window(window) {}
  void* nativeWindow() const override {
    return _window ? reinterpret_cast<void*>(_window->winId()) : nullptr;
  }
  void forceRedraw() override {
    if (_window) _window->update();
  }

 private:
  QPointer<QQuickWindow> _window;
};

class EngineImpl final : public Engine {
 public:
  EngineImpl(int width, int height, const ProjectDescription& project) : _project(project) {
    _app = ensureApplication();
    // The data folder lies beside the program, whatever the working directory.
    ProjectDescription resolved(resolveBesideProgram(project.dataFolder()).toStdString());
    // The description was rebuilt from the path alone, so the arguments have to be carried over.
    resolved.setEntrypointArguments(project.entrypointArguments());
    _project = std::move(resolved);
    chooseSceneGraphBackend();
    _qml = new QQmlEngine();
    traceStartup("QQmlEngine done");
    _window = new QQuickWindow();
    traceStartup("QQuickWindow done");
    // Set before colorChanged is connected, so this first change does not reach
    // fillNativeBackground.
    _window->setColor(Qt::transparent);
    // The application sets its clear colour before it shows the window; the
    // server then shows that colour, not black, until the first frame.
    QObject::connect(_window, &QQuickWindow::colorChanged, _window, [this] { fillNativeBackground(_window); });
    // At a ratio of 1.5, 1920 physical pixels become 1280 Qt units; qMax keeps a zero size from
    // giving an empty window.
    const double dpr = _window->devicePixelRatio() > 0 ? _window->devicePixelRatio() : 1.0;
    _window->resize(qMax(1, int(width / dpr)), qMax(1, int(height / dpr)));
    _view = std::make_unique<QuickView>(_window);
    if (qEnvironmentVariableIsSet("ZELVO_STARTUP_TRACE")) {
      QObject::connect(_window, &QWindow::visibleChanged, _window, [](bool v) {
        traceStartup(v ? "window visible" : "window hidden");
      });
      // A threaded render loop emits these signals off the GUI thread; a direct connection logs
      // the moment itself, not a later delivery.
      QObject::connect(_window, &QQuickWindow::sceneGraphInitialized, _window,
                       [] { traceStartup("scene graph initialised"); }, Qt::DirectConnection);
      QObject::connect(_window, &QQuickWindow::frameSwapped, _window, [] {
        static int frames = 0;
        if (++frames <= 3) traceStartup("frame swapped");
      }, Qt::DirectConnection);
    }
    // Clearing _window lets the null checks elsewhere work once the window is gone, whoever
    // deleted it. exit ends the loop in run with the recorded code.
    QObject::connect(_window, &QObject::destroyed, _app, [this] {
      _window = nullptr;
      QCoreApplication::exit(_exitCode);
    });
    g_current = this;
  }

  // The services go while the window and QML engine still exist, and the window goes before the
  // QML engine. If the window was destroyed earlier, the handler above has already nulled _window
  // and the delete does nothing.
  ~EngineImpl() override {
    if (g_current == this) g_current = nullptr;
    _services.clear();
    delete _window;
    delete _qml;
  }

  const ProjectDescription& project() const override { return _project; }
  QQmlEngine* qmlEngine() const override { return _qml; }
  QQuickWindow* window() const override { return _window; }
  ServiceRegistry& services() override { return _services; }
  View* view() const { return _view.get(); }

  // Repeated calls with one name return the same registrar. The map sorts by name, so _order keeps
  // the order of first requests separately.
  PluginRegistrar* registrarForPlugin(const std::string& name) override {
    auto it = _registrars.find(name);
    if (it != _registrars.end()) return it->second.get();
    _order.push_back(name);
    auto& slot = _registrars[name];
    slot = std::make_unique<PluginRegistrar>(this, name);
    return slot.get();
  }

  std::vector<std::string> registeredPlugins() const override { return _order; }

  // A new request disconnects the one still waiting, and without a window the callback is dropped.
  void setNextFrameCallback(std::function<void()> callback) override {
    if (!_window) return;
    QObject::disconnect(_frameConnection);
    // Queued, because frameSwapped may be emitted on the render thread while the callback belongs
    // on the window's thread.
    _frameConnection = QObject::connect(
        _window, &QQuickWindow::frameSwapped, _window,
        [this, callback = std::move(callback)] {
          QObject::disconnect(_frameConnection);
          // Leave the render step before running what may show or resize the window.
          QTimer::singleShot(0, _window, callback);
        },
        Qt::QueuedConnection);
  }

  void forceRedraw() override {
    if (_window) _window->update();
  }

  void reloadSystemFonts() override {
    // Qt picks up installed fonts on its own; the request only needs a repaint.
    forceRedraw();
  }

  // The zero timer fires only once an event loop runs, so the host can finish its set-up first and
  // fail() has a loop to end.
  void scheduleAppStart() {
    QTimer::singleShot(0, _app, [this] { startApp(); });
  }

  void startApp() {
    const QString path = resolveBesideProgram(_project.appLibraryPath());
    if (!QFileInfo::exists(path)) {
      std::fprintf(stderr, "zelvo: application library not found: %s\n", qPrintable(path));
      fail();
      return;
    }
    _appLibrary.setFileName(path);
    traceStartup("app.so load");
    if (!_appLibrary.load()) {
      std::fprintf(stderr, "zelvo: cannot load %s: %s\n", qPrintable(path),
                   qPrintable(_appLibrary.errorString()));
      fail();
      return;
    }
    auto entry = reinterpret_cast<ZelvoAppMainFn>(_appLibrary.resolve(ZELVO_APP_ENTRY_SYMBOL));
    if (!entry) {
      std::fprintf(stderr, "zelvo: %s has no entry point %s\n", qPrintable(path), ZELVO_APP_ENTRY_SYMBOL);
      fail();
      return;
    }
    // The closing null is not counted: two arguments give three entries and a count of 2. No
    // program name comes first, as the hosts strip it.
    std::vector<const char*> argv;
    for (const auto& a : _project.entrypointArguments()) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    traceStartup("app.so loaded, entry");
    const int rc = entry(this, int(argv.size()) - 1, argv.data());
    traceStartup("entry returned");
    if (rc != 0) {
      std::fprintf(stderr, "zelvo: the application did not start (code %d)\n", rc);
      fail();
    }
  }

  // The code is stored as well as passed to exit, so a later window destruction repeats 1 instead
  // of replacing it with 0.
  void fail() {
    _exitCode = 1;
    QCoreApplication::exit(1);
  }

  int run() {
    // exit has no effect before exec starts, so a window destroyed earlier must be caught here or
    // the loop would go on waiting.
    if (!_window) return _exitCode;
    const int rc = QCoreApplication::exec();
    return rc != 0 ? rc : _exitCode;
  }

  QApplication* _app = nullptr;
  QQmlEngine* _qml = nullptr;
  QQuickWindow* _window = nullptr;

 private:
  ProjectDescription _project;
  std::unique_ptr<QuickView> _view;
  ServiceRegistry _services;
  std::map<std::string, std::unique_ptr<PluginRegistrar>> _registrars;
  std::vector<std::string> _order;
  QMetaObject::Connection _frameConnection;
  QLibrary _appLibrary;
  int _exitCode = 0;
};

ViewController::ViewController(int width, int height, const ProjectDescription& project)
    : _impl(std::make_unique<EngineImpl>(width, height, project)) {}

// Defined here because destroying the implementation needs the complete EngineImpl type.
ViewController::~ViewController() = default;

Engine* ViewController::engine() const { return _impl.get(); }
View* ViewController::view() const { return _impl ? _impl->view() : nullptr; }

bool ViewController::handleTopLevelWindowMessage(void*, unsigned, std::uintptr_t, std::intptr_t, std::intptr_t*) {
  // Qt owns its top-level window here; nothing is offered from outside.
  return false;
}

// Takes physical pixels, like the constructor: 15 at a ratio of 1.5 is position 10.
void ViewController::setPosition(int x, int y) {
  if (!_impl->_window) return;
  const double dpr = _impl->_window->devicePixelRatio() > 0 ? _impl->_window->devicePixelRatio() : 1.0;
  _impl->_window->setPosition(int(x / dpr), int(y / dpr));
}

void ViewController::show() {
  if (_impl->_window) _impl->_window->showNormal();
}

bool ViewController::isVisible() const { return _impl->_window && _impl->_window->isVisible(); }

void ViewController::scheduleAppStart() { _impl->scheduleAppStart(); }

int ViewController::run() { return _impl->run(); }

}  // namespace zelvo::engine
