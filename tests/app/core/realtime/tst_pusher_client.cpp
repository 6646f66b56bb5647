/*
 * Drives PusherClient over sockets against a local RealtimeServer, while a ManualClock replaces
 * its timers so that reconnect delays, pings and handshake limits pass without waiting.
 * makeClient() feeds the client's two streams into _events and _states, which the tests compare
 * with what the server saw. Anything that crosses a socket needs the event loop, hence QTRY_
 * macros or settle(); what a clock step does inside the client can be checked right after
 * advance(). A test therefore waits for the client to notice a change before it moves the clock.
 */
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>
#include <qcoro/qcorosignal.h>
#include <stdexcept>

#include "core/realtime/pusher_client.h"
#include "local_service/local_service.h"
#include "local_service/realtime/realtime_server.h"
#include "support/manual_clock.h"

using namespace zelvo;
using namespace std::chrono_literals;
using local_service::RealtimeServer;

namespace {

// Added to the server's address. connectsWithProtocolQuery() expects it to arrive unchanged, so
// the two have to be edited together.
const QString kQuery = QStringLiteral("?protocol=7&client=zelvo&version=1.0");

// Signs like the service does, unless the test asked the server to refuse.
QCoro::Task<QString> localAuthorise(QPointer<RealtimeServer> server, QString channel, QString socketId) {
  // The QPointer turns null when the server is destroyed, so a late call throws instead of using
  // it. Throwing is also how an authoriser reports a refusal.
  if (!server || server->takeRefusal(channel)) throw std::runtime_error("refused");
  co_return server->authFor(socketId, channel);
}

// Holds authorisations back until the test opens it.
class Gate : public QObject {
  Q_OBJECT
 public:
  // Lets authorisations that are asked for after the opening go straight through; the signal wakes
  // only those already waiting.
  bool isOpen = false;
  int passed = 0;  // authorisations that went on after the gate opened
  void open() {
    // Set before the signal, so that whatever the signal resumes already finds the gate open.
    isOpen = true;
    emit opened();
  }
 signals:
  void opened();
};

QCoro::Task<QString> gatedAuthorise(QPointer<Gate> gate, QPointer<RealtimeServer> server, QString channel,
                                    QString socketId) {
  // A signal is not remembered, so waiting on a gate that is already open would never end; the
  // flag is checked first.
  if (gate && !gate->isOpen) co_await qCoro(gate.data(), &Gate::opened);
  // Both pointers are checked after the wait because the gate or the server may have been
  // destroyed while the coroutine was suspended.
  if (gate) ++gate->passed;
  if (!server) throw std::runtime_error("gone");
  co_return server->authFor(socketId, channel);
}

}  // namespace

class TestPusherClient : public QObject {
  Q_OBJECT

  std::unique_ptr<local_service::LocalService> _service;
  // Not deleted here: init() obtains it anew from each _service.
  RealtimeServer* _server = nullptr;
  // Shared with the client through its options, so advance() fires the client's own timers.
  std::shared_ptr<test::ManualClock> _clock;
  std::unique_ptr<PusherClient> _client;
  QList<PusherEvent> _events;
  // One entry per reported change: true once established, false when a connection is lost or an
  // attempt fails.
  QList<bool> _states;

  PusherClient& makeClient(const QString& url = {}) {
    PusherClientOptions options;
    options.timers = _clock;
    options.random = [] { return 0.5; };  // no jitter
    // Captured as a QPointer because an authorisation may outlive the call that started it.
    QPointer<RealtimeServer> server(_server);
    _client = std::make_unique<PusherClient>(
        [server](QString channel, QString socketId) { return localAuthorise(server, channel, socketId); },
        url.isEmpty() ? _server->url() + kQuery : url, options);
    // Both streams are connected before the client is handed out, so even the outcome of the first
    // connection is recorded.
    QObject::connect(&_client->events(), &RealtimeEventStream::received, this,
                     [this](const PusherEvent& e) { _events << e; });
    QObject::connect(&_client->connectionStates(), &RealtimeStatusStream::changed, this,
                     [this](bool s) { _states << s; });
    return *_client;
  }

