/*
 * Runs the main window from start to exit: it places the window, remembers its rectangle, sets up
 * the tray and ends the process. initDesktopWindow claims the single instance before it builds the
 * service, and init() then starts the placement, which continues as a coroutine while the signals
 * and the tray are connected. Moves and resizes restart a timer, and when it runs out the
 * rectangle is stored for _readyStep to read at the next start. Closing the window hides it if the
 * tray was available at init, and otherwise quits just as the tray's exit item does.
 */
#include "core/desktop/desktop_window_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <qcoro/qcorotimer.h>

#include "core/desktop/quit_sequence.h"
#include "core/desktop/window_placement.h"
#include "core/providers/platform_providers.h"
#include "core/settings/app_settings.h"
#include "core/util/console.h"
#include "zelvo/engine/engine.h"
#include "zelvo/platform/platform_error.h"
#include "zelvo/platform/single_instance.h"
#include "zelvo/platform/window_manager.h"

namespace zelvo {

using desktop::PxRect;
using desktop::SavedBounds;

namespace {

// An exception_ptr gives access to its exception only by rethrowing it, hence the try around a
// throw.
QString errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// Unique within the run, as the tray reports clicks by them.
int nextMenuItemId() {
  static std::atomic<int> next{1};
  return next++;
}

DesktopWindowService* g_service = nullptr;

void endProcessNow(int code) {
  // _Exit does not flush the C streams, so lines still buffered would be lost.
  std::fflush(stdout);
  // With a Qt event loop running on this thread, exit() only asks it to end and this function
  // returns, so callers must be ready to carry on. Without one, exit() would have no effect.
  if (QThread::currentThread()->loopLevel() > 0) {
    QCoreApplication::exit(code);
  } else {
    // The host runs a message loop of its own (Windows): nothing else would
    // end it. No clean-up either: the engine and its window may already be gone.
    std::_Exit(code);
  }
}

}  // namespace

DesktopWindowService::DesktopWindowService(Dependencies dependencies, QObject* parent)
    : QObject(parent), _d(std::move(dependencies)) {
  // Filled in when the caller gave none, so _quit can call it without a check.
  if (!_d.endProcess) _d.endProcess = endProcessNow;
  _saveTimer.setSingleShot(true);
  connect(&_saveTimer, &QTimer::timeout, this, [this] { _saveBounds(); });
}

void DesktopWindowService::init() {
  if (const auto& w = _d.window) {
    // Start from the normal state whatever the host or a previous run left.
    if (w->isFullScreen()) w->setFullScreen(false);
    if (w->isMaximized()) w->unmaximize();
    if (w->isMinimized()) w->restore();
    w->setMinimumSize(kMinimumSize);
    w->setTitle(QString::fromLatin1(kWindowTitle));
  }
  // Not awaited: the task runs until its first suspension and finishes later from the event loop,
  // so init() may return before the window has its final place.
  _readyStep();
  if (const auto& w = _d.window) {
    w->setPreventClose(true);
    connect(w.get(), &platform::WindowManager::closeRequested, this, &DesktopWindowService::onWindowClose);
    connect(w.get(), &platform::WindowManager::resized, this, &DesktopWindowService::onWindowResized);
    connect(w.get(), &platform::WindowManager::moved, this, &DesktopWindowService::onWindowMoved);
  }
  // Also decides what closing the window does, through _closeQuits.
  _initTray();
}

QCoro::Task<void> DesktopWindowService::_readyStep() {
  QPointer<DesktopWindowService> self(this);
  try {
    std::optional<SavedBounds> saved;
    // The local shared pointer keeps the store alive while the read is suspended, even if the
    // service goes away.
    if (auto store = _d.bounds) {
      try {
        saved = co_await store->read();
      } catch (...) {
        saved.reset();  // unreadable counts as never saved
      }
      if (!self) co_return;
    }
    if (const auto& w = _d.window) {
      // Shown at the default size and centred first, so that there is a usable window even if the
      // native restore below has no handle to work with.
      w->setSize(kDefaultSize);
      w->center();
      w->show();
      w->focus();
    }
    co_await _win32Restore(saved);
    if (!self) co_return;
    // Also reached when there was no saved rectangle or no native handle, but not when a step
    // above threw.
    emit windowPlaced();
  } catch (...) {
  }
}

QCoro::Task<void> DesktopWindowService::_win32Restore(std::optional<SavedBounds> saved) {
  QPointer<DesktopWindowService> self(this);
  const quintptr hwnd = _hwnd();
  if (hwnd == 0) co_return;
  // Nothing saved, a width below the minimum or a rectangle that touches no monitor all fall back
  // to the centre of the primary work area.
  if (!saved || saved->width < desktop::kMinRestoredWidth || !_win32OnScreen(desktop::roundedEdges(*saved))) {
    _win32CenterOnPrimary(hwnd);
    co_return;
  }
  PxRect target = desktop::roundedPlacement(*saved);
  // A rectangle that would show mostly off the work areas (a monitor since
  // rearranged, a task bar moved) comes inside the nearest one.
  if (auto inside = desktop::keptInside(target, _d.placement->workAreas())) target = *inside;
  _d.placement->setWindowPos(hwnd, target, true);
  co_await QCoro::sleepFor(_d.timings.placementPause);
  if (!self) co_return;
  // Sized only once it stands on its monitor, so a DPI change on the way does
  // not scale the size we give it.
  _d.placement->setWindowPos(hwnd, target, false);
  co_await QCoro::sleepFor(_d.timings.placementPause);
  if (!self) co_return;
  // Read back after the pause to see what size the window really took. If that is not acceptable
  // the placement is repeated once, with no further check, so a window that insists on its own
  // size cannot keep this going.
  const auto placed = _d.placement->windowRect(hwnd);
  if (!placed) co_return;
  if (!desktop::sizeAccepted(*placed, target.width(), target.height())) _d.placement->setWindowPos(hwnd, target, false);
}

void DesktopWindowService::_win32CenterOnPrimary(quintptr hwnd) {
  // With no primary work area there is nothing to centre on, and the window stays where it is.
  const auto work = _d.placement->primaryWorkArea();
  if (!work) return;
  _d.placement->setWindowPos(hwnd, desktop::centeredOn(*work, _d.placement->windowRect(hwnd)), false);
}

void DesktopWindowService::_ensureVisible() {
  const quintptr hwnd = _hwnd();
  if (hwnd == 0) return;
  const auto rect = _d.placement->windowRect(hwnd);
  // Touching a monitor is enough to leave the window alone; one whose rectangle cannot be read is
  // centred as well.
  if (rect && _d.placement->overlapsMonitor(*rect)) return;
  _win32CenterOnPrimary(hwnd);
}

bool DesktopWindowService::_win32OnScreen(const PxRect& rect) { return _d.placement->overlapsMonitor(rect); }

std::optional<PxRect> DesktopWindowService::_win32Bounds() {
  const quintptr hwnd = _hwnd();
  if (hwnd == 0) return std::nullopt;
  // The normal rectangle, so that a window closed maximised comes back at the
  // size it had before.
  return _d.placement->normalWindowRect(hwnd);
}

// Zero stands for both no placement service and no window found. Code that goes on with a nonzero
// handle may therefore use _d.placement without a null check.
quintptr DesktopWindowService::_hwnd() { return _d.placement ? _d.placement->findWindow() : 0; }

void DesktopWindowService::bringToFront() {
  if (const auto& w = _d.window) {
    if (w->isMinimized()) w->restore();
    w->show();
    w->focus();
  }
  // The monitor the window was on may have gone while it was hidden, and showing it would then
  // leave it out of sight.
  _ensureVisible();
}

void DesktopWindowService::onWindowClose() {
  if (_closeQuits) {
    _quit();
    return;
  }
  if (_d.window) _d.window->hide();
}

void DesktopWindowService::onWindowResized() { _scheduleSaveBounds(); }
void DesktopWindowService::onWindowMoved() { _scheduleSaveBounds(); }

// Each call restarts the single-shot timer, so dragging the window leads to one write, saveDelay
// after the last event.
void DesktopWindowService::_scheduleSaveBounds() { _saveTimer.start(_d.timings.saveDelay); }

QCoro::Task<void> DesktopWindowService::_saveBounds() {
  QPointer<DesktopWindowService> self(this);
  try {
    const auto& w = _d.window;
    // A minimised or hidden window is not recorded, so the rectangle saved before stays in the
    // store.
    if (!w || w->isMinimized() || !w->isVisible()) co_return;
    const auto rect = _win32Bounds();
    if (!rect || rect->width() < desktop::kMinSavedSide || rect->height() < desktop::kMinSavedSide) co_return;
    // Such a rectangle would be refused at the next start anyway, and writing it would replace a
    // usable one.
    if (!_win32OnScreen(*rect)) co_return;
    if (auto store = _d.bounds) co_await store->write(desktop::toSaved(*rect));
  } catch (...) {
  }
}

void DesktopWindowService::_initTray() {
  const auto& tray = _d.tray;
  // Without a tray there would be no icon to bring a hidden window back with, so closing has to
  // quit.
  _closeQuits = !tray || !tray->isAvailable();
  try {
    if (!tray) throw platform::PlatformError("no tray service");
    tray->setIcon(_d.trayIconPath);
    tray->setToolTip(QString::fromLatin1(kTrayToolTip));
    QList<platform::TrayMenuItem> menu;
    // The key selects the action and the id is what a click reports. The separator also takes an
    // id, but onTrayMenuItemClick skips it.
    menu.append({QStringLiteral("show"), QStringLiteral("Открыть zelvo"), nextMenuItemId(), false});
    menu.append({QString(), QString(), nextMenuItemId(), true});
    menu.append({QStringLiteral("exit"), QStringLiteral("Выйти"), nextMenuItemId(), false});
    tray->setMenu(menu);
    // Kept to translate a reported id back into its key.
    _menu = menu;
    connect(tray.get(), &platform::Tray::clicked, this, &DesktopWindowService::onTrayIconMouseDown);
    connect(tray.get(), &platform::Tray::rightClicked, this, &DesktopWindowService::onTrayIconRightMouseDown);
    connect(tray.get(), &platform::Tray::menuItemClicked, this, &DesktopWindowService::onTrayMenuItemClick);
  } catch (...) {
    printLine(QStringLiteral("Трей недоступен: ") + errorText(std::current_exception()));
  }
}

void DesktopWindowService::onTrayIconMouseDown() { bringToFront(); }

void DesktopWindowService::onTrayIconRightMouseDown() {
  try {
    if (_d.tray) _d.tray->popUpMenu();
  } catch (...) {
  }
}

void DesktopWindowService::onTrayMenuItemClick(int id) {
  for (const auto& item : _menu) {
    if (item.id != id || item.separator) continue;
    if (item.key == QLatin1String("show")) bringToFront();
    else if (item.key == QLatin1String("exit")) _quit();
    return;
  }
}

// Runs the tray and window teardown as separate steps under the limit from the timings, then ends
// the process.
QCoro::Task<void> DesktopWindowService::_quit() {
  // Everything the steps need is held here: the service is not needed past this point.
  const auto tray = _d.tray;
  const auto window = _d.window;
  const auto limit = _d.timings.quitStepLimit;
  const auto endProcess = _d.endProcess;
  try {
    std::vector<desktop::QuitStep> steps;
    steps.push_back([tray]() -> QCoro::Task<void> {
      if (!tray) throw platform::PlatformError("no tray service");
      tray->destroy();
      co_return;
    });
    steps.push_back([window]() -> QCoro::Task<void> {
      if (!window) throw platform::PlatformError("no window manager");
      // Lifted before the window is destroyed in the next step, since init() had the close request
      // held back.
      window->setPreventClose(false);
      co_return;
    });
    steps.push_back([window]() -> QCoro::Task<void> {
      if (!window) throw platform::PlatformError("no window manager");
      window->destroy();
      co_return;
    });
    co_await desktop::runQuitSteps(std::move(steps), limit);
  } catch (...) {
  }
  // Outside the try, so the process ends whether the steps went through or threw. It calls the
  // local copy because the service may be gone after the await.
  endProcess(0);
}

namespace {

// "window_bounds" of the local settings.
class SettingsBoundsStore final : public WindowBoundsStore {
 public:
  explicit SettingsBoundsStore(std::shared_ptr<SettingsStorage> settings) : _settings(std::move(settings)) {}

