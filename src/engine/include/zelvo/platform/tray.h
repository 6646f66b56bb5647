#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "zelvo/engine/export.h"

namespace zelvo::platform {

struct TrayMenuItem {
  QString key;
  QString label;
  int id = 0;             // reported by menuItemClicked
  bool separator = false;  // a separator has neither key nor label
};

// The system-tray icon. Failures throw PlatformError.
class ZELVO_ENGINE_EXPORT Tray : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kServiceId = "zelvo.tray";
  using QObject::QObject;

  // Whether the desktop has a notification area at all.
  virtual bool isAvailable() const = 0;
  virtual void setIcon(const QString& path) = 0;
  virtual void setToolTip(const QString& text) = 0;
  virtual void setMenu(const QList<TrayMenuItem>& items) = 0;
  // Opens the menu at the pointer.
  virtual void popUpMenu() = 0;
  // Takes the icon away.
  virtual void destroy() = 0;

 signals:
  void clicked();       // left button on the icon
  void rightClicked();  // right button on the icon; the menu is not opened by itself
  void menuItemClicked(int id);
};

}  // namespace zelvo::platform
