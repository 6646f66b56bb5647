/*
 * Serves the Pusher channel protocol over WebSockets on loopback, so that clients can subscribe to
 * channels and receive broadcasts. Each accepted socket gets an entry in _connections, keyed by
 * its pointer; onText reads its frames and keeps the channel set that broadcastValue later
 * consults. Broadcasts skip a socket until establish() has run for it. Two one-shot timers per
 * connection find silent clients: one sends a ping, the other closes the socket if nothing comes
 * back. Code that drops a socket calls forget() first, so find() tells delayed callbacks whether
 * the connection still exists.
 */
#include "local_service/realtime/realtime_server.h"

#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include "local_service/local_service.h"

namespace local_service {

namespace {

constexpr const char* kDemoAppKey = "zelvo-local";
constexpr const char* kDemoAppSecret = "zelvo-local-secret";

QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// Gives two nine-digit numbers joined by a dot, such as 123456789.987654321. The upper bound of
// bounded() is exclusive.
QString newSocketId() {
  auto* rng = QRandomGenerator::global();
  return QStringLiteral("%1.%2").arg(rng->bounded(100000000, 999999999)).arg(rng->bounded(100000000, 999999999));
}

}  // namespace

RealtimeServer::RealtimeServer(QObject* parent)
    : QObject(parent), _appKey(defaultAppKey()), _appSecret(defaultAppSecret()) {
  // of() looks the server up by this name among the direct children of the service, so both
  // strings must stay the same and the parent must be the LocalService itself.
  setObjectName(QStringLiteral("realtimeServer"));
}

RealtimeServer::~RealtimeServer() { close(); }

RealtimeServer* RealtimeServer::of(LocalService& service) {
  return service.findChild<RealtimeServer*>(QStringLiteral("realtimeServer"), Qt::FindDirectChildrenOnly);
}

// A variable that is set but empty counts as unset and gives the demo key.
QString RealtimeServer::defaultAppKey() {
  const QString v = qEnvironmentVariable("ZELVO_PUSHER_APP_KEY");
  return v.isEmpty() ? QString::fromLatin1(kDemoAppKey) : v;
}

QString RealtimeServer::defaultAppSecret() {
  const QString v = qEnvironmentVariable("ZELVO_PUSHER_APP_SECRET");
  return v.isEmpty() ? QString::fromLatin1(kDemoAppSecret) : v;
}

// The server object is created once and kept across close(), so newConnection is connected a
// single time. While it is already listening, the port argument has no effect.
bool RealtimeServer::listen(quint16 port) {
  if (!_server) {
    _server = std::make_unique<QWebSocketServer>(QStringLiteral("zelvo-local"), QWebSocketServer::NonSecureMode);
    connect(_server.get(), &QWebSocketServer::newConnection, this, &RealtimeServer::onNewConnection);
  }
  if (_server->isListening()) return true;
  return _server->listen(QHostAddress::LocalHost, port);
}

void RealtimeServer::close() {
  dropAllSockets();
  if (_server) _server->close();
}

bool RealtimeServer::isListening() const { return _server && _server->isListening(); }

quint16 RealtimeServer::port() const { return _server ? _server->serverPort() : 0; }

QString RealtimeServer::url() const { return QStringLiteral("ws://127.0.0.1:%1/app/%2").arg(port()).arg(_appKey); }

void RealtimeServer::setCredentials(const QString& appKey, const QString& appSecret) {
  if (!appKey.isEmpty()) _appKey = appKey;
  if (!appSecret.isEmpty()) _appSecret = appSecret;
}

// Signs "socketId:channel" with HMAC-SHA256 and returns "key:hexdigest". For socket 123.456 and
// channel private-user.7 the signed text is "123.456:private-user.7". As the socket id is part of
// it, a signature made for one connection does not fit another.
QString RealtimeServer::authFor(const QString& socketId, const QString& channel) const {
  const QByteArray signature = QMessageAuthenticationCode::hash((socketId + QLatin1Char(':') + channel).toUtf8(),
                                                               _appSecret.toUtf8(), QCryptographicHash::Sha256)
                                   .toHex();
  return _appKey + QLatin1Char(':') + QString::fromLatin1(signature);
}

QJsonObject RealtimeServer::config() const {
  // An override wins even when the server is disabled or not listening.
  if (_configOverride) return *_configOverride;
  if (!_enabled || !isListening()) return QJsonObject{{"enabled", false}};
  return QJsonObject{{"enabled", true}, {"key", _appKey},  {"host", "127.0.0.1"},
                     {"port", port()},  {"scheme", "ws"}, {"path", "/app"}};
}

int RealtimeServer::broadcastEvent(const QString& channel, const QString& name, const QJsonObject& data) {
  QString event = name;
  switch (_nameForm) {
    case NameForm::Bare: break;
    // With this form an event "Ping" goes out as "App\Events\Ping".
    case NameForm::Namespaced: event = QStringLiteral("App\\Events\\") + name; break;
  }
  return broadcast(channel, event, data);
}

int RealtimeServer::broadcast(const QString& channel, const QString& event, const QJsonObject& data) {
  // The payload travels as a string holding JSON, not as a nested object: {"a":1} is sent as
  // "data":"{\"a\":1}". Call broadcastValue directly to send another shape.
  return broadcastValue(channel, event, compact(data));
}

int RealtimeServer::broadcastValue(const QString& channel, const QString& event, const QJsonValue& data) {
  const QString frame = compact(QJsonObject{{"event", event}, {"channel", channel}, {"data", data}});
  int reached = 0;
  for (auto& [socket, c] : _connections) {
    // A socket still waiting for its handshake is passed over and not counted, so the result is
    // the number of sockets the frame was handed to.
    if (!c->established || !c->channels.contains(channel)) continue;
    socket->sendTextMessage(frame);
    ++reached;
  }
  return reached;
}

// A client subscribed to both the conversation channel and its own user channel gets the event
// twice, once for each.
void RealtimeServer::broadcastToMembers(qint64 conversationId, const QList<qint64>& members, const QString& name,
                                        const QJsonObject& data) {
  broadcastEvent(QStringLiteral("private-conversation.%1").arg(conversationId), name, data);
  for (qint64 u : members) broadcastEvent(QStringLiteral("private-user.%1").arg(u), name, data);
}

// Sends the text unchanged to each connection, including those not yet established and those
// without a subscription.
int RealtimeServer::sendRawToAll(const QString& text) {
  for (auto& [socket, c] : _connections) socket->sendTextMessage(text);
  return int(_connections.size());
}

int RealtimeServer::sendBinaryToAll(const QByteArray& bytes) {
  for (auto& [socket, c] : _connections) socket->sendBinaryMessage(bytes);
  return int(_connections.size());
}

void RealtimeServer::dropAllSockets() {
  // The pointers are copied first because forget() erases from _connections, which would break a
  // loop running over it.
  std::vector<QWebSocket*> sockets;
  for (auto& [socket, c] : _connections) sockets.push_back(socket);
  for (QWebSocket* socket : sockets) {
    forget(socket);
    socket->abort();
    socket->deleteLater();
  }
}

void RealtimeServer::pingNow() {
  for (auto& [socket, c] : _connections) {
    if (!c->established) continue;
    // The idle timer is stopped so that it does not send a second ping while this one awaits its
    // answer.
    c->activity->stop();
    sendPing(*c);
  }
}

void RealtimeServer::refuseNextAuthorization(const QString& channel) { _refusals.append(channel); }

bool RealtimeServer::takeRefusal(const QString& channel) {
  // An empty entry matches any channel, and the oldest match is used up. With "" queued before
  // "a", a request for "a" consumes the "" and leaves "a" for the next one.
  for (int i = 0; i < _refusals.size(); ++i) {
    if (_refusals[i].isEmpty() || _refusals[i] == channel) {
      _refusals.removeAt(i);
      return true;
    }
  }
  return false;
}

// Completes the handshakes still held back, whether by a negative delay or by a timer that has not
// fired yet.
void RealtimeServer::releaseEstablished() {
  std::vector<QWebSocket*> pending;
  for (auto& [socket, c] : _connections)
    if (!c->established) pending.push_back(socket);
  for (QWebSocket* socket : pending) establish(socket);
}

QStringList RealtimeServer::socketIds() const {
  QStringList ids;
  for (const auto& [socket, c] : _connections) ids << c->socketId;
  return ids;
}

QStringList RealtimeServer::channelsOf(const QString& socketId) const {
  for (const auto& [socket, c] : _connections) {
    if (c->socketId != socketId) continue;
    // Sorted so that callers can compare the list without depending on the container's own order.
    QStringList list(c->channels.begin(), c->channels.end());
    list.sort();
    return list;
  }
  return {};
}

bool RealtimeServer::isSubscribed(const QString& channel) const {
  for (const auto& [socket, c] : _connections)
    if (c->channels.contains(channel)) return true;
  return false;
}

void RealtimeServer::clearLog() {
  _pingsReceived = 0;
  _pongsReceived = 0;
  _subscribeCounts.clear();
  _frames.clear();
}

RealtimeServer::Connection* RealtimeServer::find(QWebSocket* socket) {
  auto it = _connections.find(socket);
  return it == _connections.end() ? nullptr : it->second.get();
}

void RealtimeServer::onNewConnection() {
  while (QWebSocket* socket = _server->nextPendingConnection()) {
    // A pending socket starts as a child of the QWebSocketServer; reparenting it ties its lifetime
    // to this object instead.
    socket->setParent(this);
    socket->setMaxAllowedIncomingFrameSize(quint64(kMaxIncomingBytes));
    socket->setMaxAllowedIncomingMessageSize(quint64(kMaxIncomingBytes));
    _lastRequestUrl = socket->requestUrl();
    auto c = std::make_unique<Connection>();
    c->socket = socket;
    c->socketId = newSocketId();
    c->activity = std::make_unique<QTimer>();
    c->activity->setSingleShot(true);
    c->pongWait = std::make_unique<QTimer>();
    c->pongWait->setSingleShot(true);
    // The callback captures the socket pointer and looks it up again, because the Connection may
    // have been erased by the time it runs.
    connect(c->activity.get(), &QTimer::timeout, this, [this, socket] {
      if (Connection* conn = find(socket)) sendPing(*conn);
    });
    connect(c->pongWait.get(), &QTimer::timeout, this, [this, socket] {
      if (!find(socket)) return;
      // Forgetting first cuts the signal connections, so the close below does not also run the
      // disconnected handler.
      forget(socket);
      socket->close(QWebSocketProtocol::CloseCode(kPongTimeoutCloseCode), QStringLiteral("Pong reply not received"));
      socket->deleteLater();
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) { onText(socket, text); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
      if (!find(socket)) return;
      forget(socket);
      socket->deleteLater();
    });
    // The reference points at the heap object, so it stays valid when the unique_ptr moves into
    // the map, and ends when forget() erases the entry.
    Connection& conn = *c;
    _connections.emplace(socket, std::move(c));

    const QUrl url = socket->requestUrl();
    const QString expectedPath = QStringLiteral("/app/") + _appKey;
    if (url.path() != expectedPath) {
      // The error has to be sent before forget(), which destroys conn.
      sendError(conn, 4001, QStringLiteral("App key not in this cluster"));
      forget(socket);
      socket->close(QWebSocketProtocol::CloseCode(4001));
      socket->deleteLater();
      continue;
    }
    if (QUrlQuery(url).queryItemValue(QStringLiteral("protocol")) != QLatin1String("7")) {
      sendError(conn, 4007, QStringLiteral("Unsupported protocol version"));
      forget(socket);
      socket->close(QWebSocketProtocol::CloseCode(4007));
      socket->deleteLater();
      continue;
    }
    emit clientConnected(conn.socketId);
    // Zero completes the handshake at once, a positive delay does so later, and a negative one
    // waits for releaseEstablished(). The delayed call checks again, as the socket may by then be
    // gone or already released.
    if (_establishDelayMs == 0) {
      establish(socket);
    } else if (_establishDelayMs > 0) {
      QTimer::singleShot(_establishDelayMs, this, [this, socket] {
        if (Connection* later = find(socket); later && !later->established) establish(socket);
      });
    }
  }
}

void RealtimeServer::establish(QWebSocket* socket) {
  Connection* c = find(socket);
  if (!c) return;
  c->established = true;
  const QJsonObject data{{"socket_id", c->socketId}, {"activity_timeout", _activityTimeoutSeconds}};
  send(*c, QJsonObject{{"event", "pusher:connection_established"}, {"data", compact(data)}});
  restartActivity(*c);
}

// Any activity cancels a pending pong wait and starts the idle period afresh. The period is at
// least one second: a timeout of 0 gives 1000 ms, 30 gives 30000 ms.
void RealtimeServer::restartActivity(Connection& c) {
  c.pongWait->stop();
  c.activity->start(std::max(1, _activityTimeoutSeconds) * 1000);
}

void RealtimeServer::sendPing(Connection& c) {
  send(c, QJsonObject{{"event", "pusher:ping"}, {"data", "{}"}});
  c.pongWait->start(_pongWaitMs);
}

void RealtimeServer::send(Connection& c, const QJsonObject& frame) { c.socket->sendTextMessage(compact(frame)); }

void RealtimeServer::sendError(Connection& c, const QJsonValue& code, const QString& message) {
  // Here data is a nested object, unlike the string-encoded data of the other frames; code may be
  // null where there is no number to report.
  send(c, QJsonObject{{"event", "pusher:error"}, {"data", QJsonObject{{"code", code}, {"message", message}}}});
}

void RealtimeServer::onText(QWebSocket* socket, const QString& text) {
  Connection* c = find(socket);
  if (!c) return;
  // Runs before parsing, so even text that is not JSON counts as a sign of life and serves as an
  // answer to a ping.
  restartActivity(*c);
  const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
  if (!doc.isObject()) return;
  const QJsonObject frame = doc.object();
  _frames.append(frame);
  if (_frames.size() > kKeptFrames) _frames.removeFirst();
  emit frameReceived(c->socketId, frame);
  if (!find(socket)) return;  // a listener dropped it

  const QString event = frame.value(QLatin1String("event")).toString();
  QJsonObject data = frame.value(QLatin1String("data")).toObject();
  // Clients may send data as an object or as a string holding JSON. A string that does not parse
  // gives an empty object, so a subscribe then ends in "No channel given".
  if (frame.value(QLatin1String("data")).isString())
    data = QJsonDocument::fromJson(frame.value(QLatin1String("data")).toString().toUtf8()).object();

  if (event == QLatin1String("pusher:ping")) {
    ++_pingsReceived;
    if (_answerPings) send(*c, QJsonObject{{"event", "pusher:pong"}, {"data", "{}"}});
  } else if (event == QLatin1String("pusher:pong")) {
    ++_pongsReceived;
  } else if (event == QLatin1String("pusher:subscribe")) {
    onSubscribe(*c, data);
  } else if (event == QLatin1String("pusher:unsubscribe")) {
    const QString channel = data.value(QLatin1String("channel")).toString();
    if (c->channels.remove(channel)) emit unsubscribed(c->socketId, channel);
  }
}

void RealtimeServer::onSubscribe(Connection& c, const QJsonObject& data) {
  const QString channel = data.value(QLatin1String("channel")).toString();
  if (channel.isEmpty()) {
    sendError(c, 4009, QStringLiteral("No channel given"));
    return;
  }
  // Counted before the checks below, so repeated and refused attempts are included.
  ++_subscribeCounts[channel];
  if (c.channels.contains(channel)) {
    sendError(c, QJsonValue::Null, QStringLiteral("Existing subscription to channel ") + channel);
    return;
  }
  // Channels with these prefixes need a signature made for this socket id; others are joined
  // without one.
  const bool isPrivate = channel.startsWith(QLatin1String("private-")) || channel.startsWith(QLatin1String("presence-"));
  if (isPrivate && data.value(QLatin1String("auth")).toString() != authFor(c.socketId, channel)) {
    sendError(c, QJsonValue::Null,
              QStringLiteral("Invalid signature: Expected HMAC SHA256 hex digest of ") + c.socketId +
                  QLatin1Char(':') + channel);
    emit subscriptionRefused(c.socketId, channel);
    return;
  }
  // The channel is stored before the signal goes out, so a listener that broadcasts in response
  // already reaches this socket.
  c.channels.insert(channel);
  send(c, QJsonObject{{"event", "pusher_internal:subscription_succeeded"}, {"channel", channel}, {"data", "{}"}});
  emit subscribed(c.socketId, channel);
}

// Removes the entry and its timers but leaves closing and deleting the socket to the caller. The
// id is copied because erase() destroys the Connection, and the signal comes last so that
// listeners find the entry already gone. A second call for the same socket does nothing.
void RealtimeServer::forget(QWebSocket* socket) {
  auto it = _connections.find(socket);
  if (it == _connections.end()) return;
  const QString id = it->second->socketId;
  socket->disconnect(this);
  _connections.erase(it);
  emit clientDisconnected(id);
}

}  // namespace local_service
