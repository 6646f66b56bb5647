#include "features/groups/data/groups_repository.h"

#include "core/network/api_client.h"
#include "features/chats/data/chats_repository.h"

namespace zelvo {

const Provider<GroupsRepository> groupsRepositoryProvider{
    "groupsRepositoryProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<GroupsRepository>(c.readShared(apiClientProvider)); }};

namespace {

QString joinPath(const QString& token) { return QStringLiteral("/join/") + ApiClient::pathSegment(token); }

QString membersPath(qint64 conversationId) {
  return QStringLiteral("/conversations/") + QString::number(conversationId) + QStringLiteral("/members");
}

std::optional<QList<ConversationMember>> membersFromReply(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QLatin1String("data"));
  if (!data.isArray()) return std::nullopt;
  return ConversationMember::listFromJson(data.toArray());
}

}  // namespace

GroupsRepository::GroupsRepository(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

QCoro::Task<Conversation> GroupsRepository::joinByToken(QString token) {
  auto api = _api;
  const QJsonObject reply = co_await api->post(joinPath(token));
  co_return ChatsRepository::parseRecord(reply);
}

QCoro::Task<QList<ConversationMember>> GroupsRepository::members(qint64 conversationId) {
  auto api = _api;
  const QJsonObject reply = co_await api->get(membersPath(conversationId));
  std::optional<QList<ConversationMember>> members = membersFromReply(reply);
  if (!members) throw MalformedReplyError("member list without readable members");
  co_return *members;
}

}  // namespace zelvo