  bool connectAndWait(PusherClient& client) {
    client.connect();
    return QTest::qWaitFor([&] { return client.isConnected(); }, test::deadline(5000));
  }

  // Every frame the server sent so far has been handled once this probe is.
  bool settle() {
    // Counted before sending, so that just a new event ends the wait. The probe itself stays in
    // _events, which a test that compares events afterwards has to allow for.
    const auto before = _events.size();
    _server->sendRawToAll("{\"event\":\"Probe\"}");
    return QTest::qWaitFor([&] { return _events.size() > before; }, test::deadline(5000));
  }

  // The socket id the server gave the client's current connection.
  QString serverSocket() const { return _server->socketIds().value(0); }

 private slots:
  void init() {
    _service = std::make_unique<local_service::LocalService>();
    QVERIFY(_service->start());
    _server = RealtimeServer::of(*_service);
    QVERIFY(_server && _server->isListening());
    _clock = std::make_shared<test::ManualClock>();
    _events.clear();
    _states.clear();
  }
  void cleanup() {
    _client.reset();
    _service.reset();
  }

  void connectsWithProtocolQuery() {
    auto& client = makeClient();
    QVERIFY(connectAndWait(client));
    const QUrl url = _server->lastRequestUrl();
    QCOMPARE(url.path(), "/app/" + _server->appKey());
    QCOMPARE(url.query(), QString("protocol=7&client=zelvo&version=1.0"));
    // Both ends must agree on the socket id, because channel signatures are made for it.
    QCOMPARE(*client.socketId(), serverSocket());
    QCOMPARE(_states, QList<bool>{true});
    QCOMPARE(client.activityTimeout(), 120s);
  }

  void serverTurnsAwayWrongAddresses_data() {
    QTest::addColumn<QString>("suffix");
    QTest::newRow("unknown key") << "/app/other-key?protocol=7&client=zelvo&version=1.0";
    QTest::newRow("no protocol") << "/app/KEY?client=zelvo";
    QTest::newRow("old protocol") << "/app/KEY?protocol=5";
  }
  void serverTurnsAwayWrongAddresses() {
    QFETCH(QString, suffix);
    // The app key is known only at run time, so the rows hold a placeholder; the replacement is
    // case-sensitive and leaves "other-key" alone.
    suffix.replace("KEY", _server->appKey());
    auto& client = makeClient(QStringLiteral("ws://127.0.0.1:%1").arg(_server->port()) + suffix);
    client.connect();
    QTRY_COMPARE(client.attempt(), 1);  // the socket was closed: a failed connection
    QVERIFY(!client.isConnected());
    // An attempt that never got as far as being established still reports one false.
    QCOMPARE(_states, QList<bool>{false});
  }

  void receivesEventsOnSubscribedChannels_data() {
    QTest::addColumn<int>("form");
    QTest::newRow("bare") << int(RealtimeServer::NameForm::Bare);
    QTest::newRow("namespaced") << int(RealtimeServer::NameForm::Namespaced);
    // Not one of the server's name forms: -1 selects broadcast() with a leading dot on the name.
    QTest::newRow("dotted, as a listener would name it") << -1;
  }
  void receivesEventsOnSubscribedChannels() {
    QFETCH(int, form);
    if (form >= 0) _server->setNameForm(RealtimeServer::NameForm(form));
    auto send = [this, form](const QString& channel, const QString& name, const QJsonObject& data) {
      return form >= 0 ? _server->broadcastEvent(channel, name, data) : _server->broadcast(channel, "." + name, data);
    };
    auto& client = makeClient();
    QVERIFY(connectAndWait(client));
    client.subscribe("private-user.1");
    client.subscribe("private-conversation.5");
    QTRY_VERIFY(_server->isSubscribed("private-user.1") && _server->isSubscribed("private-conversation.5"));

    QCOMPARE(send("private-user.1", "MessageSent", {{"id", 3}}), 1);
    QCOMPARE(send("private-conversation.5", "UserTyping", {{"userId", 2}}), 1);
    // The result is the number of sockets reached. Nobody subscribed to this channel, so it is 0
    // and just two events arrive below.
    QCOMPARE(send("private-conversation.6", "UserTyping", {{"userId", 2}}), 0);
    QTRY_COMPARE(_events.size(), 2);
    // The same bare name is expected for all three forms, so the client has to strip whatever
    // namespace or dot the server puts in front.
    QCOMPARE(_events[0], (PusherEvent{"MessageSent", "private-user.1", QJsonObject{{"id", 3}}}));
    QCOMPARE(_events[1], (PusherEvent{"UserTyping", "private-conversation.5", QJsonObject{{"userId", 2}}}));
  }

