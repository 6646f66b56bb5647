/*
 * Runs at most one realtime client for the signed-in user and relays its events and status to two
 * streams owned by the service. Starting drops the old client, fetches the configuration, creates
 * and wires a new client, then subscribes the user's channel before the conversation channels. A
 * start compares a generation counter after each wait, because a stop or a newer start may have
 * run meanwhile. Wanted conversations are counted per holder and remembered apart from the client,
 * so they can be asked for before one exists.
 */
#include "core/realtime/realtime_service.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <stdexcept>

#include <qcoro/qcoronetworkreply.h>

#include "core/network/api_client.h"

namespace zelvo {

const Provider<RealtimeService> realtimeServiceProvider{
    "realtimeServiceProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<RealtimeService>(c.readShared(apiClientProvider)); }};

const Provider<RealtimeEventStream> realtimeEventsProvider{
    "realtimeEventsProvider", ProviderScope::App, [](ProviderContainer& c) {
      auto service = c.readShared(realtimeServiceProvider);
      // The stream is a member of the service, so this pointer shares the service's ownership:
      // holding the stream keeps the whole service alive.
      return std::shared_ptr<RealtimeEventStream>(service, &service->events());
    }};

const Provider<RealtimeStatusStream> realtimeStatusProvider{
    "realtimeStatusProvider", ProviderScope::App, [](ProviderContainer& c) {
      auto service = c.readShared(realtimeServiceProvider);
      return std::shared_ptr<RealtimeStatusStream>(service, &service->status());
    }};

RealtimeService::RealtimeService(std::shared_ptr<ApiClient> api, PusherClientOptions clientOptions, QObject* parent)
    : QObject(parent), _api(std::move(api)), _clientOptions(std::move(clientOptions)) {}

RealtimeService::~RealtimeService() { dispose(); }

QString RealtimeService::userChannel(qint64 userId) { return QStringLiteral("private-user.%1").arg(userId); }

QString RealtimeService::conversationChannel(qint64 conversationId) {
  return QStringLiteral("private-conversation.%1").arg(conversationId);
}

QCoro::Task<> RealtimeService::start(qint64 userId) {
  try {
    // A repeated start for the same user with a live client does nothing. Without a client, say
    // after a failed fetch, it tries again and keeps the wanted conversations.
    if (_userId == userId && _client) co_return;
    // Another user's session: nothing of the last one's channels carries over.
    if (_userId && *_userId != userId) {
      _conversations.clear();
      _holders.clear();
    }
    _stopClient();
    _userId = userId;
    // Taken before the first wait: if a stop raises the counter from 5 to 6 during the fetch, this
    // run still holds 5 and ends without creating a client.
    const quint64 generation = ++_generation;
    // The service may be destroyed during a wait, so this is tested before any member is read
    // again.
    QPointer<RealtimeService> self(this);

    std::optional<RealtimeConfig> config;
    try {
      config = co_await _fetchConfig();
    } catch (...) {
      config.reset();  // unreachable or refused: realtime stays off, silently
    }
    if (!self || generation != _generation) co_return;  // a newer start or a stop came meanwhile
    if (!config || !config->enabled || !config->key || !_api) co_return;

    // Weak, so the callback stored in the socket client does not keep the REST client alive.
    std::weak_ptr<ApiClient> api = _api;
    auto* client = new PusherClient(
        [api](QString channel, QString socketId) { return _authorize(api, std::move(channel), std::move(socketId)); },
        config->socketUrl(_api->baseUrl()), _clientOptions, this);
    _client = client;
    // The connections are kept so that _stopClient() can cut them before it disposes of the
    // client.
    _forwarding << QObject::connect(&client->events(), &RealtimeEventStream::received, &_events,
                                    &RealtimeEventStream::add);
    _forwarding << QObject::connect(&client->connectionStates(), &RealtimeStatusStream::changed, &_status,
                                    &RealtimeStatusStream::add);
    client->connect();

    // Before the connection is established these only record the channels;
    // the client subscribes them all, the user's first, once it is.
    co_await client->subscribe(userChannel(userId));
    // The raw client pointer may be used again only after this test, as the client can be replaced
    // or deleted during the wait.
    if (!self || generation != _generation || _client != client) co_return;
    // Loops over a copy, so a change to _conversations during a subscribe cannot disturb the
    // iteration.
    for (qint64 id : QList<qint64>(_conversations)) client->subscribe(conversationChannel(id));
  } catch (...) {
    // Started from the session's signal: nothing may escape into the event loop.
  }
}

// Cuts the forwarding first, so nothing the client emits while being disposed reaches the streams.
// _client is cleared before the false status goes out, so a listener that calls back into the
// service finds no client. Without a client no status is sent.
void RealtimeService::_stopClient() {
  for (const auto& c : std::as_const(_forwarding)) QObject::disconnect(c);
  _forwarding.clear();
  PusherClient* client = _client;
  _client = nullptr;
  if (!client) return;
  _status.add(false);
  client->dispose();
  // Later: this may run inside one of the client's own signals.
  client->deleteLater();
}

void RealtimeService::stop() {
  // Makes a start that is still waiting for its configuration give up when it resumes.
  ++_generation;
  _stopClient();
  // With no user set the wanted conversations stay, so a channel asked for before the first start
  // survives a stop.
  if (_userId) {
    _conversations.clear();
    _holders.clear();
  }
  _userId.reset();
}

QCoro::Task<> RealtimeService::subscribeConversation(qint64 conversationId) {
  // Each caller holds the channel until its own unsubscribe; only the first
  // one subscribes.
  if (++_holders[conversationId] > 1) co_return;
  // Recorded even while there is no client; start() subscribes the whole list once it has one.
  if (!_conversations.contains(conversationId)) _conversations.append(conversationId);
  if (PusherClient* client = _client) co_await client->subscribe(conversationChannel(conversationId));
}

// With two holders the first release leaves a count of 1 and returns, the second reaches 0 and
// unsubscribes. A release without a recorded holder skips the count and still drops the channel.
void RealtimeService::unsubscribeConversation(qint64 conversationId) {
  auto held = _holders.find(conversationId);
  if (held != _holders.end() && --held.value() > 0) return;  // another holder still needs it
  if (held != _holders.end()) _holders.erase(held);
  _conversations.removeAll(conversationId);
  if (_client) _client->unsubscribe(conversationChannel(conversationId));
}

void RealtimeService::dispose() {
  // Comes before the streams close, because a closed stream would swallow the final false status.
  stop();
  _events.close();
  _status.close();
}

QCoro::Task<std::optional<RealtimeConfig>> RealtimeService::_fetchConfig() {
  if (!_api) co_return std::nullopt;
  // An exception from the request passes on to start(), which treats it like a missing
  // configuration.
  const QJsonObject reply = co_await _api->get(QStringLiteral("/realtime/config"));
  co_return RealtimeConfig::fromJson(reply);
}

// Static, with its arguments taken by value, so nothing it uses after the wait depends on the
// service still existing.
QCoro::Task<QString> RealtimeService::_authorize(std::weak_ptr<ApiClient> api, QString channel, QString socketId) {
  // Held for the exchange: the reply belongs to the client's HTTP object.
  const std::shared_ptr<ApiClient> client = api.lock();
  if (!client) throw std::runtime_error("no REST client");
  QNetworkRequest request(QUrl(client->baseUrl() + QStringLiteral("/api/broadcasting/auth")));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  const QByteArray body =
      QJsonDocument(QJsonObject{{"socket_id", socketId}, {"channel_name", channel}}).toJson(QJsonDocument::Compact);
  // Becomes null if the reply is deleted during the wait, which the check after it turns into an
  // exception.
  QPointer<QNetworkReply> reply = client->http()->post(request, body);
  co_await qCoro(reply.data()).waitForFinished();
  if (!reply) throw std::runtime_error("authorisation cancelled");
  // Deletion waits for the event loop, so the reply can still be read below and is released on the
  // throwing paths too.
  reply->deleteLater();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Without an HTTP response the status attribute is missing and reads as 0, which is refused as
  // well.
  if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
    throw std::runtime_error("authorisation refused");
  const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
  const QJsonValue auth = doc.object().value(QLatin1String("auth"));
  if (!doc.isObject() || !auth.isString()) throw std::runtime_error("authorisation without auth");
  co_return auth.toString();
}

}  // namespace zelvo
