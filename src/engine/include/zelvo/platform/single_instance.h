#pragma once

#include <QObject>
#include <QStringList>

#include "zelvo/engine/export.h"

namespace zelvo::platform {

// One running instance per user, guarded by a named local socket (a named
// pipe on Windows). A second instance writes its arguments to it as one JSON
// array of texts in UTF-8 and closes it.
class ZELVO_ENGINE_EXPORT SingleInstance : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kServiceId = "zelvo.single_instance";
  using QObject::QObject;

  // True when this process is now the running instance; false when another
  // one runs, in which case the arguments have been handed to it.
  virtual bool claim(const QString& name, const QStringList& arguments) = 0;

 signals:
  // Another instance was started; the guard has also raised the window.
  void secondInstanceStarted(const QStringList& arguments);
};

}  // namespace zelvo::platform
