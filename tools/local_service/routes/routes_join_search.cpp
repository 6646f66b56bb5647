// Search over people and conversations, @handles, joining by handle and by invitation.
#include <QJsonArray>
#include <QRegularExpression>

#include "local_service/local_service.h"
#include "local_service/state/messaging.h"

namespace local_service {

namespace {

using namespace messaging;

// Searches people and conversations, resolves a handle, and joins the caller to a conversation by
// its slug or invitation token. Search and resolve only read the state, while both join routes end
// in joined(), which changes the caller's own state as well. To someone who is not a member,
// resolve and join-public answer for a conversation that is not public just as for one that does
// not exist. The limit below applies to users and conversations separately.
constexpr int kMaxResults = 50;

// A handle that names an account no longer there: it resolves to "user"
// without a user (the client must cope with that answer).
const QLatin1String kVanishedHandle("deleted_user");

bool validHandle(const QString& handle) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]{3,32}$"));
  return pattern.match(handle).hasMatch();
}

// The title as this viewer sees it. A private chat bears the other member's name, so its two sides
// see different titles. The saved conversation is tested first and never gets to the lookup of the
// other member.
QString displayName(const State& state, const DemoConversation& c, qint64 viewerId) {
  if (c.isSaved) return QStringLiteral("Избранное");
  if (c.isPrivate()) {
    const DemoUser* u = state.user(c.otherMemberOf(viewerId));
    // An empty name cannot match, because the search runs only with a query that is not empty.
    return u ? u->name : QString();
  }
  return c.name;
}

// Goes from the newest message back and stops at the first hit. Messages without a body are passed
// over.
bool bodyMatches(const DemoConversation& c, const QString& q) {
  for (auto it = c.messages.crbegin(); it != c.messages.crend(); ++it)
    if ((*it)->body && (*it)->body->contains(q, Qt::CaseInsensitive)) return true;
  return false;
}

// The common end of both join routes. Clearing hidden and archivedAt also matters for someone who
// was a member already: following the link brings the conversation back to their main list.
HttpResponse joined(LocalService& service, DemoConversation& c, qint64 userId) {
  messaging::join(service, c, userId);
  // Creates the caller's state if there is none yet.
  MemberState& st = c.states[userId];
  st.hidden = false;
  st.archivedAt = {};
  return HttpResponse::data(service.state().conversations.conversationJson(c, userId));
}

}  // namespace

ZELVO_LOCAL_ROUTES(installJoinSearchRoutes) {
  service.route("GET", "/api/v1/search", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    const State& state = service.state();
    const ConversationStore& store = state.conversations;
    const QString q = request.queryValue("q").trimmed();
    QJsonArray users;
    QJsonArray conversations;
    // A blank query gives two empty lists. Without this check it would match everything, since
    // every string contains the empty one.
    if (!q.isEmpty()) {
      for (const DemoUser& u : state.users) {
        if (u.id == *userId || users.size() >= kMaxResults) continue;
        if (u.name.contains(q, Qt::CaseInsensitive) || u.username.contains(q, Qt::CaseInsensitive))
          users.append(store.userJson(u.id));
      }
      // Ids listed by the first pass, so the pass over public conversations does not repeat them.
      QSet<qint64> seen;
      // The user's own conversations by name, then by a word of a message.
      for (bool archived : {false, true}) {
        // The main list goes before the archive, so when the limit is reached it is archived
        // conversations that drop out.
        for (const DemoConversation* c : store.listFor(*userId, archived)) {
          if (conversations.size() >= kMaxResults) break;
          // The scan through messages stands last, so it runs only when neither title nor slug
          // matches.
          if (displayName(state, *c, *userId).contains(q, Qt::CaseInsensitive) || c->slug.contains(q, Qt::CaseInsensitive) ||
              bodyMatches(*c, q)) {
            seen.insert(c->id);
            conversations.append(store.conversationJson(*c, *userId));
          }
        }
      }
      // Public groups and channels by name or address.
      for (qint64 id : store.conversationIds()) {
        const DemoConversation* c = store.conversation(id);
        if (conversations.size() >= kMaxResults) break;
        // The caller's own conversations are left to the pass above. Here only names and slugs are
        // compared, so messages of a public conversation cannot be searched from outside.
        if (!c->isPublic || c->isPrivate() || seen.contains(id) || c->isMember(*userId)) continue;
        if (c->name.contains(q, Qt::CaseInsensitive) || c->slug.contains(q, Qt::CaseInsensitive))
          conversations.append(store.conversationJson(*c, *userId));
      }
    }
    return HttpResponse::json(200, QJsonObject{{"users", users}, {"conversations", conversations}});
  });

  service.route("GET", "/api/v1/resolve/{handle}", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    const QString handle = request.params.value(0);
    // An unknown handle is a normal answer with status 200, not an error.
    const QJsonObject none{{"type", "none"}};
    if (!validHandle(handle)) return HttpResponse::json(200, none);
    // Stands before the lookups, so this handle gives a null user whatever the state holds.
    if (handle.compare(kVanishedHandle, Qt::CaseInsensitive) == 0)
      return HttpResponse::json(200, QJsonObject{{"type", "user"}, {"user", QJsonValue()}});
    State& state = service.state();
    // Users are tried before conversations, so a username wins if both should match.
    for (const DemoUser& u : state.users) {
      if (u.username.compare(handle, Qt::CaseInsensitive) == 0)
        return HttpResponse::json(200, QJsonObject{{"type", "user"}, {"user", state.conversations.userJson(u.id)}});
    }
    const DemoConversation* c = state.conversations.bySlug(handle);
    if (!c) return HttpResponse::json(200, none);
    const bool member = c->isMember(*userId);
    // A conversation that is not public is nobody's business but its members'.
    if (!member && !c->isPublic) return HttpResponse::json(200, none);
    return HttpResponse::json(200, QJsonObject{{"type", "conversation"},
                                               {"conversation_id", c->id},
                                               {"name", c->name},
                                               {"is_member", member}});
  });

  service.route("POST", "/api/v1/join-public/{slug}", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    DemoConversation* c = service.state().conversations.bySlug(request.params.value(0));
    // A member gets through even when the conversation is not public, which lets them bring back
    // one they had hidden.
    if (!c || !(c->isPublic || c->isMember(*userId)) || c->isPrivate())
      return notFound(QStringLiteral("Беседа не найдена."));
    return joined(service, *c, *userId);
  });

  service.route("POST", "/api/v1/join/{token}", [&service](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    DemoConversation* c = service.state().conversations.byInviteToken(request.params.value(0));
    // The token alone is enough: isPublic is not asked, so this is the way into a closed group or
    // channel. Private chats stay out even with a token.
    if (!c || c->isPrivate()) return notFound(QStringLiteral("Приглашение не найдено или устарело."));
    return joined(service, *c, *userId);
  });
}

}  // namespace local_service
