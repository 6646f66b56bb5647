#pragma once

#include <QObject>

#include "core/providers/provider_container.h"
#include "features/auth/application/auth_state.h"

namespace zelvo {

// Holds the session state and restores it at start.
class AuthController : public QObject {
  Q_OBJECT
 public:
  explicit AuthController(ProviderContainer& container, QObject* parent = nullptr);

  const AuthState& state() const { return _state; }
  // Replaces the state whole and tells the watchers.
  void setState(AuthState state);

 signals:
  void stateChanged();

 private:
  void restore();

  ProviderContainer& _container;
  AuthState _state;
};

extern const Provider<AuthController> authControllerProvider;

}  // namespace zelvo
