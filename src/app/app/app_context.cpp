/*
 * Keeps the one AppContext that QML sees in a guarded pointer and answers its getters by reading
 * providers from the container behind it.
 */
#include "app/app_context.h"

#include <QQmlEngine>

#include "core/providers/app_container.h"

namespace zelvo {

namespace {
QPointer<AppContext> g_instance;
}

AppContext::AppContext(ProviderContainer* container, QObject* parent) : QObject(parent), _container(container) {}

AppContext::~AppContext() {
  // A context that was already replaced must not clear its successor.
  if (g_instance == this) setInstance(nullptr);
}

void AppContext::setInstance(AppContext* context) {
  g_instance = context;
  setAppContainer(context ? context->_container : nullptr);
}
AppContext* AppContext::instance() { return g_instance; }

AppContext* AppContext::create(QQmlEngine*, QJSEngine*) {
  AppContext* context = g_instance;
  // Without this the engine would take ownership of the singleton and delete an object that C++
  // code holds.
  if (context) QQmlEngine::setObjectOwnership(context, QQmlEngine::CppOwnership);
  return context;
}

Router* AppContext::router() { return &_container->read(routerProvider); }
CallController* AppContext::call() { return &_container->read(callControllerProvider); }
GroupCallController* AppContext::groupCall() { return &_container->read(groupCallControllerProvider); }
AuthController* AppContext::auth() { return &_container->read(authControllerProvider); }

}  // namespace zelvo
