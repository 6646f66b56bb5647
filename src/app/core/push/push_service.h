#pragma once

#include <QVariantMap>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "core/push/call_kit_service.h"

namespace zelvo {

class ApiClient;

// The hooks of a push-message service. Nothing delivers push messages to
// this client, so the callbacks are set (by the root view) but never called.
class PushService {
 public:
  explicit PushService(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

  std::function<void(qint64 conversationId)> onOpenConversation;
  std::function<void(const CallKitEvent& event)> onCallAction;

  ApiClient* api() const { return _api.get(); }

  // What the root view sets on each of its builds: opening a conversation,
  // and an answer on the incoming-call screen, which goes to the call
  // controller first and, accepted with a conversation, opens that too.
  void setCallbacks(std::function<void(qint64 conversationId)> openConversation,
                    std::function<void(const CallKitEvent& event)> toCallController);

 private:
  std::shared_ptr<ApiClient> _api;
};

extern const Provider<PushService> pushServiceProvider;

// Watched by the root view for the whole run. No push service is connected
// here and nothing is registered with the messaging service.
struct PushConnection {};
extern const Provider<PushConnection> pushConnectionProvider;

// A push message that arrived in the background: "call" shows the incoming
// call, "call_cancel" ends it, any other type is ignored.
QCoro::Task<void> firebaseMessagingBackgroundHandler(QVariantMap message);

}  // namespace zelvo
