// Group-call rooms: who is in each conversation's call (GET
// "/calls/{id}/room"), a testing control that sets a room and broadcasts
// "call", and the demo's call of five and pinned messages.
#include <QJsonArray>
#include <QPointer>

#include "local_service/conversation_store.h"
#include "local_service/local_service.h"
#include "local_service/messaging.h"

namespace local_service {

namespace {

using namespace messaging;

// Rooms by conversation id, held for the service's life.
class Rooms : public QObject {
 public:
  using QObject::QObject;
  QHash<qint64, QJsonArray> rooms;
};

QJsonObject peerJson(const ConversationStore& store, qint64 userId) {
  const QJsonObject user = store.userJson(userId);
  QJsonObject o{{"id", userId}, {"name", user.value(QLatin1String("name"))}};
  const QJsonValue avatar = user.value(QLatin1String("avatar_url"));
  if (avatar.isString()) o.insert(QStringLiteral("avatar"), avatar);
  return o;
}

DemoConversation* named(ConversationStore& store, const QString& name) {
  for (qint64 id : store.conversationIds()) {
    DemoConversation* c = store.conversation(id);
    if (c && c->name == name) return c;
  }
  return nullptr;
}

// Three pins in the book club (the team chat has one already).
void pinDemo(ConversationStore& store) {
  DemoConversation* books = named(store, QStringLiteral("Книжный клуб"));
  if (!books) return;
  int pinned = 0;
  for (auto it = books->messages.rbegin(); it != books->messages.rend() && pinned < 3; ++it) {
    DemoMessage& m = **it;
    if (!m.body || m.userId == 0 || m.pinnedAt.isValid()) continue;
    m.pinnedAt = m.createdAt.addSecs(60);
    ++pinned;
  }
}

}  // namespace

ZELVO_LOCAL_ROUTES(installCallRoutes) {
  auto* rooms = new Rooms(&service);
  ConversationStore& store = service.state().conversations;
  pinDemo(store);
  if (DemoConversation* books = named(store, QStringLiteral("Книжный клуб"))) {
    QJsonArray five;
    for (qint64 id : {3, 5, 7, 9, 2}) five.append(peerJson(store, id));
    rooms->rooms.insert(books->id, five);
    books->hasActiveCall = true;
  }

  QPointer<Rooms> held(rooms);
  conversationRoute(service, "GET", "/api/v1/calls/{id}/room",
                    [held](HttpRequest&, qint64, DemoConversation& c) {
    return HttpResponse::json(200, QJsonObject{{"participants", held ? held->rooms.value(c.id) : QJsonArray()}});
  });

  // {"user_ids": [...]} (empty: the call ends); broadcasts "call" with the list.
  service.route("POST", "/api/v1/testing/calls/{id}/room", [&service, held](HttpRequest& request) {
    ConversationStore& store = service.state().conversations;
    const auto cid = decimalId(request.params.value(0));
    DemoConversation* c = cid ? store.conversation(*cid) : nullptr;
    if (!c || !held) return notFound(QStringLiteral("Беседа не найдена."));
    QJsonArray participants;
    for (const QJsonValue& v : request.json().value(QLatin1String("user_ids")).toArray()) {
      const auto id = jsonInt(v);
      if (!id || !service.state().user(*id)) return invalid(QStringLiteral("user_ids"), QStringLiteral("Нет такого пользователя."));
      participants.append(peerJson(store, *id));
    }
    held->rooms.insert(c->id, participants);
    c->hasActiveCall = !participants.isEmpty();
    broadcastToConversation(service, c->id, QStringLiteral("call"), QJsonObject{{"participants", participants}});
    return HttpResponse::json(200, QJsonObject{{"participants", participants}});
  });
}

}  // namespace local_service
