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

 private:
  std::shared_ptr<ApiClient> _api;
};

extern const Provider<GroupsRepository> groupsRepositoryProvider;

}  // namespace zelvo
