#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/models/conversation.h"
#include "features/groups/data/members.h"
#include "core/providers/provider_container.h"

namespace zelvo {

class ApiClient;

// What the settings page saves. An absent optional is left out of the
// request (unchanged on the service); an empty text is sent ("" removes).
struct ConversationSettingsChange {
  QString name;
  std::optional<QString> description;
  std::optional<QString> slug;
  std::optional<bool> isPublic;
  int slowModeSeconds = 0;
  int autoDeleteSeconds = 0;
  std::optional<bool> isForum;
};

// The groups and channels area of the service. Holds no state; every call is
// one request and fails with the request's ApiException, or with
// MalformedReplyError when the reply lacks the record it should hold.
class GroupsRepository {
 public:
  explicit GroupsRepository(std::shared_ptr<ApiClient> api);

  // POST "/conversations/group" {"name", "member_ids"}: ids in picking order,
  // [] for nobody.
  QCoro::Task<Conversation> createGroup(QString name, QList<qint64> memberIds);
  // POST "/conversations/channel" {"name", "slug" when given, "is_public"}.
  QCoro::Task<Conversation> createChannel(QString name, bool isPublic, std::optional<QString> slug);
  // PATCH "/conversations/{id}" with the change (see ConversationSettingsChange).
  QCoro::Task<Conversation> updateConversation(qint64 conversationId, ConversationSettingsChange change);
  // POST "/conversations/{id}/avatar": one file part "avatar".
  QCoro::Task<Conversation> uploadAvatar(qint64 conversationId, QByteArray bytes, QString fileName);
  // DELETE "/conversations/{id}/avatar".
  QCoro::Task<Conversation> removeAvatar(qint64 conversationId);

  static QJsonObject createGroupBody(const QString& name, const QList<qint64>& memberIds);
  static QJsonObject createChannelBody(const QString& name, bool isPublic, const std::optional<QString>& slug);
  static QJsonObject updateBody(const ConversationSettingsChange& change);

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
