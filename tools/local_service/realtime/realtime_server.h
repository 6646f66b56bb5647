#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>
#include <map>
#include <memory>
#include <optional>

class QWebSocket;
class QWebSocketServer;
class QTimer;

namespace local_service {

class LocalService;

// The service's realtime endpoint: a Pusher protocol 7 WebSocket on loopback
// with its own port, serving "/app/<key>". Private channels need an "auth"
// signed with the app secret for the socket's id. Tests steer it in-process.
class RealtimeServer : public QObject {
  Q_OBJECT
 public:
  // How application event names go out on the wire, as a real service sends
  // them: under the event's class name ("App\\Events\\MessageSent") or bare.
  // (A leading dot is a listener-side marker, never a wire form.)
  enum class NameForm { Bare, Namespaced };

  // Frames from a client larger than this close its socket (1009).
  static constexpr qint64 kMaxIncomingBytes = 64 * 1024;
  // The received frames kept for tests: the newest this many.
  static constexpr int kKeptFrames = 256;
  // The close code when a ping stays unanswered.
  static constexpr int kPongTimeoutCloseCode = 4201;

  explicit RealtimeServer(QObject* parent = nullptr);
  ~RealtimeServer() override;

  // The one of a running local service.
  static RealtimeServer* of(LocalService& service);

  // App key and secret come from ZELVO_PUSHER_APP_KEY / ZELVO_PUSHER_APP_SECRET,
  // else the demo pair; the program's flags set them too.
  static QString defaultAppKey();
  static QString defaultAppSecret();

  bool listen(quint16 port = 0);  // 0: any free port
  void close();
  bool isListening() const;
  quint16 port() const;
  QString url() const;  // "ws://127.0.0.1:<port>/app/<key>"

  QString appKey() const { return _appKey; }
  void setCredentials(const QString& appKey, const QString& appSecret);
  // "<key>:<hex HMAC-SHA256 of socket_id:channel_name>".
  QString authFor(const QString& socketId, const QString& channel) const;

  // The reply of GET /realtime/config.
  QJsonObject config() const;
  void setEnabled(bool enabled) { _enabled = enabled; }
  void setConfigOverride(std::optional<QJsonObject> config) { _configOverride = std::move(config); }

  // Announced in "pusher:connection_established"; the server pings a socket
  // silent that long and closes it when no answer comes within the pong wait.
  void setActivityTimeout(int seconds) { _activityTimeoutSeconds = seconds; }
  void setPongWait(int milliseconds) { _pongWaitMs = milliseconds; }

  // --- broadcasting ---
  void setNameForm(NameForm form) { _nameForm = form; }
  // A feature's event: the bare name ("MessageSent") in the configured form,
  // data sent as JSON text, to every socket subscribed to channel. Returns
  // the sockets reached. The REST routes announce their changes through it.
  int broadcastEvent(const QString& channel, const QString& name, const QJsonObject& data = {});
  // The event name verbatim, data sent as JSON text. Returns the sockets reached.
  int broadcast(const QString& channel, const QString& event, const QJsonObject& data = {});
  // Any "data" value as it is (object, number, list…).
  int broadcastValue(const QString& channel, const QString& event, const QJsonValue& data);
  // "private-conversation.<cid>" and "private-user.<u>" of every member.
  void broadcastToMembers(qint64 conversationId, const QList<qint64>& members, const QString& name,
                          const QJsonObject& data = {});

  // --- fault injection ---
  int sendRawToAll(const QString& text);
  int sendBinaryToAll(const QByteArray& bytes);
  void dropAllSockets();
  void setAnswerPings(bool answer) { _answerPings = answer; }
  void pingNow();  // as if every socket's activity time-out had passed
  // The next authorisation (of that channel, or of any when empty) answers 403.
  void refuseNextAuthorization(const QString& channel = {});
  bool takeRefusal(const QString& channel);
  // 0: at once (default); > 0: after that many ms; < 0: withheld until released.
  void setEstablishDelay(int milliseconds) { _establishDelayMs = milliseconds; }
  void releaseEstablished();

  // --- observations ---
  int connectionCount() const { return int(_connections.size()); }
  QStringList socketIds() const;
  QStringList channelsOf(const QString& socketId) const;
  bool isSubscribed(const QString& channel) const;  // by any socket
  QUrl lastRequestUrl() const { return _lastRequestUrl; }
  int pingsReceived() const { return _pingsReceived; }
  int pongsReceived() const { return _pongsReceived; }
  int subscribeCount(const QString& channel) const { return _subscribeCounts.value(channel); }
  // The newest kKeptFrames frames received.
  QList<QJsonObject> framesReceived() const { return _frames; }
  void clearLog();

 signals:
  void clientConnected(const QString& socketId);
  void clientDisconnected(const QString& socketId);
  void frameReceived(const QString& socketId, const QJsonObject& frame);
  void subscribed(const QString& socketId, const QString& channel);
  void subscriptionRefused(const QString& socketId, const QString& channel);
  void unsubscribed(const QString& socketId, const QString& channel);

 private:
  struct Connection {
    QWebSocket* socket = nullptr;
    QString socketId;
    QSet<QString> channels;
    bool established = false;
    std::unique_ptr<QTimer> activity;
    std::unique_ptr<QTimer> pongWait;
  };

  void onNewConnection();
  void onText(QWebSocket* socket, const QString& text);
  void establish(QWebSocket* socket);
  // code: a number, or null as a real service sends for subscription errors.
  void sendError(Connection& c, const QJsonValue& code, const QString& message);
  void send(Connection& c, const QJsonObject& frame);
  void restartActivity(Connection& c);
  void sendPing(Connection& c);
  void onSubscribe(Connection& c, const QJsonObject& data);
  void forget(QWebSocket* socket);
  Connection* find(QWebSocket* socket);

  std::unique_ptr<QWebSocketServer> _server;
  std::map<QWebSocket*, std::unique_ptr<Connection>> _connections;
  QString _appKey;
  QString _appSecret;
  bool _enabled = true;
  std::optional<QJsonObject> _configOverride;
  int _activityTimeoutSeconds = 120;
  int _pongWaitMs = 30'000;
  NameForm _nameForm = NameForm::Namespaced;
  bool _answerPings = true;
  int _establishDelayMs = 0;
  QStringList _refusals;
  QUrl _lastRequestUrl;
  int _pingsReceived = 0;
  int _pongsReceived = 0;
  QHash<QString, int> _subscribeCounts;
  QList<QJsonObject> _frames;
};

}  // namespace local_service
