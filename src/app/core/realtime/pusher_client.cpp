/*
 * Keeps one realtime socket alive and turns its frames into event and status streams. _open()
 * makes a socket, handleFrame() acts on each text it delivers, and every failure ends in
 * _scheduleReconnect(), whose timer leads back to _open(). The channel list outlives the sockets,
 * so each established connection subscribes to it again. _generation ties an authorisation to the
 * connection that asked for it, and _stopped ends the cycle.
 */
#include "core/realtime/pusher_client.h"

#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "core/realtime/pusher_frame.h"
#include "core/realtime/realtime_socket.h"

namespace zelvo {

PusherClient::PusherClient(Authoriser authoriser, QString url, Options options, QObject* parent)
    : QObject(parent),
      _url(std::move(url)),
      _authoriser(std::move(authoriser)),
      _options(std::move(options)),
      _activityTimeout(_options.defaultActivityTimeout) {
  if (!_options.timers) _options.timers = eventLoopTimers();
  _random = _options.random;
  if (!_random) {
    _random = [rng = QRandomGenerator(QRandomGenerator::global()->generate())]() mutable {
      return rng.generateDouble();
    };
  }
  _reconnectTimer = _options.timers->createTimer();
  _activityTimer = _options.timers->createTimer();
  _pongTimer = _options.timers->createTimer();
  _establishTimer = _options.timers->createTimer();
}

PusherClient::~PusherClient() { dispose(); }

void PusherClient::connect() {
  _stopped = false;
  _attempt = 0;
  _open();
}

QCoro::Task<> PusherClient::subscribe(QString channel) {
  // Recorded before anything is sent, so that a later connection picks the channel up. A repeated
  // call adds no second entry but does send the subscribe frame again while connected.
  if (!_channels.contains(channel)) _channels.append(channel);
  if (_socketId) co_await _doSubscribe(std::move(channel));
}

void PusherClient::unsubscribe(const QString& channel) {
  _channels.removeAll(channel);
  _send(pusher::unsubscribeFrame(channel));
}

// Also run by the destructor; after an earlier dispose() the first test makes that second run a
// no-op.
void PusherClient::dispose() {
  if (_stopped && !_socket) return;
  _stopped = true;
  _reconnectTimer->cancel();
  _activityTimer->cancel();
  _pongTimer->cancel();
  _establishTimer->cancel();
  _dropSocket();
  _socketId.reset();
  _events.close();
  _states.close();
}

// The base doubles from 3 s and is capped at 60 s: attempt 0 gives 3000 ms, 4 gives 48000, and 5
// would give 96000 but is cut to 60000. Jitter in [-1, 1] then moves it by up to 20 %, so attempt
// 0 lands in 2400 to 3600 ms and the longest wait is 72000 ms. Clamping the exponent keeps the
// shift within int for any attempt count.
std::chrono::milliseconds PusherClient::reconnectDelay(int attempt, double jitter) {
  const int exponent = std::clamp(attempt, 0, 10);
  const double base = std::min(3000.0 * double(1 << exponent), 60000.0);
  return std::chrono::milliseconds(std::llround(base * (1.0 + 0.2 * jitter)));
}

void PusherClient::_open() {
  if (_stopped) return;
  _dropSocket();
  ++_generation;
  const QUrl url(_url, QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != QLatin1String("ws") && url.scheme() != QLatin1String("wss")) ||
      url.host().isEmpty()) {
    _scheduleReconnect();
    return;
  }
  RealtimeSocket* socket = RealtimeSocket::make(url, kMaxMessageBytes, this);
  // Set before open(), because _onSocketEnded() ignores a socket that is not the current one and
  // would miss an early failure.
  _socket = socket;
  QObject::connect(socket, &RealtimeSocket::textReceived, this, &PusherClient::handleFrame);
  QObject::connect(socket, &RealtimeSocket::binaryReceived, this, [this] { _signOfLife(); });
  QObject::connect(socket, &RealtimeSocket::ended, this, [this, socket] { _onSocketEnded(socket); });
  _establishTimer->start(_options.establishTimeout, [this] { _forceReconnect(); });
  socket->open(url);
}

void PusherClient::_onSocketEnded(RealtimeSocket* socket) {
  // One failure schedules one reconnection: the error and the end of the same
  // socket arrive both.
  if (socket != _socket) return;
  _dropSocket(false);
  _scheduleReconnect();
}

void PusherClient::_signOfLife() {
  _pongTimer->cancel();
  _restartActivityTimer();
}

