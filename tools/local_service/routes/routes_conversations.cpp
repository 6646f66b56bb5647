// The chat list and its actions, saved messages, private chats, members.
#include <QJsonArray>

#include "local_service/local_service.h"
#include "local_service/state/messaging.h"

namespace local_service {

namespace {

using namespace messaging;

// A route on a conversation for its members only: the chat actions.
void memberRoute(LocalService& service, const QByteArray& method, const QString& pattern, ConversationHandler handler) {
  // The membership test wraps the handler, so handlers registered this way can take the caller to
  // be a member and go straight to c.states[userId].
  conversationRoute(service, method, pattern,
                    [handler = std::move(handler)](HttpRequest& request, qint64 userId, DemoConversation& c) {
    if (!c.isMember(userId)) return forbidden(QStringLiteral("Вы не состоите в этой беседе."));
    return handler(request, userId, c);
  });
}

// Lower ranks come first in the member list. Any role other than owner and admin, unknown ones
// included, shares the last rank.
int roleRank(const QString& role) {
  if (role == QLatin1String("owner")) return 0;
  if (role == QLatin1String("admin")) return 1;
  return 2;
}

}  // namespace

ZELVO_LOCAL_ROUTES(installConversationRoutes) {
  // Passes a callable instead of a string, so the address can be asked for when it is needed and
  // is not fixed at installation.
  service.state().conversations.setOrigin([&service] { return service.baseUrl(); });

  service.route("GET", "/api/v1/conversations", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    const ConversationStore& store = service.state().conversations;
    // Any other filter value, or none, selects the chats that are not archived.
    const bool archived = request.queryValue("filter") == QLatin1String("archived");
    QJsonArray list;
    for (const DemoConversation* c : store.listFor(*userId, archived)) list.append(store.conversationJson(*c, *userId));
    return HttpResponse::data(list);
  });

  service.route("POST", "/api/v1/conversations/saved", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    ConversationStore& store = service.state().conversations;
    DemoConversation& c = store.ensureSaved(*userId);
    // Opening the chat undoes an earlier hiding for this user. The clearedUpTo mark is left alone,
    // so cleared history does not return with it.
    c.states[*userId].hidden = false;
    return HttpResponse::data(store.conversationJson(c, *userId));
  });

  service.route("POST", "/api/v1/conversations/private", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    const auto other = jsonInt(request.json().value(QLatin1String("user_id")));
    if (!other) return invalid(QStringLiteral("user_id"), QStringLiteral("Укажите пользователя."));
    // The other user is looked up before ensurePrivate, so an unknown id is refused without a chat
    // being made for it.
    if (!service.state().user(*other)) return notFound(QStringLiteral("Пользователь не найден."));
    ConversationStore& store = service.state().conversations;
    // With oneself it is the saved messages.
    DemoConversation& c = *other == *userId ? store.ensureSaved(*userId) : store.ensurePrivate(*userId, *other);
    // Only the caller's state changes; the other member's hidden flag stays as it was.
    c.states[*userId].hidden = false;
    return HttpResponse::data(store.conversationJson(c, *userId));
  });

  conversationRoute(service, "GET", "/api/v1/conversations/{id}",
                    [&service](HttpRequest&, qint64 userId, DemoConversation& c) {
    return HttpResponse::data(service.state().conversations.conversationJson(c, userId));
  });

  memberRoute(service, "DELETE", "/api/v1/conversations/{id}",
              [&service](HttpRequest&, qint64 userId, DemoConversation& c) {
    // Groups and other kinds are refused before any state is touched.
    if (!c.isPrivate()) return forbidden(QStringLiteral("Удалить можно только личный чат."));
    // Gone for this user only, with its history; the other member keeps both.
    MemberState& st = c.states[userId];
    st.hidden = true;
    // Messages are not erased. The mark records the last one at this moment, so what arrives later
    // lies beyond it.
    st.clearedUpTo = c.lastMessageId();
    // Pin, archive mark and draft are reset as well, so a chat reopened through the private route
    // does not bring them back.
    st.pinnedAt = {};
    st.archivedAt = {};
    st.draft.clear();
    return HttpResponse::ok();
  });

  memberRoute(service, "POST", "/api/v1/conversations/{id}/clear",
              [&service](HttpRequest&, qint64 userId, DemoConversation& c) {
    // Moves the same history mark as deletion does, but the chat stays in the list with its pin,
    // archive mark and draft.
    c.states[userId].clearedUpTo = c.lastMessageId();
    return HttpResponse::ok();
  });

  memberRoute(service, "POST", "/api/v1/conversations/{id}/archive",
              [&service](HttpRequest&, qint64 userId, DemoConversation& c) {
    MemberState& st = c.states[userId];
    // The route is a toggle, and a valid time is what marks the chat as archived. A first call
    // stores the current time and answers true; a second stores a null QDateTime and answers
    // false. A client that repeats a request therefore reverses it.
    st.archivedAt = st.archivedAt.isValid() ? QDateTime() : QDateTime::currentDateTimeUtc();
    return HttpResponse::json(200, QJsonObject{{"ok", true}, {"archived", st.archivedAt.isValid()}});
  });

  memberRoute(service, "POST", "/api/v1/conversations/{id}/mute",
              [&service](HttpRequest&, qint64 userId, DemoConversation& c) {
    MemberState& st = c.states[userId];
    // Also a toggle, so the reply carries the new value for the client to show.
    st.muted = !st.muted;
    return HttpResponse::json(200, QJsonObject{{"is_muted", st.muted}});
  });

  memberRoute(service, "POST", "/api/v1/conversations/{id}/pin",
              [&service](HttpRequest&, qint64 userId, DemoConversation& c) {
    MemberState& st = c.states[userId];
    // Works like archiving, with a valid time standing for pinned. Pinning again after unpinning
    // stores a new time, not the earlier one.
    st.pinnedAt = st.pinnedAt.isValid() ? QDateTime() : QDateTime::currentDateTimeUtc();
    return HttpResponse::json(200, QJsonObject{{"ok", true}, {"pinned", st.pinnedAt.isValid()}});
  });

  conversationRoute(service, "GET", "/api/v1/conversations/{id}/members",
                    [&service](HttpRequest&, qint64, DemoConversation& c) {
    // Sorting works on a copy, so the conversation keeps its own member order.
    QList<DemoMember> members = c.members;
    // The stable sort keeps the stored order within a rank: member A, admin B, owner C, member D
    // comes out as C, B, A, D.
    std::stable_sort(members.begin(), members.end(),
                     [](const DemoMember& a, const DemoMember& b) { return roleRank(a.role) < roleRank(b.role); });
    QJsonArray list;
    for (const DemoMember& m : members) list.append(service.state().conversations.memberJson(c, m));
    return HttpResponse::data(list);
  });
}

}  // namespace local_service