  void qualifiedNameAndObjectData() {
    auto& client = makeClient();
    QVERIFY(connectAndWait(client));
    client.subscribe("private-user.1");
    QTRY_VERIFY(_server->isSubscribed("private-user.1"));
    _server->broadcastValue("private-user.1", "conversation.MessageDeleted", QJsonObject{{"id", 9}});
    QTRY_COMPARE(_events.size(), 1);
    // The qualifier "conversation." is dropped, and the listener sees MessageDeleted alone.
    QCOMPARE(_events[0], (PusherEvent{"MessageDeleted", "private-user.1", QJsonObject{{"id", 9}}}));
  }

  // A message above the cap is not taken in: the socket closes and the
  // connection counts as failed; one below it arrives.
  void messagesAreCapped_data() {
    QTest::addColumn<int>("dataBytes");
    QTest::addColumn<bool>("delivered");
    // The rows keep a clear distance from the cap, since the frame is longer than the body text by
    // its JSON wrapping.
    QTest::newRow("900 KiB") << 900 * 1024 << true;
    QTest::newRow("1.5 MiB") << 1536 * 1024 << false;
  }
  void messagesAreCapped() {
    QFETCH(int, dataBytes);
    QFETCH(bool, delivered);
    auto& client = makeClient();
    QVERIFY(connectAndWait(client));
    client.subscribe("news");
    QTRY_VERIFY(_server->isSubscribed("news"));
    _server->broadcastValue("news", "MessageSent", QJsonObject{{"body", QString(dataBytes, QLatin1Char('x'))}});
    if (delivered) {
      QTRY_COMPARE(_events.size(), 1);
      QCOMPARE(_events[0].data.value("body").toString().size(), dataBytes);
      QVERIFY(client.isConnected());
    } else {
      QTRY_VERIFY(!client.isConnected());
      QCOMPARE(_states, (QList<bool>{true, false}));
      // An oversized message takes the same path as any lost connection, so it counts as a failed
      // attempt.
      QCOMPARE(client.attempt(), 1);
      QVERIFY(_events.isEmpty());
    }
  }

  void subscribeBeforeEstablishedSendsOnce() {
    // -1 holds the handshake back until releaseEstablished(), which leaves a socket that is open
    // but not yet established.
    _server->setEstablishDelay(-1);
    auto& client = makeClient();
    client.connect();
    QTRY_COMPARE(_server->connectionCount(), 1);
    client.subscribe("private-user.1");
    QCOMPARE(client.channels(), QStringList{"private-user.1"});
    _server->releaseEstablished();
    QTRY_VERIFY(_server->isSubscribed("private-user.1"));
    // Exactly one: the early subscribe() is neither sent ahead of the handshake nor repeated once
    // it comes.
    QCOMPARE(_server->subscribeCount("private-user.1"), 1);
  }

  void publicChannelNeedsNoAuth() {
    auto& client = makeClient();
    QVERIFY(connectAndWait(client));
    client.subscribe("news");
    QTRY_VERIFY(_server->isSubscribed("news"));
    // The subscription is the last frame the client sent, so its data can be inspected directly.
    const QJsonObject sent = _server->framesReceived().last();
    QVERIFY(!sent.value("data").toObject().contains("auth"));
  }

