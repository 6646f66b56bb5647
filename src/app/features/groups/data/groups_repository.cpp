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

QString memberPath(qint64 conversationId, qint64 userId) {
  return membersPath(conversationId) + QLatin1Char('/') + QString::number(userId);
}

QString inviteLinkPath(qint64 conversationId) {
  return QStringLiteral("/conversations/") + QString::number(conversationId) + QStringLiteral("/invite-link");
}

QJsonObject userIdBody(qint64 userId) {
  QJsonObject body;
  body.insert(QStringLiteral("user_id"), userId);
  return body;
}

QJsonObject roleBody(const QString& role) {
  QJsonObject body;
  body.insert(QStringLiteral("role"), role);
  return body;
}

QJsonObject titleBody(const QString& title) {
  QJsonObject body;
  body.insert(QStringLiteral("title"), title);
  return body;
}

std::optional<QString> urlFromReply(const QJsonObject& reply) {
  const QJsonValue url = reply.value(QLatin1String("url"));
  if (!url.isString()) return std::nullopt;
  return url.toString();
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

QCoro::Task<void> GroupsRepository::addMember(qint64 conversationId, qint64 userId) {
  auto api = _api;
  const QString path = membersPath(conversationId);
  const QJsonObject body = userIdBody(userId);
  co_await api->post(path, body);
}

QCoro::Task<void> GroupsRepository::removeMember(qint64 conversationId, qint64 userId) {
  auto api = _api;
  const QString path = memberPath(conversationId, userId);
  co_await api->del(path);
}

QCoro::Task<void> GroupsRepository::setRole(qint64 conversationId, qint64 userId, QString role) {
  auto api = _api;
  const QString path = memberPath(conversationId, userId);
  const QJsonObject body = roleBody(role);
  co_await api->patch(path, body);
}

QCoro::Task<void> GroupsRepository::setMemberTitle(qint64 conversationId, qint64 userId, QString title) {
  auto api = _api;
  const QString path = memberPath(conversationId, userId);
  const QJsonObject body = titleBody(title);
  co_await api->patch(path, body);
}

QCoro::Task<QString> GroupsRepository::inviteLink(qint64 conversationId) {
  auto api = _api;
  const QString path = inviteLinkPath(conversationId);
  const QJsonObject reply = co_await api->post(path);
  const std::optional<QString> url = urlFromReply(reply);
  if (!url) throw MalformedReplyError("invitation reply without a link");
  co_return *url;
}

}  // namespace zelvo
