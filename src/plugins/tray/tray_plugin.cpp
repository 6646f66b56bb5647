#include "tray/tray_plugin.h"

#include <QAction>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include "zelvo/engine/engine.h"
#include "zelvo/platform/platform_error.h"
#include "zelvo/platform/tray.h"

namespace {

class QtTray final : public zelvo::platform::Tray {
 public:
  bool isAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

  void setIcon(const QString& path) override {
    if (!QFileInfo::exists(path)) throw zelvo::platform::PlatformError("tray icon file not found");
    ensureIcon()->setIcon(QIcon(path));
    _icon->show();
  }

  void setToolTip(const QString& text) override { ensureIcon()->setToolTip(text); }

  void setMenu(const QList<zelvo::platform::TrayMenuItem>& items) override {
    ensureIcon();
    _menu = std::make_unique<QMenu>();
    for (const auto& item : items) {
      QAction* action = _menu->addAction(item.label);
      const QString key = item.key;
      QObject::connect(action, &QAction::triggered, this, [this, key] { emit menuItemClicked(key); });
    }
    _icon->setContextMenu(_menu.get());
  }

  void destroy() override {
    if (_icon) _icon->hide();
    _icon.reset();
    _menu.reset();
  }

 private:
  QSystemTrayIcon* ensureIcon() {
    if (!_icon) {
      _icon = std::make_unique<QSystemTrayIcon>();
      QObject::connect(_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) emit clicked();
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
