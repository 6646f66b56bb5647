/*
 * Defines the two app-wide push providers, joins the root view's two callbacks into one
 * call-action handler, and maps a background push message onto CallKitService by its type. The
 * background handler works from its argument alone and needs no PushService.
 */
#include "core/push/push_service.h"

#include "core/network/api_client.h"

namespace zelvo {

const Provider<PushService> pushServiceProvider{
    "pushServiceProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<PushService>(c.readShared(apiClientProvider)); }};

const Provider<PushConnection> pushConnectionProvider{
    "pushConnectionProvider", ProviderScope::App, [](ProviderContainer&) { return std::make_shared<PushConnection>(); }};

void PushService::setCallbacks(std::function<void(qint64)> openConversation,
                               std::function<void(const CallKitEvent&)> toCallController) {
  // Copied here because the next statement moves the same function into the lambda; in the other
  // order the member could end up empty.
  onOpenConversation = openConversation;
  onCallAction = [open = std::move(openConversation), calls = std::move(toCallController)](const CallKitEvent& event) {
    if (calls) calls(event);
    // An accepted call without a conversation id still reaches the call controller but opens
    // nothing.
    if (event.action == CallKitAction::Accept && event.conversationId && open) open(*event.conversationId);
  };
}

QCoro::Task<void> firebaseMessagingBackgroundHandler(QVariantMap message) {
  const QString type = message.value(QStringLiteral("type")).toString();
  if (type == QLatin1String("call")) {
    co_await CallKitService::showIncoming(std::move(message));
  } else if (type == QLatin1String("call_cancel")) {
    co_await CallKitService::end(message.value(QStringLiteral("call_id")).toString());
  }
}

}  // namespace zelvo
