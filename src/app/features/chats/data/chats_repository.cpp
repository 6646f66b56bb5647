/*
 * Turns typed calls into requests on the shared ApiClient and the replies into models. A call
 * builds its path, query or body with a plain helper, awaits the client, and passes the reply to a
 * parser that throws MalformedReplyError when the expected shape is missing. The repository keeps
 * nothing but the client, so refreshing a list after a change is the caller's part.
 */
#include "features/chats/data/chats_repository.h"

#include <QJsonArray>
#include <QJsonValue>

#include "core/models/json_fields.h"
#include "core/network/api_client.h"

namespace zelvo {

// The client is shared with the container and not made here, so requests from other repositories
// built the same way go through the same instance.
const Provider<ChatsRepository> chatsRepositoryProvider{
    "chatsRepositoryProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<ChatsRepository>(c.readShared(apiClientProvider)); }};

const Provider<PrivateChats> privateChatsProvider{
    "privateChatsProvider", ProviderScope::App,
    [](ProviderContainer& c) -> std::shared_ptr<PrivateChats> { return c.readShared(chatsRepositoryProvider); }};

namespace {

// Request paths and queries are built outside the coroutines (GCC 12
// mishandles string literals inside coroutine frames).
QueryParams listQuery(bool archived) {
  // The main list is asked for with no filter at all, so an empty query is a normal result here.
  QueryParams query;
  if (archived) query.insert(QStringLiteral("filter"), QStringLiteral("archived"));
  return query;
}

QString listPath() { return QStringLiteral("/conversations"); }
QString savedPath() { return QStringLiteral("/conversations/saved"); }
QString privatePath() { return QStringLiteral("/conversations/private"); }
QString joinPublicPath(const QString& slug) { return QStringLiteral("/join-public/") + ApiClient::pathSegment(slug); }
QString joinPath(const QString& token) { return QStringLiteral("/join/") + ApiClient::pathSegment(token); }
QString resolvePath(const QString& handle) { return QStringLiteral("/resolve/") + ApiClient::pathSegment(handle); }

QJsonObject privateBody(qint64 userId) {
  QJsonObject body;
  // The id goes out as a JSON integer; QJsonValue keeps a qint64 without passing it through a
  // double.
  body.insert(QStringLiteral("user_id"), userId);
  return body;
}

bool muteOf(const QJsonObject& reply) {
  // The switch is the whole answer: one of another type is no answer.
  const QJsonValue muted = reply.value(QLatin1String("is_muted"));
  // {} and {"is_muted": null} both end here as not muted, while {"is_muted": 1} gets past this
  // line and throws at the next.
  if (muted.isUndefined() || muted.isNull()) return false;
  if (!muted.isBool()) throw MalformedReplyError("mute reply: \"is_muted\" is not a boolean");
  return muted.toBool();
}

}  // namespace

ChatsRepository::ChatsRepository(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

QString ChatsRepository::conversationPath(qint64 conversationId, const char* action) {
  // With 42 and "pin" this gives "/conversations/42/pin"; without an action it stays
  // "/conversations/42", the path the delete uses.
  QString path = QStringLiteral("/conversations/") + ApiClient::pathSegment(QString::number(conversationId));
  if (action) path += QLatin1Char('/') + QLatin1String(action);
  return path;
}

QList<Conversation> ChatsRepository::parseList(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QLatin1String("data"));
  // A missing key reads as an undefined value and fails this test too. An empty array passes and
  // is a valid empty list, so "no chats" and "unusable reply" stay apart.
  if (!data.isArray()) throw MalformedReplyError("conversation list: no list under \"data\"");
  return json::recordsFromJson<Conversation>(data.toArray());
}

Conversation ChatsRepository::parseRecord(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QLatin1String("data"));
  if (!data.isObject()) throw MalformedReplyError("conversation: no record under \"data\"");
  std::optional<Conversation> c = Conversation::fromJson(data.toObject());
  if (!c) throw MalformedReplyError("conversation: the record does not parse");
  // The optional's content is not moved on return by itself, as its type differs from the
  // optional's; without the explicit move the whole record would be copied.
  return std::move(*c);
}

QCoro::Task<QList<Conversation>> ChatsRepository::list(bool archived) {
  // The local copy keeps the client alive while the coroutine is suspended, even if the repository
  // is destroyed meanwhile. For that to hold, nothing after the co_await may touch a member; the
  // parsers are static or free functions for this reason too. The other calls follow the same
  // pattern.
  auto api = _api;
  const QJsonObject reply = co_await api->get(listPath(), listQuery(archived));
  co_return parseList(reply);
}

QCoro::Task<Conversation> ChatsRepository::openSaved() {
  auto api = _api;
  const QJsonObject reply = co_await api->post(savedPath());
  co_return parseRecord(reply);
}

QCoro::Task<Conversation> ChatsRepository::openPrivate(qint64 userId) {
  auto api = _api;
  const QJsonObject reply = co_await api->post(privatePath(), privateBody(userId));
  co_return parseRecord(reply);
}

// The slug is taken by value so that it lives in the coroutine's frame; a reference could outlast
// the caller's string.
QCoro::Task<Conversation> ChatsRepository::joinBySlug(QString slug) {
  auto api = _api;
  const QJsonObject reply = co_await api->post(joinPublicPath(slug));
  co_return parseRecord(reply);
}

QCoro::Task<Conversation> ChatsRepository::joinByToken(QString token) {
  auto api = _api;
  const QJsonObject reply = co_await api->post(joinPath(token));
  co_return parseRecord(reply);
}

QCoro::Task<HandleResolution> ChatsRepository::resolveHandle(QString handle) {
  auto api = _api;
  const QJsonObject reply = co_await api->get(resolvePath(handle));
  // Here the reply itself is the record, with no "data" object around it, so parseRecord does not
  // fit.
  std::optional<HandleResolution> h = HandleResolution::fromJson(reply);
  if (!h) throw MalformedReplyError("handle resolution does not parse");
  co_return std::move(*h);
}

QCoro::Task<void> ChatsRepository::removeChat(qint64 conversationId) {
  auto api = _api;
  co_await api->del(conversationPath(conversationId));
}

QCoro::Task<void> ChatsRepository::clearHistory(qint64 conversationId) {
  auto api = _api;
  co_await api->post(conversationPath(conversationId, "clear"));
}

QCoro::Task<void> ChatsRepository::toggleArchive(qint64 conversationId) {
  auto api = _api;
  co_await api->post(conversationPath(conversationId, "archive"));
}

// The new state comes from the reply and is not worked out by flipping a known one, so it stays
// right when another device has switched it in between.
QCoro::Task<bool> ChatsRepository::toggleMute(qint64 conversationId) {
  auto api = _api;
  const QJsonObject reply = co_await api->post(conversationPath(conversationId, "mute"));
  co_return muteOf(reply);
}

QCoro::Task<void> ChatsRepository::togglePin(qint64 conversationId) {
  auto api = _api;
  co_await api->post(conversationPath(conversationId, "pin"));
}

}  // namespace zelvo