void PusherClient::handleFrame(const QString& text) {
  // Any text frame proves the link alive, even one that parseFrame() cannot use, so this comes
  // before parsing.
  _signOfLife();
  pusher::IncomingFrame frame = pusher::parseFrame(text);
  switch (frame.kind) {
    case pusher::IncomingFrame::Kind::ConnectionEstablished: {
      _socketId = frame.socketId;
      _attempt = 0;
      _establishTimer->cancel();
      // Widened to 64 bits before multiplying: 3'000'000 seconds is 3'000'000'000 ms, more than a
      // 32-bit int holds.
      _activityTimeout = frame.activityTimeoutSeconds
                             ? std::chrono::milliseconds(qint64(*frame.activityTimeoutSeconds) * 1000)
                             : _options.defaultActivityTimeout;
      _restartActivityTimer();
      _states.add(true);
      // Iterates over a copy, since _doSubscribe() runs the authoriser at once and that may change
      // _channels.
      const QStringList channels = _channels;
      for (const QString& channel : channels) _doSubscribe(channel);
      return;
    }
    case pusher::IncomingFrame::Kind::Ping:
      _send(pusher::pongFrame());
      return;
    case pusher::IncomingFrame::Kind::Event:
      _events.add(frame.event);
      return;
    case pusher::IncomingFrame::Kind::Protocol:
    case pusher::IncomingFrame::Kind::Ignored:
      return;
  }
}

void PusherClient::_restartActivityTimer() {
  _activityTimer->cancel();
  if (_stopped) return;
  _activityTimer->start(_activityTimeout, [this] { _onActivityTimeout(); });
}

// The ping gives a silent peer one more chance: any frame within pongTimeout cancels the pong
// timer through _signOfLife(). With the default limits a dead link is dropped after 120 + 30 = 150
// s of silence.
void PusherClient::_onActivityTimeout() {
  _send(pusher::pingFrame());
  _pongTimer->cancel();
  _pongTimer->start(_options.pongTimeout, [this] { _forceReconnect(); });
}

void PusherClient::_forceReconnect() {
  _dropSocket();
  _scheduleReconnect();
}

void PusherClient::_scheduleReconnect() {
  if (_stopped) return;
  // Cleared before the status goes out, so listeners that ask isConnected() already get false.
  _socketId.reset();
  _activityTimer->cancel();
  _pongTimer->cancel();
  _establishTimer->cancel();
  _states.add(false);
  _reconnectTimer->cancel();
  const double u = std::clamp(_random(), 0.0, 1.0);
  // Maps u from [0, 1] to a jitter in [-1, 1]: u = 0.75 gives 0.5, which makes the first delay
  // 3300 ms. The counter grows only afterwards, so the first retry uses attempt 0.
  const auto delay = reconnectDelay(_attempt, 2.0 * u - 1.0);
  ++_attempt;
  _reconnectTimer->start(delay, [this] { _open(); });
}

QCoro::Task<> PusherClient::_doSubscribe(QString channel) {
  try {
    if (!pusher::needsAuthorisation(channel)) {
      _send(pusher::subscribeFrame(channel));
      co_return;
    }
    if (!_socketId) co_return;
    const quint64 generation = _generation;
    QPointer<PusherClient> self(this);
    const QString auth = co_await _authoriser(channel, *_socketId);
    // The client may have been destroyed during the wait, so self is tested before any member is
    // read. The auth text belongs to the socket id it was asked for, hence the generation test.
    if (!self || _stopped || generation != _generation || !_socketId) co_return;
    if (!_channels.contains(channel)) co_return;  // unsubscribed meanwhile
    _send(pusher::subscribeFrame(channel, auth));
  } catch (...) {
    // A refused or failed authorisation leaves the channel unsubscribed until
    // the next connection.
  }
}

void PusherClient::_send(const QByteArray& frame) {
  if (!_socket || !_socket->isConnected()) return;
  _socket->sendText(QString::fromUtf8(frame));
}

void PusherClient::_dropSocket(bool graceful) {
  ++_generation;
  RealtimeSocket* socket = _socket;
  _socket = nullptr;
  if (!socket) return;
  // Disconnected before closing, so that the end of a socket dropped on purpose does not schedule
  // another reconnection. Deletion is deferred because this can run inside one of the socket's own
  // signals.
  socket->disconnect(this);
  // A close frame only on a socket still alive; one that failed is let go.
  if (graceful && socket->isConnected()) socket->close();
  else socket->abort();
  socket->deleteLater();
}

}  // namespace zelvo