  void refusedAuthorisationLeavesOnlyThatChannel() {
    auto& client = makeClient();
    client.subscribe("private-user.1");
    client.subscribe("private-conversation.5");
    client.subscribe("private-conversation.6");
    // The refusal is used up by the first authorisation of this channel, so the attempt on the
    // next connection gets its signature.
    _server->refuseNextAuthorization("private-conversation.5");
    QVERIFY(connectAndWait(client));
    QTRY_VERIFY(_server->isSubscribed("private-user.1") && _server->isSubscribed("private-conversation.6"));
    QVERIFY(!_server->isSubscribed("private-conversation.5"));
    QCOMPARE(client.channels().size(), 3);  // still wanted
    QVERIFY(client.isConnected());

    // The next connection tries it again.
    _server->dropAllSockets();
    // The reconnect timer is started when the client notices the drop; moving the clock before
    // that would pass no timer.
    QTRY_VERIFY(!client.isConnected());
    _clock->advance(3000ms);
    QTRY_VERIFY(_server->isSubscribed("private-conversation.5"));
  }

  void rejectedSignatureIsIgnored() {
    // An "auth" the socket does not accept: the server answers pusher:error.
    auto& client = makeClient();
    QVERIFY(connectAndWait(client));
    QSignalSpy refused(_server, &RealtimeServer::subscriptionRefused);
    // The authoriser signs with the server's own credentials, so the secret is swapped only while
    // subscribe() runs and is back before the frame is read. Signature and check then disagree.
    // This works because subscribe() calls the authoriser straight away.
    _server->setCredentials({}, "another-secret");
    client.subscribe("private-user.1");
    _server->setCredentials({}, RealtimeServer::defaultAppSecret());
    QTRY_COMPARE(refused.size(), 1);
    _server->broadcast("private-user.1", "X");
    // Marks the end of the wait: frames keep their order on a socket, so had the event on the
    // refused channel been delivered, it would be first in _events.
    _server->sendRawToAll("{\"event\":\"Probe\",\"channel\":\"c\"}");
    QTRY_COMPARE(_events.size(), 1);
    QCOMPARE(_events[0].event, QString("Probe"));
    QVERIFY(client.isConnected());
  }

  void reconnectsAfterDropAndResubscribesEverything() {
    auto& client = makeClient();
    client.subscribe("private-user.1");
    client.subscribe("private-conversation.5");
    QVERIFY(connectAndWait(client));
    QTRY_VERIFY(_server->isSubscribed("private-conversation.5"));
    const QString firstSocket = *client.socketId();

    _server->dropAllSockets();
    QTRY_COMPARE(_states, (QList<bool>{true, false}));
    QVERIFY(!client.isConnected());
    QCOMPARE(_clock->untilNext(), std::optional(3000ms));
    _clock->advance(2999ms);
    // One millisecond before the delay is over, this gives a connection opened too early the
    // chance to show up at the server.
    QCoreApplication::processEvents();
    QCOMPARE(_server->connectionCount(), 0);
    _clock->advance(1ms);
    QTRY_VERIFY(client.isConnected());
    // A new socket id means that the old signatures no longer fit, so each private channel has to
    // be authorised again.
    QVERIFY(*client.socketId() != firstSocket);
    QTRY_VERIFY(_server->isSubscribed("private-user.1") && _server->isSubscribed("private-conversation.5"));
    // The expected list is in alphabetical order, not in the order of the subscribe() calls.
    QCOMPARE(_server->channelsOf(*client.socketId()),
             (QStringList{"private-conversation.5", "private-user.1"}));
    QCOMPARE(client.attempt(), 0);

    _server->broadcastEvent("private-conversation.5", "MessageSent");
    QTRY_COMPARE(_events.size(), 1);
    QCOMPARE(_states, (QList<bool>{true, false, true}));
  }

