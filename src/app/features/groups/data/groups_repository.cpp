/*
 * Sends the group, channel and member requests through the shared ApiClient and turns the replies
 * into models. Each call builds its path and JSON body with small helpers, awaits one request, and
 * then either parses the reply or ignores it when the result is void. The methods copy the client
 * pointer into their own frame before waiting, so a request does not depend on the repository
 * staying alive.
 */
#include "features/groups/data/groups_repository.h"

#include <QJsonArray>

#include "core/network/api_client.h"
#include "features/chats/data/chats_repository.h"

namespace zelvo {

// Registered at app scope and built on the client of the same container.
const Provider<GroupsRepository> groupsRepositoryProvider{
    "groupsRepositoryProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<GroupsRepository>(c.readShared(apiClientProvider)); }};

namespace {

QString membersPath(qint64 conversationId) {
  return QStringLiteral("/conversations/") + QString::number(conversationId) + QStringLiteral("/members");
}

// Extends the collection path: conversation 5 and user 9 give "/conversations/5/members/9".
// Removal, role and title all use it and differ by verb and body.
QString memberPath(qint64 conversationId, qint64 userId) {
  return membersPath(conversationId) + QLatin1Char('/') + QString::number(userId);
}

QString conversationPath(qint64 conversationId) {
  return QStringLiteral("/conversations/") + QString::number(conversationId);
}

QString avatarPath(qint64 conversationId) { return conversationPath(conversationId) + QStringLiteral("/avatar"); }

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

// A missing key reads as an undefined value, which is not a string, so a missing, null or non-text
// "url" all give nullopt. inviteLink turns that into an error.
std::optional<QString> urlFromReply(const QJsonObject& reply) {
  const QJsonValue url = reply.value(QLatin1String("url"));
  if (!url.isString()) return std::nullopt;
  return url.toString();
}

// Keeps "no list" apart from "empty list": an empty array is a valid answer, while a missing or
// non-array "data" gives nullopt and makes members throw.
std::optional<QList<ConversationMember>> membersFromReply(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QLatin1String("data"));
  if (!data.isArray()) return std::nullopt;
  return ConversationMember::listFromJson(data.toArray());
}

}  // namespace

GroupsRepository::GroupsRepository(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

QJsonObject GroupsRepository::createGroupBody(const QString& name, const QList<qint64>& memberIds) {
  QJsonArray ids;
  for (qint64 id : memberIds) ids.append(id);
  return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("member_ids"), ids}};
}

// An absent slug leaves the key out, whereas a present but empty one is sent as "".
QJsonObject GroupsRepository::createChannelBody(const QString& name, bool isPublic,
                                                const std::optional<QString>& slug) {
  QJsonObject body{{QStringLiteral("name"), name}, {QStringLiteral("is_public"), isPublic}};
  if (slug) body.insert(QStringLiteral("slug"), *slug);
  return body;
}

// The name and both time settings go out with every update, so the caller must fill them with the
// current values: a change that leaves slowModeSeconds at its default sends 0. The optional fields
// are added only when set; isForum holding false is sent as false, while an absent one adds no
// key.
QJsonObject GroupsRepository::updateBody(const ConversationSettingsChange& change) {
  QJsonObject body{{QStringLiteral("name"), change.name},
                   {QStringLiteral("slow_mode_seconds"), change.slowModeSeconds},
                   {QStringLiteral("auto_delete_seconds"), change.autoDeleteSeconds}};
  if (change.description) body.insert(QStringLiteral("description"), *change.description);
  if (change.slug) body.insert(QStringLiteral("slug"), *change.slug);
  if (change.isPublic) body.insert(QStringLiteral("is_public"), *change.isPublic);
  if (change.isForum) body.insert(QStringLiteral("is_forum"), *change.isForum);
  return body;
}

// The arguments are taken by value because a coroutine outlives the call expression, and
// references to the caller's temporaries could dangle after the first wait. The reply is parsed by
// the chats repository, so a new group is read like any other conversation record.
QCoro::Task<Conversation> GroupsRepository::createGroup(QString name, QList<qint64> memberIds) {
  auto api = _api;
  const QJsonObject body = createGroupBody(name, memberIds);
  const QJsonObject reply = co_await api->post(QStringLiteral("/conversations/group"), body);
  co_return ChatsRepository::parseRecord(reply);
}

QCoro::Task<Conversation> GroupsRepository::createChannel(QString name, bool isPublic, std::optional<QString> slug) {
  auto api = _api;
  const QJsonObject body = createChannelBody(name, isPublic, slug);
  const QJsonObject reply = co_await api->post(QStringLiteral("/conversations/channel"), body);
  co_return ChatsRepository::parseRecord(reply);
}

QCoro::Task<Conversation> GroupsRepository::updateConversation(qint64 conversationId,
                                                              ConversationSettingsChange change) {
  auto api = _api;
  const QString path = conversationPath(conversationId);
  const QJsonObject body = updateBody(change);
  const QJsonObject reply = co_await api->patch(path, body);
  co_return ChatsRepository::parseRecord(reply);
}

// Sends a multipart form instead of JSON. The reply is the whole conversation record, so the
// caller gets the updated conversation without a second request.
QCoro::Task<Conversation> GroupsRepository::uploadAvatar(qint64 conversationId, QByteArray bytes, QString fileName) {
  auto api = _api;
  const QString path = avatarPath(conversationId);
  MultipartForm form;
  form.addBytes(QStringLiteral("avatar"), bytes, fileName);
  // The form is moved into the request and must not be used after this line.
  const QJsonObject reply = co_await api->post(path, std::move(form));
  co_return ChatsRepository::parseRecord(reply);
}

// Unlike removeMember, this deletion reads its reply, which has to hold the conversation record.
QCoro::Task<Conversation> GroupsRepository::removeAvatar(qint64 conversationId) {
  auto api = _api;
  const QString path = avatarPath(conversationId);
  const QJsonObject reply = co_await api->del(path);
  co_return ChatsRepository::parseRecord(reply);
}

QCoro::Task<QList<ConversationMember>> GroupsRepository::members(qint64 conversationId) {
  auto api = _api;
  const QJsonObject reply = co_await api->get(membersPath(conversationId));
  std::optional<QList<ConversationMember>> members = membersFromReply(reply);
  // Throwing here keeps an unreadable reply from looking like a conversation with nobody in it.
  if (!members) throw MalformedReplyError("member list without readable members");
  co_return *members;
}

// The user goes in the body and the path is the collection's, whereas removeMember names the user
// in the path. Neither returns the new list, so a caller that shows members has to update it
// itself.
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

// The role is passed on as given, without a check here. The body holds the role alone, so the
// title is not part of this request; setMemberTitle patches the same path with the title alone.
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

// Uses POST without a body although it returns a value. A reply whose "url" is not text fails with
// MalformedReplyError rather than giving an empty link.
QCoro::Task<QString> GroupsRepository::inviteLink(qint64 conversationId) {
  auto api = _api;
  const QString path = inviteLinkPath(conversationId);
  const QJsonObject reply = co_await api->post(path);
  const std::optional<QString> url = urlFromReply(reply);
  if (!url) throw MalformedReplyError("invitation reply without a link");
  co_return *url;
}

}  // namespace zelvo
