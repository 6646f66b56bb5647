#include "features/auth/application/auth_controller.h"

#include <QTimer>

namespace zelvo {

const Provider<AuthController> authControllerProvider{
    "authControllerProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<AuthController>(c); }};

AuthController::AuthController(ProviderContainer& container, QObject* parent)
    : QObject(parent), _container(container) {
  QTimer::singleShot(0, this, [this] { restore(); });
}

void AuthController::setState(AuthState state) {
  _state = std::move(state);
  emit stateChanged();
}

void AuthController::restore() {
  // No stored session can be read yet: start signed out.
  setState(AuthState{AuthStatus::Unauthenticated, std::nullopt, false, std::nullopt});
}

}  // namespace zelvo