  void delaysGrowUntilEstablished() {
    // Sockets that open and end without "pusher:connection_established".
    _server->setEstablishDelay(-1);
    auto& client = makeClient();
    client.connect();
    // The delay doubles from 3 s with each failure and stops at 60 s: after 48000 ms the next
    // would be 96000 ms, which is cut to 60000.
    const QList<std::chrono::milliseconds> expected{3000ms, 6000ms, 12000ms, 24000ms, 48000ms, 60000ms, 60000ms};
    for (int i = 0; i < expected.size(); ++i) {
      QTRY_COMPARE(_server->connectionCount(), 1);
      _server->dropAllSockets();
      QTRY_COMPARE(client.attempt(), i + 1);
      QCOMPARE(_clock->untilNext(), std::optional(expected[i]));
      _clock->advance(expected[i]);
    }
    QTRY_COMPARE(_server->connectionCount(), 1);
    _server->releaseEstablished();
    QTRY_VERIFY(client.isConnected());
    // Only an established connection resets the count. The sockets that merely opened in the loop
    // above did not, or the delay could never have grown.
    QCOMPARE(client.attempt(), 0);
    _server->dropAllSockets();
    QTRY_COMPARE(client.attempt(), 1);
    QCOMPARE(_clock->untilNext(), std::optional(3000ms));
  }

  void jitterSpreadsTheDelay_data() {
    QTest::addColumn<double>("u");
    QTest::addColumn<qint64>("delay");
    QTest::newRow("lowest") << 0.0 << qint64(2400);
    QTest::newRow("middle") << 0.5 << qint64(3000);
    // The three rows fit 3000 ms × (0.8 + 0.4u), a spread of 20 percent either way. For u =
    // 0.999999 that is 3599.9988, so the result has to be rounded, not cut, to reach 3600.
    QTest::newRow("highest") << 0.999999 << qint64(3600);
  }
  void jitterSpreadsTheDelay() {
    QFETCH(double, u);
    QFETCH(qint64, delay);
    PusherClientOptions options;
    options.timers = _clock;
    options.random = [u] { return u; };
    // An unusable address makes connect() fail before it returns, so the delay can be read at once
    // and no server takes part.
    PusherClient client([](QString, QString) -> QCoro::Task<QString> { co_return QString(); }, "not a url", options);
    client.connect();  // fails at once
    QCOMPARE(_clock->untilNext(), std::optional(std::chrono::milliseconds(delay)));
  }

  void pingsAfterSilenceAndReconnectsWithoutPong() {
    _server->setActivityTimeout(30);
    auto& client = makeClient();
    client.subscribe("private-user.1");
    QVERIFY(connectAndWait(client));
    QTRY_VERIFY(_server->isSubscribed("private-user.1"));
    QCOMPARE(client.activityTimeout(), 30s);
    _server->setAnswerPings(false);
    // Incoming frames restart the silence count, so the answer to the subscription has to be
    // handled before the clock moves; otherwise the ping would fall due later than 30 s.
    QVERIFY(settle());

    _clock->advance(30s);
    QTRY_COMPARE(_server->pingsReceived(), 1);
    QVERIFY(client.isConnected());
    // The wait for the pong is as long as the activity time-out: at 29999 ms the connection still
    // stands, and the next millisecond ends it.
    _clock->advance(29999ms);
    QVERIFY(client.isConnected());
    _clock->advance(1ms);
    // Checked without waiting, because the timer runs inside advance(). The server learns of the
    // closed socket only through the event loop.
    QVERIFY(!client.isConnected());
    QCOMPARE(_states.last(), false);
    QTRY_COMPARE(_server->connectionCount(), 0);

    _server->setAnswerPings(true);
    _clock->advance(3000ms);
    QTRY_VERIFY(client.isConnected());
    QTRY_VERIFY(_server->isSubscribed("private-user.1"));
  }

