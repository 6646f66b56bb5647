/*
 * Turns message actions into a change in the conversation store followed by the matching realtime
 * broadcast, and guards the routes that lead to them. A routed request passes through the caller
 * check, the id parse and the read check before its handler runs. The testing functions look up
 * their target by id and then call the same messaging functions, skipping the HTTP checks. The
 * store holds all state; the order is to change it first and broadcast after, since the broadcasts
 * carry what it then holds.
 */
#include "local_service/state/messaging.h"

#include "local_service/local_service.h"

namespace local_service {

namespace messaging {

std::optional<qint64> decimalId(const QString& text) {
  // Eighteen digits stay below the qint64 maximum of about 9.2e18, so the conversion further down
  // cannot overflow.
  if (text.isEmpty() || text.size() > 18) return std::nullopt;
  // Checked by hand because toLongLong would also take a sign or surrounding spaces: "+5" gives
  // none, while "007" gives 7.
  for (QChar ch : text)
    if (ch < u'0' || ch > u'9') return std::nullopt;
  const qint64 id = text.toLongLong();
  return id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

std::optional<qint64> jsonInt(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double d = value.toDouble();
  // Within this range a double holds integers exactly (the limit is 2^53, about 9.007e15) and the
  // cast to qint64 is defined.
  if (d < -9.0e15 || d > 9.0e15) return std::nullopt;
  const qint64 i = qint64(d);
  // The cast drops the fraction, so 2.5 becomes 2 and fails the comparison, while 3.0 passes as 3.
  return double(i) == d ? std::optional<qint64>(i) : std::nullopt;
}

HttpResponse unauthenticated() { return HttpResponse::error(401, "Unauthenticated."); }
HttpResponse notFound(const QString& message) { return HttpResponse::error(404, message); }
HttpResponse forbidden(const QString& message) { return HttpResponse::error(403, message); }
HttpResponse invalid(const QString& field, const QString& message) {
  return HttpResponse::error(422, message, QJsonObject{{field, QJsonArray{message}}});
}

DemoConversation* readableConversation(LocalService& service, const QString& segment, qint64 userId,
                                       HttpResponse* error) {
  ConversationStore& store = service.state().conversations;
  // A malformed id ends in the same 404 as an unknown one.
  const auto id = decimalId(segment);
  DemoConversation* c = id ? store.conversation(*id) : nullptr;
  if (!c) {
    *error = notFound(QStringLiteral("Беседа не найдена."));
    return nullptr;
  }
  if (!store.canRead(*c, userId)) {
    *error = forbidden();
    return nullptr;
  }
  return c;
}

void conversationRoute(LocalService& service, const QByteArray& method, const QString& pattern,
                       ConversationHandler handler) {
  // The service is captured by reference, so it must outlive the route; the handler is moved in
  // and owned by it.
  service.route(method, pattern, [&service, handler = std::move(handler)](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    HttpResponse error;
    DemoConversation* c = readableConversation(service, request.params.value(0), *userId, &error);
    if (!c) return error;
    return handler(request, *userId, *c);
  });
}

DemoMessage& post(LocalService& service, DemoMessage m) {
  DemoMessage& saved = service.state().conversations.addMessage(std::move(m));
  messageCreated(service, saved);
  return saved;
}

void edit(LocalService& service, DemoMessage& m, const QString& body) {
  m.body = body;
  m.editedAt = QDateTime::currentDateTimeUtc();
  messageChanged(service, m);
}

bool remove(LocalService& service, qint64 messageId) {
  ConversationStore& store = service.state().conversations;
  const DemoMessage* m = store.message(messageId);
  if (!m) return false;
  // Copied before the removal, since m may not outlive it and the broadcast still needs the
  // conversation.
  const qint64 cid = m->conversationId;
  store.removeMessage(messageId);
  messageRemoved(service, messageId, cid);
  return true;
}

void typing(LocalService& service, qint64 conversationId, qint64 userId) {
  broadcastToConversation(service, conversationId, QStringLiteral("UserTyping"), QJsonObject{{"userId", userId}});
}

qint64 read(LocalService& service, DemoConversation& c, qint64 userId, qint64 messageId) {
  const qint64 mark = service.state().conversations.markRead(c, userId, messageId);
  // Sends the mark held, not the one asked for: with the mark at 40, a request for 25 broadcasts
  // and returns 40.
  broadcastToConversation(service, c.id, QStringLiteral("read"),
                          QJsonObject{{"user_id", userId}, {"last_read_message_id", mark}});
  return mark;
}

void join(LocalService& service, DemoConversation& c, qint64 userId) {
  ConversationStore& store = service.state().conversations;
  if (c.isMember(userId)) return;
  // Membership comes before the broadcast, which goes to the members' user channels and would
  // otherwise miss the joiner.
  store.addMember(c, userId);
  const DemoMessage& m = store.addSystemMessage(c.id, userId, QStringLiteral("member_join"));
  messageCreated(service, m);
}

}  // namespace messaging

namespace testing {

const DemoMessage* postAs(LocalService& service, qint64 userId, qint64 conversationId, const QString& body,
                          qint64 topicId) {
  if (!service.state().conversations.conversation(conversationId)) return nullptr;
  DemoMessage m;
  m.conversationId = conversationId;
  m.userId = userId;
  m.body = body;
  m.topicId = topicId;
  return &messaging::post(service, std::move(m));
}

bool editMessage(LocalService& service, qint64 messageId, const QString& body) {
  DemoMessage* m = service.state().conversations.message(messageId);
  if (!m) return false;
  messaging::edit(service, *m, body);
  return true;
}

bool deleteMessage(LocalService& service, qint64 messageId) { return messaging::remove(service, messageId); }

bool typeAs(LocalService& service, qint64 userId, qint64 conversationId) {
  if (!service.state().conversations.conversation(conversationId)) return false;
  messaging::typing(service, conversationId, userId);
  return true;
}

qint64 readAs(LocalService& service, qint64 userId, qint64 conversationId, qint64 messageId) {
  DemoConversation* c = service.state().conversations.conversation(conversationId);
  if (!c) return 0;
  // In a conversation without messages lastMessageId is 0 too, so 0 is passed on as the mark.
  return messaging::read(service, *c, userId, messageId ? messageId : c->lastMessageId());
}

}  // namespace testing

}  // namespace local_service
