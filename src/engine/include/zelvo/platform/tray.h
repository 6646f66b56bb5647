#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "zelvo/engine/export.h"

namespace zelvo::platform {

struct TrayMenuItem {
  QString key;
  QString label;
};

// The system-tray icon. Failures throw PlatformError.
class ZELVO_ENGINE_EXPORT Tray : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kServiceId = "zelvo.tray";
  using QObject::QObject;

  virtual bool isAvailable() const = 0;
  virtual void setIcon(const QString& path) = 0;
  virtual void setToolTip(const QString& text) = 0;
  virtual void setMenu(const QList<TrayMenuItem>& items) = 0;
  virtual void destroy() = 0;

 signals:
  void clicked();
  void menuItemClicked(const QString& key);
};

}  // namespace zelvo::platform
