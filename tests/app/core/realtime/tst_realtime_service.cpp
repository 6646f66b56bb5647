/*
 * Runs RealtimeService against a LocalService that answers HTTP requests and accepts sockets on
 * this machine. A start fetches the configuration, opens the socket, has each private channel
 * authorised over HTTP and then subscribes; broadcasts from the server come back as events. init
 * builds a fresh set of objects for every test and collects events and status changes in lists.
 * Network traffic needs the event loop, hence the QTRY checks, while reconnect timers run on a
 * manual clock that a test must advance itself. The last test drives the same service through the
 * providers and the sign-in state.
 */
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include "support/await_task.h"
#include "core/network/api_client.h"
#include "core/realtime/realtime_service.h"
#include "features/auth/application/realtime_connection.h"
#include "core/storage/token_storage.h"
#include "support/fake_secure_storage.h"
#include "features/auth/application/auth_controller.h"
#include "local_service/local_service.h"
#include "local_service/realtime/realtime_server.h"
#include "support/manual_clock.h"

using namespace zelvo;
using namespace std::chrono_literals;
using local_service::LocalService;
using local_service::RealtimeServer;
using test::awaitTask;

// Needed for the optional to serve as a column type in configFromJson_data.
Q_DECLARE_METATYPE(std::optional<RealtimeConfig>)

class TestRealtimeService : public QObject {
  Q_OBJECT

  std::unique_ptr<LocalService> _service;
  // Not owned here: init takes it from _service anew for each test, and the tests never delete it.
  RealtimeServer* _server = nullptr;
  std::shared_ptr<test::FakeSecureStorage> _store;
  std::shared_ptr<TokenStorage> _tokens;
  std::shared_ptr<ApiClient> _api;
  std::shared_ptr<test::ManualClock> _clock;
  std::shared_ptr<RealtimeService> _realtime;
  QList<PusherEvent> _events;
  QList<bool> _status;
  // Counts calls of the ApiClient's unauthorised callback; a refused channel must leave it at
  // zero.
  int _unauthorized = 0;

  // Channel authorisation goes by the stored token, not by the id passed to start, so a test that
  // switches users must call this first. A failed QVERIFY in here leaves only this helper, and the
  // calling test runs on.
  void signIn(qint64 userId) {
    const QString token = _service->state().issueToken(userId);
    QVERIFY(awaitTask(_tokens->write(token)).ok());
  }

  // Makes reconnects predictable. Timers fire only when _clock is advanced, and the fixed 0.5, the
  // middle of the range, goes with the unjittered first delay of 3000 ms that the tests advance
  // by.
  PusherClientOptions clientOptions() {
    PusherClientOptions options;
    options.timers = _clock;
    options.random = [] { return 0.5; };
    return options;
  }

  void listen(RealtimeService& realtime) {
    QObject::connect(&realtime.events(), &RealtimeEventStream::received, this, [this](const PusherEvent& e) { _events << e; });
    QObject::connect(&realtime.status(), &RealtimeStatusStream::changed, this, [this](bool s) { _status << s; });
  }

  // Starts and waits until the user channel is subscribed.
  bool startAndSubscribe(qint64 userId) {
    // The returned task is not awaited. The wait below is on the server's own record, which covers
    // configuration, connection and authorisation together, and a time-out comes back as false.
    _realtime->start(userId);
    return QTest::qWaitFor([&] { return _server->isSubscribed(RealtimeService::userChannel(userId)); }, test::deadline(5000));
  }

 private slots:
  // Order matters: the service must be running before its base URL is read, and the listeners are
  // attached before any start so that no status change is missed.
  void init() {
    _service = std::make_unique<LocalService>();
    QVERIFY(_service->start());
    _server = RealtimeServer::of(*_service);
    _store = std::make_shared<test::FakeSecureStorage>();
    _tokens = std::make_shared<TokenStorage>(_store);
    _api = std::make_shared<ApiClient>(_tokens, _service->baseUrl());
    _unauthorized = 0;
    _api->setOnUnauthorized([this] { ++_unauthorized; });
    _clock = std::make_shared<test::ManualClock>();
    _realtime = std::make_shared<RealtimeService>(_api, clientOptions());
    // Qt Test uses one object for all the tests, so whatever was collected earlier has to be
    // cleared by hand.
    _events.clear();
    _status.clear();
    listen(*_realtime);
    auto& members = _service->state().conversationMembers;
    // User 1 belongs to conversations 5 and 6 but not to 7. The refusal tests rest on this.
    members[5] = {1, 2};
    members[6] = {1, 3};
    members[7] = {2, 3};
    signIn(1);
  }
  // The client side is released before the server it talks to, the reverse of init. The store and
  // the clock are simply replaced by the next init.
  void cleanup() {
    _realtime.reset();
    _api.reset();
    _tokens.reset();
    _service.reset();
  }

