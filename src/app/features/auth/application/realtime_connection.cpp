/*
 * Ties the realtime service to the session: the constructor subscribes to the auth controller's
 * stateChanged, and follow rereads the whole state each time to choose between start and stop.
 */
#include "features/auth/application/realtime_connection.h"

#include "core/realtime/realtime_service.h"
#include "features/auth/application/auth_controller.h"

namespace zelvo {

const Provider<RealtimeConnection> realtimeConnectionProvider{
    "realtimeConnectionProvider", ProviderScope::App, [](ProviderContainer& c) {
      return std::make_shared<RealtimeConnection>(c.readShared(realtimeServiceProvider),
                                                  c.readShared(authControllerProvider));
    }};

RealtimeConnection::RealtimeConnection(std::shared_ptr<RealtimeService> service, std::shared_ptr<AuthController> auth,
                                       QObject* parent)
    : QObject(parent), _service(std::move(service)), _auth(std::move(auth)) {
  QObject::connect(_auth.get(), &AuthController::stateChanged, this, &RealtimeConnection::follow);
  // The signal reports only later changes, so a session that is already open would otherwise go
  // unnoticed.
  follow();
}

// Profile saves emit stateChanged too, so start can come again with the same id.
void RealtimeConnection::follow() {
  const AuthState& state = _auth->state();
  if (state.status == AuthStatus::Authenticated && state.user) {
    _service->start(state.user->id);  // not waited for; start catches everything itself
  } else {
    _service->stop();
  }
}

}  // namespace zelvo
