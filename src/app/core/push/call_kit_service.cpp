/*
 * Turns the data map of a push message into a request for the system's incoming-call screen and
 * passes later call changes on to it. One process-wide slot holds the screen: setScreen() fills
 * it, and the three coroutines read it on each call and finish at once while it is empty.
 * incomingCallFor() builds the request without touching that slot.
 */
#include "core/push/call_kit_service.h"

namespace zelvo {

namespace {

std::shared_ptr<IncomingCallScreen>& screenSlot() {
  static std::shared_ptr<IncomingCallScreen> screen;
  return screen;
}

QString text(const QVariantMap& data, const char* key) { return data.value(QLatin1String(key)).toString(); }

// A key holding a null counts as missing, but an empty string counts as present, so an empty
// from_name stays empty instead of taking the fallback title.
bool present(const QVariantMap& data, const char* key) {
  const auto it = data.constFind(QLatin1String(key));
  return it != data.constEnd() && !it->isNull();
}

}  // namespace

void CallKitService::setScreen(std::shared_ptr<IncomingCallScreen> screen) { screenSlot() = std::move(screen); }

std::optional<IncomingCall> CallKitService::incomingCallFor(const QVariantMap& data) {
  IncomingCall call;
  call.id = text(data, "call_id");
  if (call.id.isEmpty()) return std::nullopt;
  call.callerName = present(data, "from_name") ? text(data, "from_name") : QStringLiteral("Входящий звонок");
  call.appName = QStringLiteral("Zelvo");
  // Compared as text: the number 1 or the string "1" means video, while a boolean true converts to
  // "true" and gives an audio call.
  call.video = text(data, "video") == QLatin1String("1");
  call.extra = {
      {QStringLiteral("call_id"), call.id},
      {QStringLiteral("from_id"), text(data, "from_id")},
      {QStringLiteral("conversation_id"),
       present(data, "conversation_id") ? QVariant(text(data, "conversation_id")) : QVariant()},
  };
  call.ringtone = QStringLiteral("system_ringtone_default");
  call.backgroundColor = QStringLiteral("#0e1621");
  call.accentColor = QStringLiteral("#3390ec");
  call.handle = QStringLiteral("Zelvo");
  return call;
}

QCoro::Task<void> CallKitService::showIncoming(QVariantMap data) {
  auto call = incomingCallFor(data);
  // A local copy of the pointer keeps this screen alive until show() finishes, even if setScreen()
  // replaces it meanwhile.
  auto screen = screenSlot();
  if (!call || !screen) co_return;
  co_await screen->show(std::move(*call));
}

QCoro::Task<void> CallKitService::connected(QString callId) {
  auto screen = screenSlot();
  if (callId.isEmpty() || !screen) co_return;
  co_await screen->connected(std::move(callId));
}

QCoro::Task<void> CallKitService::end(QString callId) {
  auto screen = screenSlot();
  if (callId.isEmpty() || !screen) co_return;
  co_await screen->end(std::move(callId));
}

}  // namespace zelvo
