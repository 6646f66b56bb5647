// The local service's realtime side behaves as a real Pusher-protocol
// service does towards any client, not only ours.
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QUrlQuery>
#include <QWebSocket>
#include <QtTest>

#include "local_service/local_service.h"
#include "local_service/realtime/realtime_server.h"

using local_service::LocalService;
using local_service::RealtimeServer;

namespace {

// A bare protocol client: sends what the test says, keeps every frame.
class RawClient : public QObject {
 public:
  // The handler is connected before open, so the first frame the server sends is already kept.
  // Text that isn't a JSON object is stored as an empty object, which matches no event name.
  explicit RawClient(const QString& url) {
    connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
      frames << QJsonDocument::fromJson(text.toUtf8()).object();
    });
    socket.open(QUrl(url + QStringLiteral("?protocol=7&client=js&version=8.4.0")));
  }
  bool established() {
    // Runs the event loop while it waits, since the handshake and the frames need it. The result
    // is false when the deadline passes without a socket id, so a test must check it before it
    // uses socketId.
    return QTest::qWaitFor([this] { return !socketId().isEmpty(); }, zelvo::test::deadline(5000));
  }
  QString socketId() const {
    // The data of this event is a string that itself holds JSON, so it's parsed a second time:
    // "{\"socket_id\":\"1.2\"}" gives 1.2. Before the frame arrives the result is empty, which
    // established relies on.
    for (const QJsonObject& f : frames)
      if (f.value("event").toString() == "pusher:connection_established")
        return QJsonDocument::fromJson(f.value("data").toString().toUtf8()).object().value("socket_id").toString();
    return {};
  }
  void send(const QJsonObject& frame) {
    socket.sendTextMessage(QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
  }
  void subscribe(const QString& channel, const QString& auth = {}) {
    QJsonObject data{{"channel", channel}};
    // A public channel goes out with no auth key at all rather than an empty one.
    if (!auth.isEmpty()) data.insert("auth", auth);
    send(QJsonObject{{"event", "pusher:subscribe"}, {"data", data}});
  }
  QList<QJsonObject> framesOf(const QString& event) const {
    QList<QJsonObject> found;
    for (const QJsonObject& f : frames)
      if (f.value("event").toString() == event) found << f;
    return found;
  }

  QWebSocket socket;
  // Frames in order of arrival, never cleared, so the counts from framesOf cover the whole life of
  // the connection.
  QList<QJsonObject> frames;
};

}  // namespace

class RealtimeFidelityTest : public QObject {
  Q_OBJECT

  std::unique_ptr<LocalService> _service;
  // Borrowed from the service: init sets it anew and it must not be used after cleanup has
  // destroyed that service.
  RealtimeServer* _server = nullptr;
  QNetworkAccessManager _http;

