#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/realtime/pusher_event.h"
#include "core/realtime/realtime_streams.h"
#include "core/realtime/realtime_timers.h"

namespace zelvo {

class RealtimeSocket;

// Timers, randomness and limits of a PusherClient; tests shorten or fake them.
struct PusherClientOptions {
  std::shared_ptr<TimerFactory> timers;  // the event loop's when null
  std::function<double()> random;        // uniform in [0, 1); an own generator when null
  std::chrono::milliseconds defaultActivityTimeout{120'000};
  std::chrono::milliseconds pongTimeout{30'000};
  // An opened socket that sends no valid "pusher:connection_established"
  // within this time counts as a failed connection.
  std::chrono::milliseconds establishTimeout{30'000};
};

// One WebSocket connection to the realtime endpoint, speaking the Pusher
// channels protocol 7: keep-alive, reconnection with a growing jittered
// delay, channel subscriptions (authorised through a callback) and a stream
// of application events. Knows nothing of users or REST; a client is used
// for one connect() and is not reused after dispose().
class PusherClient : public QObject {
  Q_OBJECT
 public:
  // The largest realtime message taken in (such services cap events far
  // lower). A larger one is not buffered: the socket closes (1009) and the
  // connection counts as failed, so it is made again with the usual delay.
  static constexpr quint64 kMaxMessageBytes = 1024 * 1024;

  // (channel name, socket id) → the "auth" text; throws when refused. The
  // callable must not be a coroutine lambda with captures: the client may be
  // gone when the answer comes, so its state travels in the coroutine's
  // by-value parameters.
  using Authoriser = std::function<QCoro::Task<QString>(QString channel, QString socketId)>;

  using Options = PusherClientOptions;


  PusherClient(Authoriser authoriser, QString url, Options options = {}, QObject* parent = nullptr);
  PusherClient(Authoriser authoriser, QString url, QObject* parent)
      : PusherClient(std::move(authoriser), std::move(url), Options{}, parent) {}
  ~PusherClient() override;

  void connect();
  // Completes once the subscribe frame was sent or skipped; before the
  // connection is established it only records the channel.
  QCoro::Task<> subscribe(QString channel);
  void unsubscribe(const QString& channel);
  void dispose();

  RealtimeEventStream& events() { return _events; }
  RealtimeStatusStream& connectionStates() { return _states; }

  static std::chrono::milliseconds reconnectDelay(int attempt, double jitter);

  const QString& url() const { return _url; }
  std::optional<QString> socketId() const { return _socketId; }
  bool isConnected() const { return _socketId.has_value(); }
  bool isStopped() const { return _stopped; }
  QStringList channels() const { return _channels; }
  int attempt() const { return _attempt; }
  std::chrono::milliseconds activityTimeout() const { return _activityTimeout; }

  // Everything a received text frame does; the socket feeds it.
  void handleFrame(const QString& text);

 private:
  void _open();
  void _onSocketEnded(RealtimeSocket* socket);
  void _scheduleReconnect();
  void _forceReconnect();
  void _restartActivityTimer();
  void _onActivityTimeout();
  void _signOfLife();
  QCoro::Task<> _doSubscribe(QString channel);
  void _send(const QByteArray& frame);
  void _dropSocket(bool graceful = true);

  const QString _url;
  const Authoriser _authoriser;
  Options _options;
  std::function<double()> _random;

  QPointer<RealtimeSocket> _socket;
  std::optional<QString> _socketId;
  bool _stopped = false;
  int _attempt = 0;
  // Bumped with every socket: an authorisation asked for on an older socket
  // is not sent on a newer one, which subscribes again by itself.
  quint64 _generation = 0;
  std::chrono::milliseconds _activityTimeout;
  std::unique_ptr<OneShotTimer> _reconnectTimer;
  std::unique_ptr<OneShotTimer> _activityTimer;
  std::unique_ptr<OneShotTimer> _pongTimer;
  std::unique_ptr<OneShotTimer> _establishTimer;

  RealtimeEventStream _events;
  RealtimeStatusStream _states;
  QStringList _channels;
};

}  // namespace zelvo