  void pongCancelsTheForcedReconnect() {
    _server->setActivityTimeout(30);
    auto& client = makeClient();
    QVERIFY(connectAndWait(client));
    QVERIFY(settle());
    _clock->advance(30s);  // ping sent; pong timer due at 60 s
    _clock->advance(1s);   // before the pong can arrive
    QTRY_COMPARE(_server->pingsReceived(), 1);
    // The pong arrives at 31 s: the pong wait is gone, silence counts from here.
    QTRY_COMPARE(_clock->nextDue(), std::optional(61s));
    // From 31 s this leads to 60 s, when the pong wait would have run out, and stays 1 s short of
    // the next ping at 61 s.
    _clock->advance(29s);
    QVERIFY(client.isConnected());
  }

  void answersServerPings() {
    auto& client = makeClient();
    QVERIFY(connectAndWait(client));
    _server->pingNow();
    QTRY_COMPARE(_server->pongsReceived(), 1);
    QVERIFY(client.isConnected());
  }

  void activityTimeoutFromHandshake_data() {
    QTest::addColumn<QString>("data");
    QTest::addColumn<int>("seconds");
    QTest::newRow("given") << "{\"socket_id\":\"1.1\",\"activity_timeout\":30}" << 30;
    // Zero, negative and fractional values are treated like an absent one and give 120 s;
    // otherwise a zero would make the client ping without pause.
    QTest::newRow("zero") << "{\"socket_id\":\"1.1\",\"activity_timeout\":0}" << 120;
    QTest::newRow("negative") << "{\"socket_id\":\"1.1\",\"activity_timeout\":-4}" << 120;
    QTest::newRow("fraction") << "{\"socket_id\":\"1.1\",\"activity_timeout\":2.5}" << 120;
    QTest::newRow("absent") << "{\"socket_id\":\"1.1\"}" << 120;
  }
  void activityTimeoutFromHandshake() {
    QFETCH(QString, data);
    QFETCH(int, seconds);
    // The server's own handshake is held back so that the one sent below, with the row's data, is
    // the first the client sees.
    _server->setEstablishDelay(-1);
    auto& client = makeClient();
    client.connect();
    // The data travels as text inside the frame, so QJsonDocument is left to escape its quotes.
    QTRY_COMPARE(_server->connectionCount(), 1);
    _server->sendRawToAll(QString::fromUtf8(QJsonDocument(QJsonObject{{"event", "pusher:connection_established"},
                                                                        {"data", data}})
                                                .toJson(QJsonDocument::Compact)));
    QTRY_VERIFY(client.isConnected());
    QCOMPARE(client.socketId(), std::optional<QString>("1.1"));
    QCOMPARE(client.activityTimeout(), std::chrono::seconds(seconds));
  }

  void silentHandshakeIsAFailedConnection() {
    _server->setEstablishDelay(-1);
    auto& client = makeClient();
    client.connect();
    QTRY_COMPARE(_server->connectionCount(), 1);
    // A handshake frame without a usable socket id does not count.
    _server->sendRawToAll("{\"event\":\"pusher:connection_established\",\"data\":{\"socket_id\":5}}");
    _clock->advance(29999ms);
    // Lets the unusable handshake frame reach the client, to show that it does not establish the
    // connection.
    QCoreApplication::processEvents();
    QVERIFY(!client.isConnected());
    QCOMPARE(client.attempt(), 0);
    _clock->advance(1ms);
    // The 30 s count from connect(), and the useless frame did not extend them.
    QCOMPARE(client.attempt(), 1);
    QCOMPARE(_states, QList<bool>{false});
    QTRY_COMPARE(_server->connectionCount(), 0);
    QCOMPARE(_clock->untilNext(), std::optional(3000ms));

    _clock->advance(3000ms);
    QTRY_COMPARE(_server->connectionCount(), 1);
    _clock->advance(30s);
    // The second silent handshake raises the count again, so time-outs follow the same doubling as
    // dropped sockets: 3000 ms, then 6000 ms.
    QCOMPARE(client.attempt(), 2);
    QCOMPARE(_clock->untilNext(), std::optional(6000ms));

    _server->setEstablishDelay(0);
    _clock->advance(6000ms);
    QTRY_VERIFY(client.isConnected());
    // 60 s is short of the 120 s activity time-out, so no ping falls due, and only a leftover
    // handshake watch could end the connection here.
    _clock->advance(60s);  // the handshake watch is over once established
    QVERIFY(client.isConnected());
  }