  // Posts to the channel authorisation as user 1; returns the status.
  int authorise(const QString& format, const QString& socketId, const QString& channel) {
    // Gives the HTTP status, or a negative number that no row expects: -1 when no reply came in
    // time, -2 when the service said 200 but its signature differs from the one authFor computes
    // for the same socket and channel.
    QNetworkRequest request(QUrl(_service->baseUrl() + "/api/broadcasting/auth"));
    request.setRawHeader("Authorization", "Bearer " + _service->state().issueToken(1).toUtf8());
    request.setRawHeader("Accept", "application/json");
    QByteArray body;
    if (format == "form") {
      request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
      // Both values are percent-encoded because a bare plus in a form body reads as a blank.
      // "private-conversation.+77" travels with %2B, so the service sees the plus that the row is
      // about.
      body = "socket_id=" + QUrl::toPercentEncoding(socketId) + "&channel_name=" + QUrl::toPercentEncoding(channel);
    } else {
      request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
      body = QJsonDocument(QJsonObject{{"socket_id", socketId}, {"channel_name", channel}}).toJson();
    }
    // The caller owns a reply, so the pointer frees it on each way out, the time-out included.
    std::unique_ptr<QNetworkReply> reply(_http.post(request, body));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, zelvo::test::deadline(5000))) return -1;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 200) {
      const QString auth = QJsonDocument::fromJson(reply->readAll()).object().value("auth").toString();
      if (auth != _server->authFor(socketId, channel)) return -2;
    }
    return status;
  }

 private slots:
  // Qt Test runs this before each test function and each data row, so no row sees subscriptions,
  // frames or settings left by another.
  void init() {
    _service = std::make_unique<LocalService>();
    QVERIFY(_service->start());
    _server = RealtimeServer::of(*_service);
    QVERIFY(_server && _server->isListening());
    // User 1, as whom authorise signs in, belongs to 77 but not to 78. The rows for a member and
    // for a non-member rest on this.
    _service->state().conversationMembers[77] = {1, 2};
    _service->state().conversationMembers[78] = {2, 3};
  }
  void cleanup() { _service.reset(); }

  void authorisation_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("socketId");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<int>("status");
    // The four rows run once for each body format, giving eight, so both ways of reading the
    // request must lead to the same decision.
    for (const char* format : {"json", "form"}) {
      const QString f = QString::fromLatin1(format);
      QTest::addRow("%s: own user channel", format) << f << "1234.5678" << "private-user.1" << 200;
      QTest::addRow("%s: member's conversation", format) << f << "1234.5678" << "private-conversation.77" << 200;
      QTest::addRow("%s: another user's channel", format) << f << "1234.5678" << "private-user.2" << 403;
      QTest::addRow("%s: not a member", format) << f << "1234.5678" << "private-conversation.78" << 403;
    }
    // Read as a number, "01" would be user 1 and the channel would pass. The expected 403 demands
    // the exact spelling of the id, and the next two rows do the same for a plus sign and a
    // trailing blank.
    QTest::newRow("leading zero") << "json" << "1234.5678" << "private-user.01" << 403;
    QTest::newRow("plus sign") << "form" << "1234.5678" << "private-conversation.+77" << 403;
    QTest::newRow("trailing blank") << "json" << "1234.5678" << "private-user.1 " << 403;
    QTest::newRow("another prefix") << "json" << "1234.5678" << "presence-user.1" << 403;
    // The channel is the user's own in these four rows, so a 422 can come from nothing but the
    // form of the socket id.
    QTest::newRow("socket id without dot") << "json" << "12345678" << "private-user.1" << 422;
    QTest::newRow("socket id of letters") << "form" << "ab.cd" << "private-user.1" << 422;
    QTest::newRow("socket id of three parts") << "json" << "1.2.3" << "private-user.1" << 422;
    QTest::newRow("no socket id") << "form" << "" << "private-user.1" << 422;
  }
  void authorisation() {
    QFETCH(QString, format);
    QFETCH(QString, socketId);
    QFETCH(QString, channel);
    QFETCH(int, status);
    QCOMPARE(authorise(format, socketId, channel), status);
  }

  // Names go out under the event's class name or bare, never with a dot.
  void eventNamesOnTheWire_data() {
    QTest::addColumn<int>("form");
    QTest::addColumn<QString>("wire");
    QTest::newRow("class name") << int(RealtimeServer::NameForm::Namespaced) << "App\\Events\\MessageSent";
    QTest::newRow("bare") << int(RealtimeServer::NameForm::Bare) << "MessageSent";
  }
  void eventNamesOnTheWire() {
    QFETCH(int, form);
    QFETCH(QString, wire);
    // The enum travels through the data table as an int, which needs no metatype registration, and
    // is cast back here.
    _server->setNameForm(RealtimeServer::NameForm(form));
    RawClient client(_server->url());
    QVERIFY(client.established());
    client.subscribe("news");
    // Sending a subscription doesn't wait for the server. A broadcast before the server has
    // handled it would find no subscriber, and the expected count of 1 would fail.
    QTRY_VERIFY(_server->isSubscribed("news"));
    QCOMPARE(_server->broadcastEvent("news", "MessageSent", {{"id", 1}}), 1);
    QTRY_COMPARE(client.framesOf(wire).size(), 1);
    QCOMPARE(client.framesOf(wire)[0].value("channel").toString(), QString("news"));
    // The payload is compared as a string: the data of a broadcast is JSON text inside the JSON
    // frame, in compact form.
    QCOMPARE(client.framesOf(wire)[0].value("data").toString(), QString(R"({"id":1})"));
  }

  void unansweredPingClosesWith4201() {
    // RawClient stores a "pusher:ping" frame but sends no pong, so the shortened wait runs out by
    // itself.
    _server->setPongWait(50);
    RawClient client(_server->url());
    QVERIFY(client.established());
    // The spy exists before the ping goes out, so a quick close can't slip past it.
    QSignalSpy closed(&client.socket, &QWebSocket::disconnected);
    _server->pingNow();
    QVERIFY(closed.wait(zelvo::test::deadline(5000)));
    QCOMPARE(int(client.socket.closeCode()), RealtimeServer::kPongTimeoutCloseCode);
    QCOMPARE(client.framesOf("pusher:ping").size(), 1);
  }

  // A refused or a second subscription gets "pusher:error" with code null.
  void subscriptionErrors_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("valid");
    QTest::newRow("bad signature") << "private-user.1" << false;
    QTest::newRow("again, public") << "news" << true;
    QTest::newRow("again, private") << "private-user.1" << true;
  }
  void subscriptionErrors() {
    QFETCH(QString, channel);
    QFETCH(bool, valid);
    RawClient client(_server->url());
    QVERIFY(client.established());
    const bool isPrivate = channel.startsWith("private-");
    // The bad row signs the right channel for socket "1.1" instead of the client's own id, so the
    // signature is well formed but belongs to another connection.
    const QString auth = isPrivate ? _server->authFor(valid ? client.socketId() : "1.1", channel) : QString();
    client.subscribe(channel, auth);
    // The second request waits until the first has succeeded, so the one error expected below
    // belongs to the repetition.
    if (valid) {
      QTRY_COMPARE(client.framesOf("pusher_internal:subscription_succeeded").size(), 1);
      client.subscribe(channel, auth);
    }
    QTRY_COMPARE(client.framesOf("pusher:error").size(), 1);
    // Here data is read as an object, unlike the string that carries data in the connection and
    // broadcast frames.
    const QJsonObject data = client.framesOf("pusher:error")[0].value("data").toObject();
    QVERIFY(data.contains("code"));
    QVERIFY(data.value("code").isNull());
    QVERIFY(!data.value("message").toString().isEmpty());
    QCOMPARE(client.framesOf("pusher_internal:subscription_succeeded").size(), valid ? 1 : 0);
    // A refusal leaves the channel without a subscriber, while a repeated request leaves the first
    // subscription in place.
    QCOMPARE(_server->isSubscribed(channel), valid);
  }

  void receivedFramesAreBounded() {
    RawClient client(_server->url());
    QVERIFY(client.established());
    // Sends 50 frames more than the server keeps, numbered from 0 to kKeptFrames + 49, so the
    // number in the last kept frame shows that the newest ones stay.
    for (int i = 0; i < RealtimeServer::kKeptFrames + 50; ++i)
      client.send(QJsonObject{{"event", "pusher:ping"}, {"data", QJsonObject{{"n", i}}}});
    // The ping counter isn't bounded by the list, so reaching the full count proves that each
    // frame was handled before the list is measured.
    QTRY_COMPARE(_server->pingsReceived(), RealtimeServer::kKeptFrames + 50);
    QCOMPARE(_server->framesReceived().size(), RealtimeServer::kKeptFrames);
    QCOMPARE(_server->framesReceived().last().value("data").toObject().value("n").toInt(),
             RealtimeServer::kKeptFrames + 49);
  }

  void oversizedMessageClosesTheSocket() {
    RawClient client(_server->url());
    QVERIFY(client.established());
    QSignalSpy closed(&client.socket, &QWebSocket::disconnected);
    // The string alone fills the limit of kMaxIncomingBytes, and the JSON around it takes the
    // message over.
    client.send(QJsonObject{{"event", "client-typing"},
                            {"data", QString(int(RealtimeServer::kMaxIncomingBytes), QLatin1Char('x'))}});
    QVERIFY(closed.wait(zelvo::test::deadline(5000)));
    QCOMPARE(client.socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    // Polled, because the client may see the close before the server has dropped the connection
    // from its count.
    QTRY_COMPARE(_server->connectionCount(), 0);
    QVERIFY(_server->framesReceived().isEmpty());
  }
};

// No GUI application is created, so the test runs without a display.
QTEST_GUILESS_MAIN(RealtimeFidelityTest)
#include "tst_realtime_fidelity.moc"
