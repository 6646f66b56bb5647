// The group call as the application holds it: the session's repository, the
// media stack, the realtime events and channel, and the session's end.
#include "core/providers/platform_providers.h"
#include "core/realtime/realtime_service.h"
#include "core/realtime/realtime_streams.h"
#include "features/auth/application/auth_controller.h"
#include "features/calls/application/call_controller.h"
#include "features/calls/application/call_session.h"
#include "features/calls/application/group/group_call_controller.h"

namespace zelvo {

void GroupCallController::listenTo(RealtimeEventStream& events) {
  // Calling this again moves the controller to the new stream. Without the cut, passing the same
  // stream twice would run _onEvent twice for each event.
  if (_events) disconnect(_events);
  _events = connect(&events, &RealtimeEventStream::received, this, &GroupCallController::_onEvent);
}

const Provider<GroupCallController> groupCallControllerProvider{
    "groupCallControllerProvider", ProviderScope::App, [](ProviderContainer& c) {
      std::shared_ptr<AuthController> auth = c.readShared(authControllerProvider);
      const CallSession session = callSessionOf(c);
      auto ownUserId = session.ownUserId;
      GroupCallDeps deps;
      deps.repository = session.repository;
      deps.webrtc = c.readShared(webRtcProvider);
      deps.timers = c.readShared(callTimersProvider);
      deps.ownUserId = ownUserId;
      std::shared_ptr<RealtimeService> realtime = c.readShared(realtimeServiceProvider);
      // The controller stores the closure below, so a shared pointer in it would keep the realtime
      // service alive as long as the controller. Once the service is gone, a subscription request
      // ends without doing anything.
      std::weak_ptr<RealtimeService> weakRealtime = realtime;
      deps.subscribeConversation = [weakRealtime](qint64 id) -> QCoro::Task<> {
        if (auto r = weakRealtime.lock()) co_await r->subscribeConversation(id);
      };
      auto controller = std::make_shared<GroupCallController>(std::move(deps));
      controller->listenTo(c.read(realtimeEventsProvider));
      auto lastUser = std::make_shared<std::optional<qint64>>(ownUserId());
      // The controller is the context object, so the connection ends with it and the raw pointer
      // in the lambda stays valid. Capturing the shared pointer instead would let the connection
      // keep its own receiver alive.
      QObject::connect(auth.get(), &AuthController::stateChanged, controller.get(),
                       [controller = controller.get(), ownUserId, lastUser] {
                         const auto now = ownUserId();
                         // A state change that keeps the user is ignored: 7 to 7 returns here,
                         // while 7 to no user reaches onSessionChanged with an empty id.
                         if (now == *lastUser) return;
                         *lastUser = now;
                         controller->onSessionChanged(now);
                       });
      return controller;
    }};

}  // namespace zelvo
