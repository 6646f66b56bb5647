// Testing controls over HTTP: act as any demo user (post, edit, delete, type,
// read) and add conversations, so a second terminal can drive a running client.
#include <QJsonArray>

#include "local_service/local_service.h"
#include "local_service/state/messaging.h"

namespace local_service {

namespace {

using namespace messaging;

// Yields an id only when the state knows that user, so a handler that gets a value can act as the
// user without another lookup. A missing user_id and an unknown one look the same to the caller:
// both give nullopt.
std::optional<qint64> userOf(LocalService& service, const QJsonObject& body) {
  const auto id = jsonInt(body.value(QLatin1String("user_id")));
  return id && service.state().user(*id) ? id : std::nullopt;
}

// The reply of the handlers that insist on a user. The seed route does not use it and falls back
// to user 1.
HttpResponse noUser() { return invalid(QStringLiteral("user_id"), QStringLiteral("Нет такого пользователя.")); }

}  // namespace

ZELVO_LOCAL_ROUTES(installMessagingTestingRoutes) {
  // {"user_id", "body", "topic_id"?}
  service.route("POST", "/api/v1/testing/conversations/{id}/messages", [&service](HttpRequest& request) {
    const QJsonObject body = request.json();
    const auto userId = userOf(service, body);
    if (!userId) return noUser();
    const auto cid = decimalId(request.params.value(0));
    const QString text = body.value(QLatin1String("body")).toString().trimmed();
    if (text.isEmpty()) return invalid(QStringLiteral("body"), QStringLiteral("Сообщение не может быть пустым."));
    // An id that decimalId rejects skips the call and leaves m null, so it ends in the same 404 as
    // a null from postAs. An absent topic_id is passed on as 0.
    const DemoMessage* m =
        cid ? testing::postAs(service, *userId, *cid, text, jsonInt(body.value(QLatin1String("topic_id"))).value_or(0))
            : nullptr;
    if (!m) return notFound(QStringLiteral("Беседа не найдена."));
    return HttpResponse::data(service.state().conversations.messageJson(*m, *userId), 201);
  });

  // {"body"}
  service.route("PATCH", "/api/v1/testing/messages/{id}", [&service](HttpRequest& request) {
    const auto id = decimalId(request.params.value(0));
    const QString text = request.json().value(QLatin1String("body")).toString().trimmed();
    if (text.isEmpty()) return invalid(QStringLiteral("body"), QStringLiteral("Сообщение не может быть пустым."));
    // The order of the test matters: *id may be read only once id is known to hold a value, and
    // the edit runs as part of the condition.
    if (!id || !testing::editMessage(service, *id, text)) return notFound(QStringLiteral("Сообщение не найдено."));
    // Looked up after the edit, so the reply carries the changed message. The dereference below
    // relies on a successful editMessage meaning that the message exists.
    const DemoMessage* m = service.state().conversations.message(*id);
    return HttpResponse::data(service.state().conversations.messageJson(*m, m->userId));
  });

  // Like the edit route, this one asks for no user_id: the message id alone picks the target.
  service.route("DELETE", "/api/v1/testing/messages/{id}", [&service](HttpRequest& request) {
    const auto id = decimalId(request.params.value(0));
    if (!id || !testing::deleteMessage(service, *id)) return notFound(QStringLiteral("Сообщение не найдено."));
    return HttpResponse::ok();
  });

  // {"user_id"}
  service.route("POST", "/api/v1/testing/conversations/{id}/typing", [&service](HttpRequest& request) {
    const auto userId = userOf(service, request.json());
    if (!userId) return noUser();
    const auto cid = decimalId(request.params.value(0));
    if (!cid || !testing::typeAs(service, *userId, *cid)) return notFound(QStringLiteral("Беседа не найдена."));
    return HttpResponse::ok();
  });

  // {"user_id", "last_read_message_id"?} (absent: the newest message)
  service.route("POST", "/api/v1/testing/conversations/{id}/read", [&service](HttpRequest& request) {
    const QJsonObject body = request.json();
    const auto userId = userOf(service, body);
    if (!userId) return noUser();
    const auto cid = decimalId(request.params.value(0));
    // Without last_read_message_id readAs gets 0, which stands for the newest message. The mark it
    // returns goes back to the caller.
    const qint64 mark = cid ? testing::readAs(service, *userId, *cid,
                                              jsonInt(body.value(QLatin1String("last_read_message_id"))).value_or(0))
                            : 0;
    // The 404 is decided by looking the conversation up, not by the mark, so a mark of 0 in an
    // existing conversation still answers 200.
    if (!cid || !service.state().conversations.conversation(*cid)) return notFound(QStringLiteral("Беседа не найдена."));
    return HttpResponse::json(200, QJsonObject{{"ok", true}, {"last_read_message_id", mark}});
  });

  // {"count", "user_id"?}: extra conversations for benchmarks.
  service.route("POST", "/api/v1/testing/conversations/seed", [&service](HttpRequest& request) {
    const QJsonObject body = request.json();
    // Bounded while still 64 bits wide, so the cast to int cannot overflow: -5 becomes 0, 50000
    // becomes 10000, and an absent count is 0.
    const int count = int(qBound(qint64(0), jsonInt(body.value(QLatin1String("count"))).value_or(0), qint64(10000)));
    // An unknown user_id falls back to user 1 just as an absent one does, with no error.
    const qint64 userId = userOf(service, body).value_or(1);
    QJsonArray ids;
    for (qint64 id : service.state().conversations.seedExtraConversations(count, userId)) ids.append(id);
    return HttpResponse::data(ids, 201);
  });

  // The demo conversations with their ids, for scripts.
  service.route("GET", "/api/v1/testing/conversations", [&service](HttpRequest&) {
    const ConversationStore& store = service.state().conversations;
    QJsonArray list;
    for (qint64 id : store.conversationIds()) {
      // Used without a null check, because the id comes from the same store a moment earlier.
      const DemoConversation* c = store.conversation(id);
      QJsonArray members;
      for (const DemoMember& m : c->members) members.append(m.userId);
      list.append(QJsonObject{{"id", id},
                              {"type", c->type},
                              {"name", c->isSaved ? QStringLiteral("Избранное") : c->name},
                              {"members", members},
                              {"messages", int(c->messages.size())}});
    }
    return HttpResponse::data(list);
  });
}

}  // namespace local_service
