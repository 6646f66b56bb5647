/*
 * Shows a tray icon and turns its activations and menu choices into the signals clicked,
 * rightClicked and menuItemClicked. The icon object is created on first need, and the menu is kept
 * apart from it: a listener answers rightClicked by calling popUpMenu.
 */
#include "tray/tray_plugin.h"

#include <QAction>
#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <memory>

#include "zelvo/engine/engine.h"
#include "zelvo/platform/platform_error.h"
#include "zelvo/platform/tray.h"

namespace {

using zelvo::platform::PlatformError;

class QtTray final : public zelvo::platform::Tray {
 public:
  bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

  void setIcon(const QString& path) override {
    if (!isAvailable()) throw PlatformError("no system tray on this desktop");
    if (!QFileInfo::exists(path)) throw PlatformError(("icon file not found: " + path).toStdString());
    const QIcon icon(path);
    // QIcon's constructor reports no failure; a file it cannot decode shows up as an icon without
    // sizes.
    if (icon.availableSizes().isEmpty()) throw PlatformError(("icon file unreadable: " + path).toStdString());
    ensureIcon()->setIcon(icon);
    _icon->show();
  }

  // May create the icon object, but does not show it; that happens in setIcon.
  void setToolTip(const QString& text) override { ensureIcon()->setToolTip(text); }

  void setMenu(const QList<zelvo::platform::TrayMenuItem>& items) override {
    auto menu = std::make_unique<QMenu>();
    for (const auto& item : items) {
      if (item.separator) {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(item.label);
      const int id = item.id;
      // The id is captured by value, because the menu outlives the caller's list.
      QObject::connect(action, &QAction::triggered, this, [this, id] { emit menuItemClicked(id); });
    }
    // Released first so that the pointer does not delete the old menu at once: one of its actions
    // may be the one asking for the new menu.
    if (_menu) _menu.release()->deleteLater();
    _menu = std::move(menu);
  }

  void popUpMenu() override {
    if (!_menu || !_icon) return;
    _menu->popup(QCursor::pos());
    // Without this a click elsewhere does not close the menu on Windows.
    _menu->activateWindow();
  }

  // Leaves both pointers null, so a second call does nothing, and a later setIcon starts with a
  // new icon but no menu until setMenu is called.
  void destroy() override {
    // Later, not now: the request may come from one of the menu's own actions.
    if (_menu) {
      _menu->close();
      _menu.release()->deleteLater();
    }
    if (_icon) {
      _icon->hide();
      _icon.release()->deleteLater();
    }
  }

 private:
  QSystemTrayIcon* ensureIcon() {
    if (!_icon) {
      // No context menu is handed to Qt: the listener decides when it opens.
      _icon = std::make_unique<QSystemTrayIcon>();
      QObject::connect(_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        switch (r) {
          case QSystemTrayIcon::Trigger:
          case QSystemTrayIcon::DoubleClick:
            emit clicked();
            break;
          case QSystemTrayIcon::Context:
            emit rightClicked();
            break;
          // Other activations, such as a middle click, are ignored.
          default:
            break;
        }
      });
    }
    return _icon.get();
  }

  std::unique_ptr<QSystemTrayIcon> _icon;
  std::unique_ptr<QMenu> _menu;
};

}  // namespace

void TrayPluginRegisterWithRegistrar(zelvo::engine::PluginRegistrar* registrar) {
  registrar->services().publish<zelvo::platform::Tray>(std::make_shared<QtTray>());
}
