#pragma once

// A client's container signed in to the local service as one demo user,
// with the application context that QML-facing objects read, and manual
// timers for the search debounce.
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>

#include "app/app_context.h"
#include "client_support/local_client.h"
#include "core/providers/platform_providers.h"
#include "core/storage/token_storage.h"
#include "features/auth/application/auth_controller.h"
#include "features/search/application/search_timers.h"
#include "local_service/local_service.h"
#include "support/deadlines.h"
#include "support/fake_secure_storage.h"
#include "support/manual_clock.h"

namespace zelvo::test {

class SignedInClient {
 public:
  // userId 0: nobody signed in. configure runs before the session starts
  // (to put fakes into the container).
  SignedInClient(local_service::LocalService& service, qint64 userId,
                 std::function<void(ProviderContainer&)> configure = {})
      : store(std::make_shared<FakeSecureStorage>()), clock(std::make_shared<ManualClock>()) {
    if (userId > 0) store->values.insert(TokenStorage::kKey, service.state().issueToken(userId));
    container = std::make_unique<ProviderContainer>();
    container->overrideValue<platform::SecureStorage>(secureStorageProvider, store);
    local_client::useLocalService(*container, service);
    container->overrideValue<TimerFactory>(searchTimersProvider, clock);
    if (configure) configure(*container);
    context = std::make_unique<AppContext>(container.get());
    AppContext::setInstance(context.get());
    AuthController& auth = container->read(authControllerProvider);
    QSignalSpy changed(&auth, &AuthController::stateChanged);
    while (auth.state().status == AuthStatus::Unknown)
      if (!changed.wait(test::deadline(10000))) break;
  }
  ~SignedInClient() {
    AppContext::setInstance(nullptr);
    container->clear();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  AuthController& auth() { return container->read(authControllerProvider); }
  bool signedIn() { return auth().state().status == AuthStatus::Authenticated; }

  std::shared_ptr<FakeSecureStorage> store;
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<ProviderContainer> container;
  std::unique_ptr<AppContext> context;
};

}  // namespace zelvo::test
