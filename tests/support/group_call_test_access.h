#pragma once
// What tests do to a group call controller that the app never does: hold a
// call without media, and release the local renderer at a party's end.

#include <QPointer>
#include <optional>

#include "features/calls/application/group/group_call_controller.h"

namespace zelvo {

struct GroupCallTestAccess {
  static void holdCall(GroupCallController& calls, std::optional<qint64> conversationId) {
    if (calls._state.conversationId == conversationId) return;
    GroupCallState s;
    if (conversationId) {
      s.conversationId = conversationId;
      s.startedAt = calls._now();
    }
    calls._setState(std::move(s));
  }

  static QCoro::Task<void> shutdown(GroupCallController& calls) {
    QPointer<GroupCallController> self(&calls);
    QObject::disconnect(calls._events);
    co_await calls._teardown();
    if (!self) co_return;
    if (calls._localRendererReady && calls._localRenderer) {
      calls._localRendererReady = false;
      co_await calls._localRenderer->dispose();
    }
  }
};

}  // namespace zelvo