  // An empty optional means that the whole configuration is refused. One field of the wrong type
  // or out of range is enough for that, while missing and null fields take their defaults.
  void configFromJson_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<std::optional<RealtimeConfig>>("expected");
    RealtimeConfig full{true, "k", "h", 6001, "ws", "/ws"};
    QTest::newRow("full") << QByteArray("{\"enabled\":true,\"key\":\"k\",\"host\":\"h\",\"port\":6001,\"scheme\":\"ws\",\"path\":\"/ws\"}")
                          << std::optional(full);
    QTest::newRow("empty") << QByteArray("{}") << std::optional(RealtimeConfig{});
    QTest::newRow("nulls") << QByteArray("{\"enabled\":null,\"key\":null,\"path\":null}") << std::optional(RealtimeConfig{});
    QTest::newRow("port as text") << QByteArray("{\"enabled\":true,\"key\":\"k\",\"port\":\"6001\"}")
                                  << std::optional<RealtimeConfig>();
    QTest::newRow("port fraction") << QByteArray("{\"port\":6001.5}") << std::optional<RealtimeConfig>();
    // 70000 lies above 65535, the highest port number.
    QTest::newRow("port out of range") << QByteArray("{\"port\":70000}") << std::optional<RealtimeConfig>();
    QTest::newRow("enabled as text") << QByteArray("{\"enabled\":\"true\"}") << std::optional<RealtimeConfig>();
    QTest::newRow("key as number") << QByteArray("{\"key\":5}") << std::optional<RealtimeConfig>();
    QTest::newRow("scheme http") << QByteArray("{\"scheme\":\"http\"}") << std::optional<RealtimeConfig>();
  }
  void configFromJson() {
    QFETCH(QByteArray, json);
    QFETCH(std::optional<RealtimeConfig>, expected);
    QCOMPARE(RealtimeConfig::fromJson(QJsonDocument::fromJson(json).object()), expected);
  }

  // The scheme, host and port that the configuration leaves out come from the API base URL: https
  // turns into wss, http into ws. A port in the base, such as 8080, is kept; otherwise 443 or 80
  // is written out. The path defaults to /app.
  void socketUrl_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("url");
    const QString q = "?protocol=7&client=zelvo&version=1.0";
    QTest::newRow("https defaults") << QByteArray("{\"enabled\":true,\"key\":\"abc\"}") << "https://chat.example.com"
                                    << "wss://chat.example.com:443/app/abc" + q;
    QTest::newRow("http defaults") << QByteArray("{\"enabled\":true,\"key\":\"abc\"}") << "http://10.0.0.2"
                                   << "ws://10.0.0.2:80/app/abc" + q;
    QTest::newRow("base port") << QByteArray("{\"enabled\":true,\"key\":\"abc\"}") << "http://127.0.0.1:8080"
                               << "ws://127.0.0.1:8080/app/abc" + q;
    QTest::newRow("path and port") << QByteArray("{\"enabled\":true,\"key\":\"abc\",\"path\":\"/socket\",\"port\":6001}")
                                   << "https://chat.example.com" << "wss://chat.example.com:6001/socket/abc" + q;
    // The default port follows the base URL and not the socket scheme: plain ws on an https base
    // still uses 443.
    QTest::newRow("ws on https") << QByteArray("{\"enabled\":true,\"key\":\"abc\",\"scheme\":\"ws\",\"host\":\"rt.local\"}")
                                 << "https://chat.example.com" << "ws://rt.local:443/app/abc" + q;
    // Left unescaped, the slash would add a path segment and the question mark would start the
    // query too early.
    QTest::newRow("key stays one segment") << QByteArray("{\"enabled\":true,\"key\":\"a/b?c\"}") << "http://h:1"
                                           << "ws://h:1/app/a%2Fb%3Fc" + q;
    QTest::newRow("path without slash") << QByteArray("{\"enabled\":true,\"key\":\"k\",\"path\":\"app\"}") << "http://h:1"
                                        << "ws://h:1/app/k" + q;
  }
  void socketUrl() {
    QFETCH(QByteArray, json);
    QFETCH(QString, base);
    QFETCH(QString, url);
    const auto config = RealtimeConfig::fromJson(QJsonDocument::fromJson(json).object());
    // Returns from the test when parsing failed, so the dereference below has a value.
    QVERIFY(config);
    QCOMPARE(config->socketUrl(base), url);
  }

  void startSubscribesTheUserChannel() {
    QVERIFY(startAndSubscribe(1));
    QVERIFY(_realtime->client());
    // The server's URL already holds the path and key; the client adds only the query.
    QCOMPARE(_realtime->client()->url(), _server->url() + "?protocol=7&client=zelvo&version=1.0");
    QTRY_COMPARE(_status, QList<bool>{true});
    const auto auth = _service->lastRequest("/api/broadcasting/auth");
    QVERIFY(auth);
    QCOMPARE(auth->header("accept"), QByteArray("application/json"));
    QVERIFY(auth->bearerToken().startsWith("1|"));
    QCOMPARE(auth->json().value("channel_name").toString(), QString("private-user.1"));
    // The signature covers the socket id, so the request must carry the id of the live connection.
    QCOMPARE(auth->json().value("socket_id").toString(), *_realtime->client()->socketId());
  }

  // Three sends make four events. broadcastToMembers reaches user 1 on the conversation channel
  // and again on the user channel, and the service passes both on without removing the duplicate.
  // The names arrive shortened, without namespace or leading dot.
  void eventsFromUserAndConversationChannels() {
    QVERIFY(startAndSubscribe(1));
    awaitTask(_realtime->subscribeConversation(5));
    QTRY_VERIFY(_server->isSubscribed("private-conversation.5"));
    _server->broadcastToMembers(5, {1, 2}, "MessageSent", {{"id", 10}, {"conversation_id", 5}});
    _server->broadcast("private-conversation.5", "App\\Events\\UserTyping", {{"userId", 2}});
    _server->broadcast("private-user.1", ".signal", {{"type", "offer"}});
    QTRY_COMPARE(_events.size(), 4);
    QCOMPARE(_events[0], (PusherEvent{"MessageSent", "private-conversation.5", {{"id", 10}, {"conversation_id", 5}}}));
    QCOMPARE(_events[1], (PusherEvent{"MessageSent", "private-user.1", {{"id", 10}, {"conversation_id", 5}}}));
    QCOMPARE(_events[2], (PusherEvent{"UserTyping", "private-conversation.5", {{"userId", 2}}}));
    QCOMPARE(_events[3], (PusherEvent{"signal", "private-user.1", {{"type", "offer"}}}));
  }

  // Conversations may be added before start. They are kept in the order of adding, 6 then 5, and
  // the user channel is still placed ahead of them.
  void conversationsRecordedBeforeStartFollowTheUserChannel() {
    awaitTask(_realtime->subscribeConversation(6));
    awaitTask(_realtime->subscribeConversation(5));
    QCOMPARE(_realtime->conversations(), (QList<qint64>{6, 5}));
    QVERIFY(startAndSubscribe(1));
    QCOMPARE(_realtime->client()->channels(),
             (QStringList{"private-user.1", "private-conversation.6", "private-conversation.5"}));
    // The client lists its channels before the server has confirmed them, so this side has to be
    // waited for.
    QTRY_VERIFY(_server->isSubscribed("private-conversation.6") && _server->isSubscribed("private-conversation.5"));
  }

  // Two kinds of refusal are mixed: conversation 6 is turned down once on request, conversation 7
  // every time because user 1 is not a member.
  void refusedChannelsStayUnsubscribed() {
    awaitTask(_realtime->subscribeConversation(5));
    awaitTask(_realtime->subscribeConversation(6));
    awaitTask(_realtime->subscribeConversation(7));  // not a member
    _server->refuseNextAuthorization("private-conversation.6");
    QVERIFY(startAndSubscribe(1));
    QTRY_VERIFY(_server->isSubscribed("private-conversation.5"));
    // Four requests are the user channel and conversations 5, 6 and 7. Before all of them have
    // arrived, the two negative checks below would prove nothing.
    QTRY_COMPARE(_service->requestCount("/api/broadcasting/auth"), 4);
    QVERIFY(!_server->isSubscribed("private-conversation.6"));
    QVERIFY(!_server->isSubscribed("private-conversation.7"));
    // Being refused a channel does not mean the session is lost, so the callback must stay silent
    // and the connection must stay up.
    QCOMPARE(_unauthorized, 0);
    QVERIFY(_realtime->client()->isConnected());

    // The next connection asks again; a refusal was for one request only.
    _server->dropAllSockets();
    // The client has to notice the drop first. Advancing the clock earlier would pass the time
    // before the reconnect timer is set.
    QTRY_VERIFY(!_realtime->client()->isConnected());
    _clock->advance(3000ms);
    QTRY_VERIFY(_server->isSubscribed("private-conversation.6"));
    QVERIFY(!_server->isSubscribed("private-conversation.7"));
  }

  // Checks the local server's own rules, which the other tests rely on. The requests bypass
  // ApiClient, so the status codes are seen as sent: 401 without a token, 403 for a channel the
  // user may not join, 422 without a channel name.
  void authorisationRules_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("withToken");
    QTest::addColumn<int>("status");
    QTest::newRow("own user channel") << "private-user.1" << true << 200;
    QTest::newRow("another user's channel") << "private-user.2" << true << 403;
    QTest::newRow("member") << "private-conversation.5" << true << 200;
    QTest::newRow("not a member") << "private-conversation.7" << true << 403;
    QTest::newRow("unknown conversation") << "private-conversation.99" << true << 403;
    // The id must be numeric as a whole; a lenient parse would read "1x" as user 1 and allow it.
    QTest::newRow("odd id") << "private-user.1x" << true << 403;
    QTest::newRow("presence") << "presence-room" << true << 403;
    QTest::newRow("no token") << "private-user.1" << false << 401;
    QTest::newRow("no channel") << "" << true << 422;
  }
  void authorisationRules() {
    QFETCH(QString, channel);
    QFETCH(bool, withToken);
    QFETCH(int, status);
    QNetworkAccessManager http;
    QNetworkRequest request(QUrl(_service->baseUrl() + "/api/broadcasting/auth"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // init has already written a token for user 1, so the cached value is there to dereference.
    if (withToken) request.setRawHeader("Authorization", "Bearer " + _tokens->cachedToken()->toUtf8());
    QNetworkReply* reply =
        http.post(request, QJsonDocument(QJsonObject{{"socket_id", "12.34"}, {"channel_name", channel}}).toJson());
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), status);
    if (status == 200) {
      const QString auth = QJsonDocument::fromJson(reply->readAll()).object().value("auth").toString();
      QCOMPARE(auth, _server->authFor("12.34", channel));
      QVERIFY(auth.startsWith(_server->appKey() + ":"));
      QCOMPARE(auth.size(), _server->appKey().size() + 1 + 64);  // hex SHA-256
    }
    // When a check above fails, the function returns before this line and the manager, as the
    // reply's parent, frees it.
    delete reply;
  }

  // Channels added after the first connection must come back along with the user channel, without
  // the test subscribing again.
  void reconnectsAndResubscribesEveryChannel() {
    QVERIFY(startAndSubscribe(1));
    awaitTask(_realtime->subscribeConversation(5));
    awaitTask(_realtime->subscribeConversation(6));
    QTRY_VERIFY(_server->isSubscribed("private-conversation.6"));
    _server->dropAllSockets();
    QTRY_COMPARE(_status, (QList<bool>{true, false}));
    _clock->advance(3000ms);
    QTRY_COMPARE(_status, (QList<bool>{true, false, true}));
    // Read only after the third status change, so that it names the new connection and not the
    // dropped one.
    const QString socket = *_realtime->client()->socketId();
    // The expected names are in alphabetical order, not in the order of subscribing.
    QTRY_COMPARE(_server->channelsOf(socket),
                 (QStringList{"private-conversation.5", "private-conversation.6", "private-user.1"}));
    _server->broadcastEvent("private-conversation.6", "read", {{"user_id", 3}, {"last_read_message_id", 40}});
    QTRY_COMPARE(_events.size(), 1);
    QCOMPARE(_events[0].event, QString("read"));
  }

  void unsubscribeConversation() {
    QVERIFY(startAndSubscribe(1));
    awaitTask(_realtime->subscribeConversation(5));
    QTRY_VERIFY(_server->isSubscribed("private-conversation.5"));
    QSignalSpy unsubscribed(_server, &RealtimeServer::unsubscribed);
    _realtime->unsubscribeConversation(5);
    // Also serves as a marker. Frames on one socket arrive in order, so once the frame for 42 is
    // in, the one for 5 has been handled and the signal count below is final.
    _realtime->unsubscribeConversation(42);  // never subscribed: sent anyway
    QTRY_COMPARE(_server->framesReceived().last().value("data").toObject().value("channel").toString(),
                 QString("private-conversation.42"));
    // Only conversation 5 was subscribed, so the frame for 42 raises no signal.
    QCOMPARE(unsubscribed.size(), 1);
    QVERIFY(_realtime->conversations().isEmpty());
  }

  // Each mode is a way for the configuration to be unusable. All must end alike: one request, no
  // client, no socket and no status.
  void realtimeOff_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("disabled") << "disabled";
    QTest::newRow("enabled without key") << "nokey";
    QTest::newRow("port as text") << "badport";
    QTest::newRow("server error") << "500";
    QTest::newRow("not json") << "malformed";
  }
  void realtimeOff() {
    QFETCH(QString, mode);
    const QString path = "/api/v1/realtime/config";
    if (mode == "disabled") _server->setEnabled(false);
    if (mode == "nokey") _server->setConfigOverride(QJsonObject{{"enabled", true}});
    if (mode == "badport") _server->setConfigOverride(QJsonObject{{"enabled", true}, {"key", "k"}, {"port", "6001"}});
    if (mode == "500") _service->failNext(500, {}, path);
    if (mode == "malformed") _service->malformedNext(path);
    awaitTask(_realtime->start(1));
    QCOMPARE(_service->requestCount(path), 1);
    QVERIFY(!_realtime->client());
    awaitTask(_realtime->subscribeConversation(5));  // only recorded
    QCOMPARE(_realtime->conversations(), QList<qint64>{5});
    QCOMPARE(_server->connectionCount(), 0);
    QVERIFY(_status.isEmpty());
    // No value at all differs from false: a connection that was never tried has not been lost.
    QVERIFY(!_realtime->status().latest());

    // Another start for the same user asks again.
    _server->setEnabled(true);
    _server->setConfigOverride(std::nullopt);
    QVERIFY(startAndSubscribe(1));
    QCOMPARE(_service->requestCount(path), 2);
    // Conversation 5 was recorded while there was no client and is picked up by this later start.
    QTRY_VERIFY(_server->isSubscribed("private-conversation.5"));
  }

  // Repeating start is harmless once a client exists: no second fetch and the same object. Without
  // a client it fetches again, as realtimeOff shows.
  void sameUserWithAClientChangesNothing() {
    QVERIFY(startAndSubscribe(1));
    PusherClient* client = _realtime->client();
    awaitTask(_realtime->start(1));
    QCOMPARE(_realtime->client(), client);
    QCOMPARE(_service->requestCount("/api/v1/realtime/config"), 1);
  }

  // The delay keeps the configuration request open while stop runs. The answer that arrives
  // afterwards must not create a client.
  void stopDuringConfigFetchLeavesNoClient() {
    _service->delayNext(50, "/api/v1/realtime/config");
    auto pending = _realtime->start(1);
    _realtime->stop();
    // Waits until the late answer has been dealt with; checking sooner would pass without testing
    // anything.
    awaitTask(std::move(pending));
    QVERIFY(!_realtime->client());
    QVERIFY(_status.isEmpty());
  }

  void newestOverlappingStartWins() {
    signIn(2);  // the token now belongs to user 2
    // Only the next request is delayed, so the answer for user 1 comes in after the one for user
    // 2.
    _service->delayNext(50, "/api/v1/realtime/config");
    auto first = _realtime->start(1);
    auto second = _realtime->start(2);
    awaitTask(std::move(second));
    // The older start is awaited last, so its late answer has had its chance to replace the client
    // before the checks.
    awaitTask(std::move(first));
    QVERIFY(_realtime->client());
    QCOMPARE(_realtime->userId(), std::optional<qint64>(2));
    QTRY_VERIFY(_server->isSubscribed("private-user.2"));
    QCOMPARE(_server->connectionCount(), 1);
  }

  // The final false status and the closing signal are sent within dispose itself, so they are
  // checked without waiting. The server learns of the close over the network and needs a QTRY.
  void disposeClosesTheStreams() {
    QVERIFY(startAndSubscribe(1));
    QSignalSpy closed(&_realtime->events(), &RealtimeEventStream::closed);
    _realtime->dispose();
    QCOMPARE(closed.size(), 1);
    QVERIFY(_realtime->status().isClosed());
    QCOMPARE(_status.last(), false);
    QTRY_COMPARE(_server->connectionCount(), 0);
  }

  void followsTheSession() {
    ProviderContainer container;
    container.overrideValue(apiClientProvider, _api);
    container.overrideValue(tokenStorageProvider, _tokens);
    // A separate instance for the container; the _realtime made by init is never started in this
    // test.
    auto realtime = std::make_shared<RealtimeService>(_api, clientOptions());
    container.overrideValue(realtimeServiceProvider, realtime);
    QList<bool> status;
    QList<PusherEvent> events;
    // The container is declared before the lists and so outlives them. A status sent while it
    // shuts down would write to a destroyed list if this object had not cut the connections.
    QObject listening;  // goes before the lists do
    QObject::connect(&container.read(realtimeStatusProvider), &RealtimeStatusStream::changed, &listening,
                     [&](bool s) { status << s; });
    QObject::connect(&container.read(realtimeEventsProvider), &RealtimeEventStream::received, &listening,
                     [&](const PusherEvent& e) { events << e; });
    AuthController& auth = container.read(authControllerProvider);
    // The result is unused: reading the provider is what ties the connection to the sign-in state.
    container.read(realtimeConnectionProvider);
    // Lets the controller settle its own initial state first, which might otherwise overwrite the
    // states set below.
    QTRY_VERIFY(auth.state().status != AuthStatus::Unknown);

    User anna;
    anna.id = 1;
    anna.name = "Анна";
    auth.setState(AuthState{AuthStatus::Authenticated, anna, false, std::nullopt});
    QTRY_VERIFY(_server->isSubscribed("private-user.1"));
    awaitTask(realtime->subscribeConversation(5));
    QTRY_VERIFY(_server->isSubscribed("private-conversation.5"));
    _server->broadcastEvent("private-user.1", "MessageSent");
    QTRY_COMPARE(events.size(), 1);

    // A profile update keeps the connection.
    PusherClient* client = realtime->client();
    anna.name = "Анна С.";
    auth.setState(AuthState{AuthStatus::Authenticated, anna, false, std::nullopt});
    // Same id, new name: the identical pointer shows that the client was not rebuilt.
    QCOMPARE(realtime->client(), client);

    // Signing out stops the connection and drops the channel set.
    auth.setState(AuthState{AuthStatus::Unauthenticated, std::nullopt, false, std::nullopt});
    // No wait is needed, as the stop happens within setState.
    QVERIFY(!realtime->client());
    QCOMPARE(status, (QList<bool>{true, false}));
    QVERIFY(realtime->conversations().isEmpty());
    QTRY_COMPARE(_server->connectionCount(), 0);
    auth.setState(AuthState{AuthStatus::Unauthenticated, std::nullopt, true, std::nullopt});  // submitting
    // Only a flag changed while signed out, so no second false may be sent.
    QCOMPARE(status.size(), 2);

    // The next session asks for the configuration again and starts clean.
    const int fetches = _service->requestCount("/api/v1/realtime/config");
    auth.setState(AuthState{AuthStatus::Authenticated, anna, false, std::nullopt});
    QTRY_VERIFY(realtime->client() && realtime->client()->isConnected());
    QCOMPARE(_service->requestCount("/api/v1/realtime/config"), fetches + 1);
    // Conversation 5 from the previous session must not return.
    QCOMPARE(realtime->client()->channels(), QStringList{"private-user.1"});

    // Another user: the old connection ends before the new one starts.
    signIn(3);
    User vera;
    vera.id = 3;
    vera.name = "Вера";
    auth.setState(AuthState{AuthStatus::Authenticated, vera, false, std::nullopt});
    QTRY_VERIFY(_server->isSubscribed("private-user.3"));
    // Checked without waiting: by the time the new channel is up, the old one must already be
    // gone.
    QVERIFY(!_server->isSubscribed("private-user.1"));
    QTRY_COMPARE(_server->connectionCount(), 1);
  }
};

// Supplies an application object without a display; the network code and the waits need its event
// loop.
QTEST_GUILESS_MAIN(TestRealtimeService)
#include "tst_realtime_service.moc"
