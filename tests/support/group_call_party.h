#pragma once

// One party of a group call on a real media stack: a client signed in to the
// local service as one user, with its realtime connection and its group call
// controller on the given stack. Several share one process (and one stack).
#include <QtTest>
#include <memory>

#include "core/realtime/realtime_service.h"
#include "core/realtime/realtime_streams.h"
#include "core/realtime/realtime_timers.h"
#include "features/auth/application/realtime_connection.h"
#include "features/calls/application/group/group_call_controller.h"
#include "features/calls/data/call_repository.h"
#include "local_service/realtime/realtime_server.h"
#include "local_service/state/conversation_store.h"
#include "support/await_task.h"
#include "support/deadlines.h"
#include "support/group_call_test_access.h"
#include "support/signed_in_client.h"

namespace zelvo::test {

struct GroupCallParty {
  GroupCallParty(local_service::LocalService& service, qint64 user, std::shared_ptr<platform::WebRtc> rtc)
      : userId(user) {
    auto* server = local_service::RealtimeServer::of(service);
    const QString channel = RealtimeService::userChannel(user);
    const int before = server->subscribeCount(channel);
    client = std::make_unique<SignedInClient>(service, user);
    ProviderContainer* c = client->container.get();
    GroupCallDeps deps;
    deps.repository = [c] { return c->readShared(callRepositoryProvider); };
    deps.webrtc = std::move(rtc);
    deps.timers = eventLoopTimers();
    deps.ownUserId = [user] { return std::optional<qint64>(user); };
    std::weak_ptr<RealtimeService> realtime = c->readShared(realtimeServiceProvider);
    deps.subscribeConversation = [realtime](qint64 id) -> QCoro::Task<> {
      if (auto r = realtime.lock()) co_await r->subscribeConversation(id);
    };
    calls = std::make_unique<GroupCallController>(std::move(deps));
    c->read(realtimeConnectionProvider);
    calls->listenTo(c->read(realtimeEventsProvider));
    // Signals reach a user only once its own channel is held.
    if (!QTest::qWaitFor([&] { return server->subscribeCount(channel) > before; }, test::deadline(10000)))
      qWarning("group call party: its own channel was never subscribed");
  }
  ~GroupCallParty() {
    if (calls) awaitTask(GroupCallTestAccess::shutdown(*calls));
    calls.reset();
    client.reset();
  }

  // Joined once the room answered and the heartbeat runs. Joining opens the
  // member's camera and microphone first, which on a loaded machine takes
  // as long as any media step: the same deadline as the media waits.
  bool join(qint64 conversationId) {
    calls->join(conversationId, QStringLiteral("Созвон"));
    return QTest::qWaitFor([&] { return calls->heartbeatRunning(); }, test::deadline(kJoinMs));
  }
  static constexpr int kJoinMs = 15000;
  int connectedLegs() const {
    int n = 0;
    for (qint64 id : calls->legs().keys())
      if (calls->legs().value(id)->connectionState == platform::PeerConnectionState::Connected) ++n;
    return n;
  }
  // What this party shows of peer's video; null without a leg to peer.
  platform::RendererPtr sees(qint64 peer) const {
    LegPtr leg = calls->legs().value(peer);
    return leg ? leg->renderer : nullptr;
  }
  int framesFrom(qint64 peer) const {
    auto r = sees(peer);
    return r ? r->framesRendered() : 0;
  }

  qint64 userId;
  std::unique_ptr<SignedInClient> client;
  std::unique_ptr<GroupCallController> calls;
};

// A group of these users (the first owns it) in the service's store.
inline qint64 addCallGroup(local_service::LocalService& service, const QList<qint64>& members) {
  local_service::DemoConversation c;
  c.type = QStringLiteral("group");
  c.name = QStringLiteral("Созвон");
  for (qint64 id : members) c.members.append(local_service::DemoMember{id});
  return service.state().conversations.addConversation(std::move(c)).id;
}

}  // namespace zelvo::test