  void malformedFramesAreIgnored_data() {
    QTest::addColumn<QString>("frame");
    QTest::newRow("not json") << "hello";
    QTest::newRow("truncated") << "{\"event\":\"MessageSent\",\"channel\":\"private-user.1\"";
    QTest::newRow("list") << "[{\"event\":\"MessageSent\"}]";
    QTest::newRow("no event") << "{\"channel\":\"private-user.1\",\"data\":\"{}\"}";
    QTest::newRow("event not text") << "{\"event\":17,\"channel\":\"private-user.1\"}";
    QTest::newRow("data text not json") << "{\"event\":\"MessageSent\",\"channel\":\"private-user.1\",\"data\":\"{x\"}";
    QTest::newRow("channel not text") << "{\"event\":\"MessageSent\",\"channel\":[\"a\"]}";
    QTest::newRow("internal event") << "{\"event\":\"pusher_internal:subscription_succeeded\",\"channel\":\"c\"}";
    QTest::newRow("error") << "{\"event\":\"pusher:error\",\"data\":{\"code\":4201,\"message\":\"x\"}}";
    // Nesting this deep must be turned down by the parser without exhausting the stack.
    QTest::newRow("deep") << QString(100000, '[');
    QTest::newRow("empty") << "";
  }
  void malformedFramesAreIgnored() {
    QFETCH(QString, frame);
    auto& client = makeClient();
    QVERIFY(connectAndWait(client));
    const QString socket = *client.socketId();
    _server->sendRawToAll(frame);
    _server->sendBinaryToAll("\x01\x02");
    // Sent last as a marker: when it is the only event recorded, the frames before it have been
    // handled and dropped.
    _server->sendRawToAll("{\"event\":\"Probe\",\"channel\":\"c\",\"data\":\"{}\"}");
    QTRY_COMPARE(_events.size(), 1);
    QCOMPARE(_events[0].event, QString("Probe"));
    // The same socket id and a single state show that the bad frame did not cause a silent
    // reconnect, not even in the pusher:error row.
    QCOMPARE(client.socketId(), std::optional(socket));
    QCOMPARE(_states, QList<bool>{true});
  }

  void oddDataIsAnEmptyMap_data() {
    QTest::addColumn<QString>("data");
    QTest::newRow("number") << "42";
    QTest::newRow("list") << "[1,2]";
    // This row and the next are JSON strings whose content is parsed a second time; the others put
    // the value into the frame directly.
    QTest::newRow("text of list") << "\"[1,2]\"";
    QTest::newRow("empty text") << "\"\"";
    QTest::newRow("null") << "null";
  }
  void oddDataIsAnEmptyMap() {
    QFETCH(QString, data);
    auto& client = makeClient();
    QVERIFY(connectAndWait(client));
    // Four backslashes here are two in the JSON text and one in the decoded name,
    // App\Events\MessageSent, of which the client keeps the last part.
    _server->sendRawToAll("{\"event\":\"App\\\\Events\\\\MessageSent\",\"channel\":\"private-user.1\",\"data\":" + data + "}");
    QTRY_COMPARE(_events.size(), 1);
    QCOMPARE(_events[0], (PusherEvent{"MessageSent", "private-user.1", QJsonObject()}));
  }

  void unsubscribeSendsAndForgets() {
    auto& client = makeClient();
    client.subscribe("private-user.1");
    client.subscribe("private-conversation.5");
    QVERIFY(connectAndWait(client));
    QTRY_VERIFY(_server->isSubscribed("private-conversation.5"));
    // Attached before the call, as a spy counts only the signals that come after it was made.
    QSignalSpy unsubscribed(_server, &RealtimeServer::unsubscribed);
    client.unsubscribe("private-conversation.5");
    QTRY_COMPARE(unsubscribed.size(), 1);
    client.unsubscribe("private-conversation.99");  // never subscribed: sent anyway
    QTRY_COMPARE(_server->framesReceived().last().value("data").toObject().value("channel").toString(),
                 QString("private-conversation.99"));
    QCOMPARE(client.channels(), QStringList{"private-user.1"});
  }

