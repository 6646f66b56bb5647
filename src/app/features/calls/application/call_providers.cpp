// The call controller as the application holds it: the session's
// repository, the realtime events and the session's end.
#include "core/providers/platform_providers.h"
#include "core/realtime/realtime_service.h"
#include "core/realtime/realtime_streams.h"
#include "features/auth/application/auth_controller.h"
#include "features/calls/application/call_controller.h"
#include "features/calls/application/call_session.h"
#include "features/calls/application/webrtc_call_media.h"
#include "features/calls/data/call_repository.h"

namespace zelvo {

CallSession callSessionOf(ProviderContainer& c) {
  std::weak_ptr<AuthController> weakAuth = c.readShared(authControllerProvider);
  CallSession session;
  session.ownUserId = [weakAuth]() -> std::optional<qint64> {
    auto a = weakAuth.lock();
    if (!a || a->state().status != AuthStatus::Authenticated || !a->state().user) return std::nullopt;
    return a->state().user->id;
  };
  session.repository = [&c, ownUserId = session.ownUserId]() -> std::shared_ptr<CallRepository> {
    if (!ownUserId()) return nullptr;
    return c.readShared(callRepositoryProvider);
  };
  return session;
}

void CallController::listenTo(RealtimeEventStream& events) {
  if (_events) disconnect(_events);
  _events = connect(&events, &RealtimeEventStream::received, this, &CallController::_onSignal);
}


// The platform's media stack; none (a call then fails to connect) where no
// plug-in published one or it lacks its parts.
const Provider<CallMedia> callMediaProvider{"callMediaProvider", ProviderScope::App,
                                            [](ProviderContainer& c) -> std::shared_ptr<CallMedia> {
                                              std::shared_ptr<platform::WebRtc> rtc = c.readShared(webRtcProvider);
                                              if (!rtc || !rtc->isAvailable()) return nullptr;
                                              return std::make_shared<WebRtcCallMedia>(std::move(rtc));
                                            }};

const Provider<TimerFactory> callTimersProvider{"callTimersProvider", ProviderScope::App,
                                                [](ProviderContainer&) { return eventLoopTimers(); }};

const Provider<CallController> callControllerProvider{
    "callControllerProvider", ProviderScope::App, [](ProviderContainer& c) {
      std::shared_ptr<AuthController> auth = c.readShared(authControllerProvider);
      const CallSession session = callSessionOf(c);
      auto ownUserId = session.ownUserId;
      CallControllerDeps deps;
      deps.repository = session.repository;
      deps.media = c.readShared(callMediaProvider);
      deps.timers = c.readShared(callTimersProvider);
      deps.ownUserId = ownUserId;
      auto controller = std::make_shared<CallController>(std::move(deps));
      controller->listenTo(c.read(realtimeEventsProvider));
      QObject::connect(auth.get(), &AuthController::stateChanged, controller.get(),
                       [controller = controller.get(), ownUserId] { controller->onSessionChanged(ownUserId()); });
      return controller;
    }};

}  // namespace zelvo
