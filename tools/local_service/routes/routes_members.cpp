// Members of groups and channels: adding, removing, leaving, roles, titles,
// and invitation links.
#include <QJsonArray>
#include <QRandomGenerator>

#include "local_service/local_service.h"
#include "local_service/state/messaging.h"

namespace local_service {

namespace {

using namespace messaging;

// Adds and removes members, sets their roles and titles, and hands out invitation links. mayManage
// checks the caller and manageableTarget the member named in the path; each fills in the reply to
// send when it refuses. Adding and removing run in one order: the store changes first, then come
// the admin log, the system message and messageCreated, which is also given the affected user.
// Leaving takes its own path, without admin rights or a log entry.
constexpr int kMaxTitle = 30;

// The pointer leads into c.members, so it must not be used once members have been added or
// removed.
DemoMember* memberOf(DemoConversation& c, qint64 userId) {
  for (DemoMember& m : c.members)
    if (m.userId == userId) return &m;
  return nullptr;
}

// An id without a user gets a fixed label, so system messages have a name to show.
QString nameOf(LocalService& service, qint64 userId) {
  const DemoUser* u = service.state().user(userId);
  return u ? u->name : QStringLiteral("Удалённый аккаунт");
}

QJsonObject targetPayload(LocalService& service, qint64 userId) {
  return QJsonObject{{"target_id", userId}, {"target_name", nameOf(service, userId)}};
}

// Owners and admins of a group or channel; the reply to give otherwise.
bool mayManage(const DemoConversation& c, qint64 userId, HttpResponse* error) {
  // Tested first, so the members of a private chat get the reason that applies to them instead of
  // one about admin rights.
  if (c.isPrivate()) {
    *error = forbidden(QStringLiteral("В личном чате нет участников для управления."));
    return false;
  }
  if (!c.isMember(userId)) {
    *error = forbidden(QStringLiteral("Вы не состоите в этой беседе."));
    return false;
  }
  if (!c.isAdmin(userId)) {
    *error = forbidden(QStringLiteral("Только владелец и администраторы управляют участниками."));
    return false;
  }
  return true;
}

// The member a path's second segment names, when the caller may manage them:
// never the owner, never the caller.
DemoMember* manageableTarget(DemoConversation& c, const QString& segment, qint64 userId, HttpResponse* error) {
  // A segment that is not a number and an id that is not a member end in the same not-found reply.
  const auto target = decimalId(segment);
  DemoMember* m = target ? memberOf(c, *target) : nullptr;
  if (!m) {
    *error = notFound(QStringLiteral("Участник не найден."));
    return nullptr;
  }
  // Compares ids before roles, so an owner who names themselves is told about themselves, not
  // about the owner.
  if (m->userId == userId) {
    *error = forbidden(QStringLiteral("Себя изменить нельзя."));
    return nullptr;
  }
  if (m->role == QLatin1String("owner")) {
    *error = forbidden(QStringLiteral("Владельца изменить нельзя."));
    return nullptr;
  }
  return m;
}

QString newToken() {
  static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  QString token;
  // sizeof counts the closing zero byte as well. One less gives 56, so bounded() yields 0 to 55
  // and the zero byte is not picked.
  for (int i = 0; i < 16; ++i) token += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]);
  return token;
}

// An owner who leaves hands the conversation to an admin, else to the
// longest-standing member.
void handOver(DemoConversation& c, qint64 leaverId) {
  // Takes the first admin in list order, else the first other member. With owner 1, member 2 and
  // admin 3, user 3 takes over; without an admin it would be user 2. The leaver's own role is not
  // touched, as their removal follows.
  DemoMember* next = nullptr;
  for (DemoMember& m : c.members)
    if (m.userId != leaverId && m.role == QLatin1String("admin")) {
      next = &m;
      break;
    }
  if (!next)
    for (DemoMember& m : c.members)
      if (m.userId != leaverId) {
        next = &m;
        break;
      }
  // Nobody takes over when the owner was the last member.
  if (next) next->role = QStringLiteral("owner");
}

}  // namespace

