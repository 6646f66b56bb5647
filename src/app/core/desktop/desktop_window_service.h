#pragma once

#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/desktop/window_geometry.h"
#include "core/providers/provider_container.h"
#include "zelvo/platform/tray.h"

namespace zelvo::platform { class WindowManager; }
namespace zelvo::desktop { class WindowPlacement; }

namespace zelvo {

struct DesktopTimings {
  std::chrono::milliseconds placementPause{120};
  std::chrono::milliseconds saveDelay{600};
  std::chrono::milliseconds quitStepLimit{2000};
};

class SettingsStorage;

// Where the window's rectangle is kept between runs.
class WindowBoundsStore {
 public:
  virtual ~WindowBoundsStore() = default;
  // Nothing when never written or unreadable.
  virtual QCoro::Task<std::optional<desktop::SavedBounds>> read() = 0;
  virtual QCoro::Task<void> write(desktop::SavedBounds bounds) = 0;
};

// The main window as a desktop program: its size and place, close to the
// tray, back to the front on demand, and the tray icon with its way out.
class DesktopWindowService : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kInstanceName = "zelvo_app";
  static constexpr const char* kWindowTitle = "Zelvo";
  static constexpr const char* kTrayToolTip = "Zelvo";
  static constexpr const char* kTrayIconFile = "tray/app_icon.ico";  // inside the assets folder
  static constexpr QSize kDefaultSize{1100, 760};
  static constexpr QSize kMinimumSize{480, 480};

  struct Dependencies {
    std::shared_ptr<platform::WindowManager> window;
    std::shared_ptr<platform::Tray> tray;
    std::shared_ptr<desktop::WindowPlacement> placement;
    std::shared_ptr<WindowBoundsStore> bounds;
    QString trayIconPath;
    DesktopTimings timings;
    // Ends the process with the code: through Qt's event loop when one runs.
    std::function<void(int)> endProcess;
  };

  explicit DesktopWindowService(Dependencies dependencies, QObject* parent = nullptr);

  // Takes the window over from the host; the placement runs on by itself and
  // reports windowPlaced() when done.
  void init();

  void bringToFront();

  // Window-manager events.
  void onWindowClose();
  void onWindowResized();
  void onWindowMoved();

  // Tray events.
  void onTrayIconMouseDown();
  void onTrayIconRightMouseDown();
  void onTrayMenuItemClick(int id);

 signals:
  void windowPlaced();

 private:
  QCoro::Task<void> _readyStep();
  QCoro::Task<void> _win32Restore(std::optional<desktop::SavedBounds> saved);
  void _win32CenterOnPrimary(quintptr hwnd);
  void _ensureVisible();
  bool _win32OnScreen(const desktop::PxRect& rect);
  std::optional<desktop::PxRect> _win32Bounds();
  quintptr _hwnd();
  void _scheduleSaveBounds();
  QCoro::Task<void> _saveBounds();
  void _initTray();
  QCoro::Task<void> _quit();

  Dependencies _d;
  QTimer _saveTimer;
  QList<platform::TrayMenuItem> _menu;
  // Without a notification area a hidden window could not be brought back.
  bool _closeQuits = false;
};

// Start-up step of main: the single-instance guard, then the window. False
// when another instance runs: the arguments went to it and this process ends
// with code 0 (at once where the host runs its own message loop, else when
// control is back in Qt's loop).
bool initDesktopWindow(ProviderContainer& container, const QStringList& arguments);

// The one service of the process once initDesktopWindow has run; never released.
DesktopWindowService* desktopWindowService();

// The rectangle as the setting "window_bounds".
std::shared_ptr<WindowBoundsStore> settingsBoundsStore(std::shared_ptr<SettingsStorage> settings);

}  // namespace zelvo
