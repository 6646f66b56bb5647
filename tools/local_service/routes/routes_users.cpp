// Another user's card and blocking; the demo data of the info screens.
#include <QJsonArray>

#include "local_service/local_service.h"
#include "local_service/state/messaging.h"

namespace local_service {

namespace {

using namespace messaging;

// Groups and channels both users belong to, newest activity first (comment
// threads are not groups of their own).
QList<const DemoConversation*> commonGroups(const ConversationStore& store, qint64 a, qint64 b) {
  // Null entries, private chats and comment threads drop out first, then both users must be
  // members. The pointers belong to the store, so the list is for immediate use only.
  QList<const DemoConversation*> out;
  for (qint64 id : store.conversationIds()) {
    const DemoConversation* c = store.conversation(id);
    if (!c || c->isPrivate() || c->threadOfMessageId != 0) continue;
    if (c->isMember(a) && c->isMember(b)) out.append(c);
  }
  // lastActivity falls back to the creation time for a group without messages, so empty groups
  // still get a place. The stable sort leaves groups with equal times in store order.
  std::stable_sort(out.begin(), out.end(),
                   [](const DemoConversation* x, const DemoConversation* y) { return x->lastActivity() > y->lastActivity(); });
  return out;
}

// Names need not be unique: the first match in conversationIds order wins, and null means no
// match.
DemoConversation* named(ConversationStore& store, const QString& name) {
  for (qint64 id : store.conversationIds()) {
    DemoConversation* c = store.conversation(id);
    if (c && c->name == name) return c;
  }
  return nullptr;
}

// What the info screens show off: a member with a title beside the titled
// admin, and a blocked user.
void seedPeopleDemo(LocalService& service) {
  State& state = service.state();
  ConversationStore& store = state.conversations;
  const qint64 anna = 1;
  state.blocks[anna].insert(7);  // Жанна
  if (DemoConversation* team = named(store, QStringLiteral("Команда Zelvo")))
    for (DemoMember& m : team->members)
      if (m.userId == 5) m.title = QStringLiteral("дизайнер");
}

}  // namespace

// The seeding runs once, at installation, and finds the team by name, so the conversations must
// already be in the store. If the team is absent, the title step is skipped.
ZELVO_LOCAL_ROUTES(installUserRoutes) {
  seedPeopleDemo(service);

  service.route("GET", "/api/v1/users/{id}", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    const auto id = decimalId(request.params.value(0));
    // An id that does not parse and an id without a user get the same 404.
    if (!id || !service.state().user(*id)) return notFound(QStringLiteral("Пользователь не найден."));
    const ConversationStore& store = service.state().conversations;
    QJsonObject card = store.userJson(*id);
    const QList<const DemoConversation*> groups = commonGroups(store, *userId, *id);
    QJsonArray list;
    for (const DemoConversation* c : groups) {
      QJsonObject g{{"id", c->id}, {"name", c->name}};
      // A group without an avatar carries an explicit null here instead of lacking the key.
      g["avatar_url"] = c->avatarUrl.isEmpty() ? QJsonValue() : QJsonValue(store.absoluteUrl(c->avatarUrl));
      list.append(g);
    }
    // The count can exceed the length of the list below: 2 listed groups and an
    // unlistedCommonGroups of 3 give 5.
    card["common_groups_count"] = qint64(groups.size()) + service.state().user(*id)->unlistedCommonGroups;
    card["common_groups"] = list;
    // value() reads without creating an entry for a caller who has blocked nobody.
    card["is_blocked_by_me"] = service.state().blocks.value(*userId).contains(*id);
    return HttpResponse::data(card);
  });

  service.route("POST", "/api/v1/users/{id}/block", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    const auto id = decimalId(request.params.value(0));
    if (!id || !service.state().user(*id)) return notFound(QStringLiteral("Пользователь не найден."));
    if (*id == *userId) return invalid(QStringLiteral("user_id"), QStringLiteral("Себя заблокировать нельзя."));
    QSet<qint64>& blocked = service.state().blocks[*userId];
    // The route is a toggle: a second identical request undoes the first, and "blocked" reports
    // the state after the change.
    const bool now = !blocked.contains(*id);
    if (now) blocked.insert(*id);
    else blocked.remove(*id);
    return HttpResponse::json(200, QJsonObject{{"blocked", now}});
  });
}

}  // namespace local_service