ZELVO_LOCAL_ROUTES(installMemberRoutes) {
  conversationRoute(service, "POST", "/api/v1/conversations/{id}/members",
                    [&service](HttpRequest& request, qint64 userId, DemoConversation& c) {
    HttpResponse error;
    if (!mayManage(c, userId, &error)) return error;
    const auto target = jsonInt(request.json().value(QLatin1String("user_id")));
    if (!target) return invalid(QStringLiteral("user_id"), QStringLiteral("Укажите пользователя."));
    if (!service.state().user(*target)) return notFound(QStringLiteral("Пользователь не найден."));
    // Refused as a conflict before anything is written, so a repeated request adds neither a
    // second membership nor a second message.
    if (c.isMember(*target)) return HttpResponse::error(409, QStringLiteral("Пользователь уже в беседе."));
    // Someone who blocked the adder is not put into their groups.
    if (service.state().blocks.value(*target).contains(userId))
      return forbidden(QStringLiteral("Пользователь ограничил добавление в группы."));
    ConversationStore& store = service.state().conversations;
    // The member is added before the system message, so they already belong to the conversation
    // when it is announced.
    store.addMember(c, *target);
    store.logAdmin(c, QStringLiteral("member_added"), userId, *target);
    const DemoMessage& m = store.addSystemMessage(c.id, userId, QStringLiteral("member_add"), targetPayload(service, *target));
    messageCreated(service, m, {*target});
    return HttpResponse::ok();
  });

  conversationRoute(service, "DELETE", "/api/v1/conversations/{id}/members/{userId}",
                    [&service](HttpRequest& request, qint64 userId, DemoConversation& c) {
    ConversationStore& store = service.state().conversations;
    const auto target = decimalId(request.params.value(1));
    // Naming oneself means leaving. This has to come before the checks below: mayManage would turn
    // plain members away, and manageableTarget refuses the caller.
    if (target && *target == userId) {
      if (c.isPrivate() || !c.isMember(userId)) return forbidden(QStringLiteral("Вы не состоите в этой беседе."));
      // The membership check above makes this dereference valid. The hand-over must come before
      // the removal, while the leaver's role can still be read.
      if (c.member(userId)->role == QLatin1String("owner")) handOver(c, userId);
      store.removeMember(c, userId);
      const DemoMessage& m = store.addSystemMessage(c.id, userId, QStringLiteral("member_leave"));
      // The leaver is out of the member list by now, so they are named here separately.
      messageCreated(service, m, {userId});
      return HttpResponse::ok();
    }
    HttpResponse error;
    if (!mayManage(c, userId, &error)) return error;
    DemoMember* member = manageableTarget(c, request.params.value(1), userId, &error);
    if (!member) return error;
    // Copied because member points into the list that removeMember is about to change.
    const qint64 removed = member->userId;
    store.removeMember(c, removed);
    store.logAdmin(c, QStringLiteral("member_removed"), userId, removed);
    const DemoMessage& m = store.addSystemMessage(c.id, userId, QStringLiteral("member_remove"), targetPayload(service, removed));
    messageCreated(service, m, {removed});
    return HttpResponse::ok();
  });

  conversationRoute(service, "PATCH", "/api/v1/conversations/{id}/members/{userId}",
                    [&service](HttpRequest& request, qint64 userId, DemoConversation& c) {
    HttpResponse error;
    if (!mayManage(c, userId, &error)) return error;
    DemoMember* member = manageableTarget(c, request.params.value(1), userId, &error);
    if (!member) return error;
    ConversationStore& store = service.state().conversations;
    const QJsonObject body = request.json();
    const QJsonValue role = body.value(QLatin1String("role"));
    const QJsonValue title = body.value(QLatin1String("title"));
    // A request with both role and title changes only the role, since this branch returns.
    if (role.isString()) {
      const QString value = role.toString();
      // Ownership cannot be given here. It passes on only through handOver, when the owner leaves.
      if (value != QLatin1String("admin") && value != QLatin1String("member"))
        return invalid(QStringLiteral("role"), QStringLiteral("Роль: admin или member."));
      member->role = value;
      store.logAdmin(c, QStringLiteral("role_set"), userId, member->userId);
      return HttpResponse::ok();
    }
    if (title.isString()) {
      // An empty title is accepted and removes the one the member had.
      const QString value = title.toString().trimmed();
      if (value.size() > kMaxTitle)
        return invalid(QStringLiteral("title"), QStringLiteral("Звание — не длиннее 30 символов."));
      member->title = value;
      store.logAdmin(c, QStringLiteral("title_set"), userId, member->userId);
      return HttpResponse::ok();
    }
    return invalid(QStringLiteral("role"), QStringLiteral("Укажите роль или звание."));
  });

  conversationRoute(service, "POST", "/api/v1/conversations/{id}/invite-link",
                    [&service](HttpRequest&, qint64 userId, DemoConversation& c) {
    // Any member may ask for the link, not just admins.
    if (c.isPrivate() || !c.isMember(userId)) return forbidden(QStringLiteral("Вы не состоите в этой беседе."));
    // Made on the first request and kept, so later requests from other members return the same
    // link.
    if (c.inviteToken.isEmpty()) c.inviteToken = newToken();
    return HttpResponse::json(200, QJsonObject{{"url", service.baseUrl() + QStringLiteral("/join/") + c.inviteToken}});
  });
}

}  // namespace local_service
