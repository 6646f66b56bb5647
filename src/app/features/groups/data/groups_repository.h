#pragma once

#include <QString>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/models/conversation.h"
#include "features/groups/data/members.h"
#include "core/providers/provider_container.h"

namespace zelvo {

class ApiClient;

// The groups and channels area of the service. Holds no state; every call is
// one request and fails with the request's ApiException, or with
// MalformedReplyError when the reply lacks the record it should hold.
class GroupsRepository {
 public:
  explicit GroupsRepository(std::shared_ptr<ApiClient> api);

  // POST "/join/{token}": joins by an invitation; the conversation joined.
  // The token goes into the path as one percent-encoded segment.
  QCoro::Task<Conversation> joinByToken(QString token);

  // GET "/conversations/{id}/members": the reply's "data" list in its order.
  QCoro::Task<QList<ConversationMember>> members(qint64 conversationId);

  // POST "/conversations/{id}/members" {"user_id"}; the reply is not read.
  QCoro::Task<void> addMember(qint64 conversationId, qint64 userId);
  // DELETE "/conversations/{id}/members/{userId}": removes a member, or with
  // the own id leaves.
  QCoro::Task<void> removeMember(qint64 conversationId, qint64 userId);
  // PATCH "/conversations/{id}/members/{userId}" {"role"}: "admin" or "member".
  QCoro::Task<void> setRole(qint64 conversationId, qint64 userId, QString role);
  // PATCH "/conversations/{id}/members/{userId}" {"title"}; empty removes it.
  QCoro::Task<void> setMemberTitle(qint64 conversationId, qint64 userId, QString title);
  // POST "/conversations/{id}/invite-link": the top-level "url".
  QCoro::Task<QString> inviteLink(qint64 conversationId);

 private:
  std::shared_ptr<ApiClient> _api;
};

extern const Provider<GroupsRepository> groupsRepositoryProvider;

}  // namespace zelvo
