#pragma once

// A container signed in against the local service as the running application
// has it (the app context installed for QML), for programs that draw screens.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <memory>

#include "app/app_context.h"
#include "client_support/local_client.h"
#include "features/auth/application/auth_controller.h"

namespace zelvo::local_client {

struct SignedInApp {
  explicit SignedInApp(local_service::LocalService& service, qint64 userId = 1) {
    useLocalSession(container, service, userId);
    context = std::make_unique<AppContext>(&container);
    AppContext::setInstance(context.get());
    AuthController& auth = container.read(authControllerProvider);
    QElapsedTimer t;
    t.start();
    while (auth.state().status == AuthStatus::Unknown && t.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  ~SignedInApp() {
    AppContext::setInstance(nullptr);
    container.clear();
  }
  SignedInApp(const SignedInApp&) = delete;
  SignedInApp& operator=(const SignedInApp&) = delete;

  ProviderContainer container;
  std::unique_ptr<AppContext> context;
};

}  // namespace zelvo::local_client
