#pragma once

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QTest>
#include <functional>
#include <memory>

#include "app/zelvo_app.h"
#include "client_support/local_client.h"
#include "core/navigation/router.h"
#include "core/providers/platform_providers.h"
#include "local_service/local_service.h"
#include "support/deadlines.h"
#include "support/fake_secure_storage.h"
#include "support/quick_find.h"
#include "support/requests_ended.h"

namespace zelvo::test {

// The client's root view in a window of its own, over a container whose
// secure store is store and whose service is the test's; configure runs
// before the application starts (more fakes, another REST client).
class ClientWindow {
 public:
  ClientWindow(local_service::LocalService& service, QSize size,
               std::shared_ptr<FakeSecureStorage> store = std::make_shared<FakeSecureStorage>(),
               const std::function<void(ProviderContainer&)>& configure = {}) {
    container.overrideValue<platform::SecureStorage>(secureStorageProvider, std::move(store));
    local_client::useLocalService(container, service);
    if (configure) configure(container);
    window.resize(size);
    app = std::make_unique<ZelvoApp>(container, &engine, &window);
    QString error;
    started = app->start(&error);
    if (!started) qWarning("%s", qPrintable(error));
    window.show();
    exposed = QTest::qWaitForWindowExposed(&window, test::deadline(5000));
  }
  ~ClientWindow() {
    app.reset();
    // Deferred deletions of the pages go before the engine.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Waited for once the container has gone too.
    requestsEnded.watch(container);
  }

  // For keyboard input: true once the window is the active one.
  bool activate() {
    window.requestActivate();
    return QTest::qWaitForWindowActive(&window, test::deadline(5000));
  }

  Router& router() { return container.read(routerProvider); }
  QQuickItem* find(const QString& name) { return findItem(window.contentItem(), name); }

  // First, so it goes last.
  RequestsEnded requestsEnded;
  ProviderContainer container;
  QQuickWindow window;
  QQmlEngine engine;
  std::unique_ptr<ZelvoApp> app;
  bool started = false;
  bool exposed = false;
};

}  // namespace zelvo::test