  void unsubscribeWhileWaitingIsNotResubscribed() {
    auto& client = makeClient();
    client.subscribe("private-user.1");
    client.subscribe("private-conversation.5");
    QVERIFY(connectAndWait(client));
    QTRY_VERIFY(_server->isSubscribed("private-conversation.5"));
    _server->dropAllSockets();
    QTRY_VERIFY(!client.isConnected());
    client.unsubscribe("private-conversation.5");
    // Clears the record of the first connection's subscriptions, so the count below covers the new
    // connection alone.
    _server->clearLog();
    _clock->advance(3000ms);
    QTRY_VERIFY(_server->isSubscribed("private-user.1"));
    QCOMPARE(_server->subscribeCount("private-conversation.5"), 0);
  }

  void staleAuthorisationIsNotSentOnANewSocket() {
    // The authorisation asked for on the first socket comes back after it was replaced.
    Gate gate;
    PusherClientOptions options;
    options.timers = _clock;
    options.random = [] { return 0.5; };
    QPointer<RealtimeServer> server(_server);
    // The gate is passed as a guarded pointer because a waiting coroutine holds it for as long as
    // it is suspended.
    QPointer<Gate> g(&gate);
    PusherClient client([=](QString c, QString s) { return gatedAuthorise(g, server, c, s); },
                        _server->url() + kQuery, options);
    client.subscribe("private-user.1");
    // The connection is established although the authorisation is still held at the gate; a
    // channel that waits does not block the handshake.
    QVERIFY(connectAndWait(client));
    _server->dropAllSockets();
    QTRY_VERIFY(!client.isConnected());
    _clock->advance(3000ms);
    QTRY_VERIFY(client.isConnected());
    // Releases two authorisations at once: the one for the dropped socket, which must be
    // discarded, and the one for the current socket.
    gate.open();
    QTRY_VERIFY(_server->isSubscribed("private-user.1"));
    QCOMPARE(_server->subscribeCount("private-user.1"), 1);  // only the new socket's own
  }

  void disposeStopsEverything() {
    auto& client = makeClient();
    client.subscribe("private-user.1");
    QVERIFY(connectAndWait(client));
    QSignalSpy closed(&client.events(), &RealtimeEventStream::closed);
    client.dispose();
    QCOMPARE(closed.size(), 1);
    QVERIFY(!client.isConnected());
    // No timer may remain, be it for silence, pong, handshake or reconnect, since it would fire
    // into a client that has been shut down.
    QCOMPARE(_clock->activeCount(), 0);
    QTRY_COMPARE(_server->connectionCount(), 0);
    // Far beyond the longest reconnect delay of 60 s, so a reconnect that was still planned would
    // show up at the server.
    _clock->advance(10min);
    QCoreApplication::processEvents();
    QCOMPARE(_server->connectionCount(), 0);
    QCOMPARE(_states, QList<bool>{true});  // no state on dispose
  }

  void disposeDuringAuthorisation() {
    Gate gate;
    QPointer<Gate> g(&gate);
    QPointer<RealtimeServer> server(_server);
    PusherClientOptions options;
    options.timers = _clock;
    auto client = std::make_unique<PusherClient>([=](QString c, QString s) { return gatedAuthorise(g, server, c, s); },
                                                 _server->url() + kQuery, options);
    client->subscribe("private-user.1");
    QVERIFY(connectAndWait(*client));
    client.reset();  // the authorisation is still out
    gate.open();     // resumes the subscription of a client that is gone
    // Proves that the held coroutine did resume; without it the count of 0 below would also hold
    // if nothing had run.
    QTRY_COMPARE(gate.passed, 1);
    QCOMPARE(_server->subscribeCount("private-user.1"), 0);
  }
};

QTEST_GUILESS_MAIN(TestPusherClient)
#include "tst_pusher_client.moc"