  QCoro::Task<std::optional<SavedBounds>> read() override {
    const auto rect = co_await _settings->readWindowBounds();
    // Passed on as never saved, which makes the restore centre the window.
    if (!rect) co_return std::nullopt;
    co_return SavedBounds{rect->x(), rect->y(), rect->width(), rect->height()};
  }

  QCoro::Task<void> write(SavedBounds b) override {
    co_await _settings->writeWindowBounds(QRectF(b.left, b.top, b.width, b.height));
  }

 private:
  std::shared_ptr<SettingsStorage> _settings;
};

QString trayIconPath() {
  const auto* engine = engine::Engine::current();
  // filePath() returns an absolute assets path unchanged; a relative one, such as the fallback
  // used without an engine, is resolved against the program's folder.
  const QString assets = engine ? QString::fromStdString(engine->project().assetsPath()) : QStringLiteral("data/assets");
  // Beside the program, wherever it was started from.
  return QDir::cleanPath(QDir(QCoreApplication::applicationDirPath()).filePath(assets) + QLatin1Char('/') +
                         QLatin1String(DesktopWindowService::kTrayIconFile));
}

}  // namespace

bool initDesktopWindow(ProviderContainer& container, const QStringList& arguments) {
  auto instance = container.readShared(singleInstanceProvider);
  // Claimed before any window or tray work, so a second start leaves no trace of its own. If there
  // is no single-instance service, the start goes on without this check.
  if (instance && !instance->claim(QString::fromLatin1(DesktopWindowService::kInstanceName), arguments)) {
    // The arguments went to the running instance; nothing else starts here.
    endProcessNow(0);
    // Reached when endProcessNow only asked a running event loop to exit; false tells the caller
    // that no service was started.
    return false;
  }

  if (!g_service) {
    DesktopWindowService::Dependencies d;
    d.window = container.readShared(windowManagerProvider);
    d.tray = container.readShared(trayProvider);
    d.placement = desktop::systemWindowPlacement(d.window);
    // Without settings this is null, and bounds are then neither read nor written.
    d.bounds = settingsBoundsStore(container.readShared(settingsStorageProvider));
    d.trayIconPath = trayIconPath();
    g_service = new DesktopWindowService(std::move(d));
  }
  if (instance) {
    // What the other instance handed over is not used; it only wants the window.
    QObject::connect(instance.get(), &platform::SingleInstance::secondInstanceStarted, g_service,
                     [] { g_service->bringToFront(); });
  }
  g_service->init();
  return true;
}

// Null until initDesktopWindow has built the service, and still null in a start that was handed to
// a running instance.
DesktopWindowService* desktopWindowService() { return g_service; }

std::shared_ptr<WindowBoundsStore> settingsBoundsStore(std::shared_ptr<SettingsStorage> settings) {
  if (!settings) return nullptr;
  return std::make_shared<SettingsBoundsStore>(std::move(settings));
}

}  // namespace zelvo
