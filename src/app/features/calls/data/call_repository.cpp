/*
 * Builds and sends the calls' REST requests through one shared API client; the request methods are
 * coroutines that await a single request. The two logging and signalling posts take their JSON
 * from static body builders, while room requests carry the conversation in the path. Replies that
 * should hold a list pass through one check, so the caller gets an array, possibly empty, or an
 * exception.
 */
#include "features/calls/data/call_repository.h"

namespace zelvo {

namespace {

// The id goes in as decimal: 42 with "join" gives /calls/42/join.
QString roomPath(qint64 conversationId, const char* tail) {
  return QStringLiteral("/calls/") + QString::number(conversationId) + QLatin1Char('/') + QLatin1String(tail);
}

// A missing key reads as undefined and throws just as null or an object does; an empty array
// passes.
QJsonArray listOf(const QJsonObject& reply, QLatin1String key) {
  const QJsonValue value = reply.value(key);
  if (!value.isArray()) throw CallReplyError(std::string("reply without a list under \"") + key.data() + "\"");
  return value.toArray();
}

}  // namespace

// Options are tested for being set, not for being empty: a set but empty payload or device string
// still goes out under its key.
QJsonObject CallRepository::signalBody(const QString& callId, qint64 to, const QString& type,
                                       const SignalOptions& options) {
  QJsonObject body{{"to", to}, {"type", type}, {"callId", callId}};
  if (options.payload) body.insert(QStringLiteral("payload"), *options.payload);
  if (options.fromDevice) body.insert(QStringLiteral("fromDevice"), *options.fromDevice);
  if (options.toDevice) body.insert(QStringLiteral("toDevice"), *options.toDevice);
  return body;
}

// A duration of 0 is set and so is sent; only an absent one leaves the key out.
QJsonObject CallRepository::logBody(const QString& action, const QString& callId, qint64 peerId,
                                    const std::optional<QString>& status, const std::optional<int>& duration) {
  QJsonObject body{{"peerId", peerId}, {"callId", callId}, {"action", action}};
  if (status) body.insert(QStringLiteral("status"), *status);
  if (duration) body.insert(QStringLiteral("duration"), *duration);
  return body;
}

// Taking the arguments by value keeps them in the coroutine's frame, so they stay valid however
// long the post is awaited.
QCoro::Task<void> CallRepository::signal(QString callId, qint64 to, QString type, SignalOptions options) {
  const QString path = QStringLiteral("/calls/signal");
  const QJsonObject body = signalBody(callId, to, type, options);
  co_await _api->post(path, body);
}

QCoro::Task<void> CallRepository::privateLog(QString action, QString callId, qint64 peerId,
                                             std::optional<QString> status, std::optional<int> duration) {
  const QString path = QStringLiteral("/calls/private-log");
  const QJsonObject body = logBody(action, callId, peerId, status, duration);
  co_await _api->post(path, body);
}

QCoro::Task<QJsonArray> CallRepository::iceServers() {
  const QJsonObject reply = co_await _api->get(QStringLiteral("/calls/ice-servers"));
  co_return listOf(reply, QLatin1String("iceServers"));
}

QCoro::Task<QJsonArray> CallRepository::joinRoom(qint64 conversationId) {
  const QJsonObject reply = co_await _api->post(roomPath(conversationId, "join"));
  co_return listOf(reply, QLatin1String("participants"));
}

QCoro::Task<void> CallRepository::leaveRoom(qint64 conversationId) {
  co_await _api->post(roomPath(conversationId, "leave"));
}

QCoro::Task<QJsonArray> CallRepository::room(qint64 conversationId) {
  const QJsonObject reply = co_await _api->get(roomPath(conversationId, "room"));
  co_return listOf(reply, QLatin1String("participants"));
}

const Provider<CallRepository> callRepositoryProvider{
    "callRepositoryProvider", ProviderScope::Session,
    [](ProviderContainer& c) { return std::make_shared<CallRepository>(c.readShared(apiClientProvider)); }};

}  // namespace zelvo
