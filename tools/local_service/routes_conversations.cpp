// The chat list and its actions, saved messages, private chats, members.
#include <QJsonArray>

#include "local_service/local_service.h"
#include "local_service/messaging.h"

namespace local_service {

namespace {

using namespace messaging;

// The conversation of the path's first segment when the caller may read it;
// else the reply to give.
DemoConversation* readable(LocalService& service, const HttpRequest& request, qint64 userId, HttpResponse* error) {
  // *error is written only when the result is null, so callers test the pointer first and return
  // the error as it stands. The lookup comes before the access check: an unparsable or unknown id
  // gives 404, an existing conversation the user may not read gives 403.
  ConversationStore& store = service.state().conversations;
  const auto id = decimalId(request.params.value(0));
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

// The same for the chat actions, which only members take.
DemoConversation* membership(LocalService& service, const HttpRequest& request, qint64 userId, HttpResponse* error) {
  // canRead also admits non-members, to public groups and to comment threads whose parent they can
  // read. Hence the second check here, before anything changes per-member state.
  DemoConversation* c = readable(service, request, userId, error);
  if (c && !c->isMember(userId)) {
    *error = forbidden(QStringLiteral("Вы не состоите в этой беседе."));
    return nullptr;
  }
  return c;
}

// Lower ranks sort first. Any role other than owner and admin, unknown ones included, shares rank
// 2.
int roleRank(const QString& role) {
  if (role == QLatin1String("owner")) return 0;
  if (role == QLatin1String("admin")) return 1;
  return 2;
}

}  // namespace

ZELVO_LOCAL_ROUTES(installConversationRoutes) {
  // The store calls this each time it makes a path absolute, so the base URL is read at that
  // moment and not fixed at installation.
  service.state().conversations.setOrigin([&service] { return service.baseUrl(); });

  service.route("GET", "/api/v1/conversations", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    const ConversationStore& store = service.state().conversations;
    // Only the exact value "archived" selects the archive; a missing or different filter gives the
    // main list. The two lists do not overlap, because listFor compares the archived state with
    // this flag.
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
    // ensureSaved returns an existing chat with its flags untouched, so a hidden one has to be
    // brought back here.
    c.states[*userId].hidden = false;
    return HttpResponse::data(store.conversationJson(c, *userId));
  });

  service.route("POST", "/api/v1/conversations/private", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    const auto other = jsonInt(request.json().value(QLatin1String("user_id")));
    if (!other) return invalid(QStringLiteral("user_id"), QStringLiteral("Укажите пользователя."));
    // Checked before ensurePrivate, which would otherwise create a chat with a member who does not
    // exist.
    if (!service.state().user(*other)) return notFound(QStringLiteral("Пользователь не найден."));
    ConversationStore& store = service.state().conversations;
    // With oneself it is the saved messages.
    DemoConversation& c = *other == *userId ? store.ensureSaved(*userId) : store.ensurePrivate(*userId, *other);
    // Only the caller's flag is cleared. If the other member has hidden the chat, it stays hidden
    // for them until addMessage stores a non-system message.
    c.states[*userId].hidden = false;
    return HttpResponse::data(store.conversationJson(c, *userId));
  });

  service.route("GET", "/api/v1/conversations/{id}", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    HttpResponse error;
    // Reading asks for less than the actions below: a non-member may open a public group, and its
    // JSON then has no "my_role".
    DemoConversation* c = readable(service, request, *userId, &error);
    if (!c) return error;
    return HttpResponse::data(service.state().conversations.conversationJson(*c, *userId));
  });

  service.route("DELETE", "/api/v1/conversations/{id}", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    HttpResponse error;
    DemoConversation* c = membership(service, request, *userId, &error);
    if (!c) return error;
    if (!c->isPrivate()) return forbidden(QStringLiteral("Удалить можно только личный чат."));
    // Gone for this user only, with its history; the other member keeps both.
    MemberState& st = c->states[*userId];
    st.hidden = true;
    // Views skip ids up to and including this one. If the last message is 120, a later message 121
    // brings the chat back through addMessage and is the only one this user sees.
    st.clearedUpTo = c->lastMessageId();
    // Pin, archive and draft are reset too, so a chat that returns lands in the main list as an
    // ordinary entry.
    st.pinnedAt = {};
    st.archivedAt = {};
    st.draft.clear();
    return HttpResponse::ok();
  });

  service.route("POST", "/api/v1/conversations/{id}/clear", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    HttpResponse error;
    DemoConversation* c = membership(service, request, *userId, &error);
    if (!c) return error;
    // Unlike DELETE this works for every conversation type and leaves the chat in the list. The
    // unread count falls to zero as well, since unreadCount starts from the larger of the read and
    // cleared marks.
    c->states[*userId].clearedUpTo = c->lastMessageId();
    return HttpResponse::ok();
  });

  service.route("POST", "/api/v1/conversations/{id}/archive", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    HttpResponse error;
    DemoConversation* c = membership(service, request, *userId, &error);
    if (!c) return error;
    MemberState& st = c->states[*userId];
    // A valid time is the archived flag itself: listFor looks only at validity, so a second
    // request restores the chat by storing an invalid time.
    st.archivedAt = st.archivedAt.isValid() ? QDateTime() : QDateTime::currentDateTimeUtc();
    return HttpResponse::json(200, QJsonObject{{"ok", true}, {"archived", st.archivedAt.isValid()}});
  });

  service.route("POST", "/api/v1/conversations/{id}/mute", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    HttpResponse error;
    DemoConversation* c = membership(service, request, *userId, &error);
    if (!c) return error;
    MemberState& st = c->states[*userId];
    st.muted = !st.muted;
    return HttpResponse::json(200, QJsonObject{{"is_muted", st.muted}});
  });

  service.route("POST", "/api/v1/conversations/{id}/pin", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    HttpResponse error;
    DemoConversation* c = membership(service, request, *userId, &error);
    if (!c) return error;
    MemberState& st = c->states[*userId];
    // The time doubles as the sort key in listFor, where the latest pin comes first. Unpinning and
    // pinning again therefore moves a chat to the top.
    st.pinnedAt = st.pinnedAt.isValid() ? QDateTime() : QDateTime::currentDateTimeUtc();
    return HttpResponse::json(200, QJsonObject{{"ok", true}, {"pinned", st.pinnedAt.isValid()}});
  });

  service.route("GET", "/api/v1/conversations/{id}/members", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    HttpResponse error;
    DemoConversation* c = readable(service, request, *userId, &error);
    if (!c) return error;
    // A copy is sorted, so the stored order stays as it was. The sort is stable: member A, admin
    // B, owner C, member D come out as C, B, A, D.
    QList<DemoMember> members = c->members;
    std::stable_sort(members.begin(), members.end(),
                     [](const DemoMember& a, const DemoMember& b) { return roleRank(a.role) < roleRank(b.role); });
    QJsonArray list;
    for (const DemoMember& m : members) list.append(service.state().conversations.memberJson(*c, m));
    return HttpResponse::data(list);
  });
}

}  // namespace local_service
