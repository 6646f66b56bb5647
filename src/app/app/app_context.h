#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include "core/navigation/router.h"
#include "core/providers/provider_container.h"
#include "features/auth/application/auth_controller.h"
#include "features/calls/application/call_controller.h"
#include "features/calls/application/group/group_call_controller.h"

class QJSEngine;
class QQmlEngine;

namespace zelvo {

// What QML reaches of the application, as the singleton "App". It only
// exposes objects that the provider container owns.
class AppContext : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(App)
  QML_SINGLETON
  Q_PROPERTY(zelvo::Router* router READ router CONSTANT)
  Q_PROPERTY(zelvo::CallController* call READ call CONSTANT)
  Q_PROPERTY(zelvo::GroupCallController* groupCall READ groupCall CONSTANT)
  Q_PROPERTY(zelvo::AuthController* auth READ auth CONSTANT)
  Q_PROPERTY(QString title READ title CONSTANT)
 public:
  explicit AppContext(ProviderContainer* container, QObject* parent = nullptr);
  ~AppContext() override;

  // The instance that QML gets; set before the first QML component loads.
  // Its container becomes the one core and features reach (appContainer()).
  static void setInstance(AppContext* context);
  static AppContext* instance();
  static AppContext* create(QQmlEngine*, QJSEngine*);

  ProviderContainer& container() { return *_container; }
  Router* router();
  CallController* call();
  GroupCallController* groupCall();
  AuthController* auth();
  QString title() const { return QStringLiteral("Zelvo Зелво"); }

 private:
  ProviderContainer* _container;
};

}  // namespace zelvo
