/*
 * Runs ApiClient against real sockets on the loopback address and checks both what the service
 * received and what the caller got back. init() builds two local services, a fake secure store, a
 * TokenStorage and a client afresh for each test and each data row. A typical test prepares the
 * service's next answer, waits for the client's task with awaitTask, then looks at the outcome and
 * the recorded requests. The small servers at the top produce failures and delays on the transport
 * level. All clients made by clientFor() share the token storage and the counter of unauthorized
 * calls.
 */
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <qcoro/qcoronetworkreply.h>

#ifdef __linux__
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "support/await_task.h"
#include "core/network/api_client.h"
#include "core/util/display_text.h"
#include "core/providers/platform_providers.h"
#include "core/storage/token_storage.h"
#include "support/fake_secure_storage.h"
#include "support/resident_memory.h"
#include "local_service/local_service.h"

using namespace zelvo;
using namespace std::chrono_literals;
using local_service::LocalService;
using test::awaitTask;

namespace {

// The way a request in failures() goes wrong: Reply means an HTTP answer with an error status, the
// others fail without any usable answer. Each value has its own set-up in the switch there.
enum class Fault { Reply, Refused, Hang, ConnectTimeout, Tls };

// Answers every connection with plain text, so a TLS handshake fails.
class NotTlsServer : public QTcpServer {
 public:
  NotTlsServer() {
    connect(this, &QTcpServer::newConnection, this, [this] {
      // One newConnection signal may stand for several waiting connections, hence the loop.
      while (QTcpSocket* s = nextPendingConnection()) {
        s->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
        // Closes only after the pending bytes are written, so the client does get to see the text.
        s->disconnectFromHost();
      }
    });
  }
};

#ifdef __linux__
// A listening socket that never accepts, its queue filled: a further
// connection attempt gets no answer at all, as from a host that drops it.
class SilentListener {
 public:
  // Binds to port 0, so the system picks a free port, and getsockname() then tells which one. If
  // any step fails the constructor returns early and port() stays 0, which the test takes as a
  // reason to skip.
  SilentListener() {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (_fd < 0 || ::bind(_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(_fd, 0) != 0 ||
        ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    _port = ntohs(address.sin_port);
    // The backlog is 0, so a few connections are enough to fill the queue. Those that find no room
    // just wait out their 200 ms; whether a filler connected does not matter. The sockets are kept
    // in _fillers because the queue has to stay full while the test runs.
    for (int i = 0; i < 3; ++i) {
      auto filler = std::make_unique<QTcpSocket>();
      filler->connectToHost(QHostAddress::LocalHost, _port);
      filler->waitForConnected(200);
      _fillers.push_back(std::move(filler));
    }
  }
  ~SilentListener() {
    _fillers.clear();
    if (_fd >= 0) ::close(_fd);
  }
  quint16 port() const { return _port; }

 private:
  int _fd = -1;
  quint16 _port = 0;
  std::vector<std::unique_ptr<QTcpSocket>> _fillers;
};
#endif

// Lets the system choose a free port and gives it up again at once, so that a connection to it is
// refused.
quint16 closedPort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost);
  const quint16 port = server.serverPort();
  server.close();
  return port;
}

// Test content with a position-dependent pattern. The values run from 0 to 250 and start over, so
// byte 251 is 0 and byte 256 is 5; as 251 is prime, the pattern does not line up with block sizes
// that are powers of two, and a lost or shifted block shows. The download tests compare it with
// the service's /files/testing/blob, so both must produce the same bytes.
QByteArray blob(int size) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (int i = 0; i < size; ++i) bytes[i] = char(i % 251);
  return bytes;
}

// A file that cannot be opened reads as empty, so a missing file fails a comparison with any
// non-empty content.
QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Takes a request's body slowly, a piece per tick, then answers 200 with an
// empty object: an upload that lasts much longer than the receive limit.
class SlowReader : public QTcpServer {
 public:
  // The amount taken per 20 ms tick. It sets the pace of the upload: 16 MiB are 128 pieces, or
  // about 2.5 s.
  static constexpr qint64 kPiece = 128 * 1024;

  SlowReader() {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        // Without this limit the socket would take in everything the client sends. With it the
        // kernel's buffers fill up, and the sender is really slowed down to the pace of take().
        s->setReadBufferSize(kPiece);
        _socket = s;
      }
    });
    connect(&_tick, &QTimer::timeout, this, [this] { take(); });
    _tick.start(20);
  }
  qint64 bodyBytes() const { return _body; }

 private:
  // Runs on each tick. As long as _length is -1 the pieces are gathered in _head until the blank
  // line that ends the headers has arrived; after that they are only counted, not kept.
  void take() {
    if (!_socket || _answered) return;
    const QByteArray piece = _socket->read(kPiece);
    if (_length < 0) {
      _head += piece;
      const qsizetype end = _head.indexOf("\r\n\r\n");
      if (end < 0) return;
      // Splitting at the line feed leaves a carriage return at the end of each line, which
      // trimmed() removes along with the blank after the colon. The name with its colon is 15
      // characters long.
      for (const QByteArray& line : _head.left(end).split('\n'))
        if (line.toLower().startsWith("content-length:")) _length = line.mid(15).trimmed().toLongLong();
      // The piece that completes the headers usually holds the start of the body as well. With
      // 131072 bytes read and the blank line found at offset 200, 130868 bytes already belong to
      // the body.
      _body = _head.size() - end - 4;
    } else {
      _body += piece.size();
    }
    // Checked in the same tick as the headers, so a body that came along with them is answered at
    // once. _answered keeps later ticks from answering again.
    if (_length >= 0 && _body >= _length) {
      _answered = true;
      _socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
    }
  }

  // Becomes null by itself when the socket is deleted, and take() then does nothing.
  QPointer<QTcpSocket> _socket;
  QTimer _tick;
  QByteArray _head;
  qint64 _length = -1;
  qint64 _body = 0;
  bool _answered = false;
};

}  // namespace

// Lets a Fault travel through the test table as a column value. The macro specializes a template
// of Qt and therefore has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Fault)

class ApiClientTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<LocalService> _service;
  std::unique_ptr<LocalService> _other;  // another origin: same host, another port
  std::shared_ptr<test::FakeSecureStorage> _store;
  std::shared_ptr<TokenStorage> _tokens;
  std::unique_ptr<ApiClient> _client;
  // Counts the calls of the unauthorized callback, whichever client made from clientFor() they
  // come from. init() sets it back to 0.
  int _unauthorized = 0;

  // The client reads its token from the shared _tokens, so a token stored by signIn() also applies
  // to clients with another base address. The callback captures this fixture, so a client must not
  // outlive it.
  std::unique_ptr<ApiClient> clientFor(const QString& base) {
    auto client = std::make_unique<ApiClient>(_tokens, base);
    client->setOnUnauthorized([this] { ++_unauthorized; });
    return client;
  }

  QString signIn() {
    const QString token = _service->state().issueToken(1);
    // QVERIFY returns without a value and so cannot be used in a function that returns a string;
    // qFail records the failure instead.
    if (!awaitTask(_tokens->write(token)).ok()) QTest::qFail("the token was not stored", __FILE__, __LINE__);
    return token;
  }

  // Builds the address of a generated file, which lies outside /api/v1. A chunk or interval of 0
  // is left out of the query: (3000, 100, 50) gives size=3000&chunk=100&interval=50, and 3000
  // alone gives just size=3000.
  QUrl blobUrl(LocalService& service, int size, int chunk = 0, int interval = 0) {
    QUrl url(service.baseUrl() + "/files/testing/blob");
    QUrlQuery q;
    q.addQueryItem("size", QString::number(size));
    if (chunk) q.addQueryItem("chunk", QString::number(chunk));
    if (interval) q.addQueryItem("interval", QString::number(interval));
    url.setQuery(q);
    return url;
  }

 private slots:
  void init() {
    _service = std::make_unique<LocalService>();
    _other = std::make_unique<LocalService>();
    QVERIFY(_service->start());
    QVERIFY(_other->start());
    _store = std::make_shared<test::FakeSecureStorage>();
    _tokens = std::make_shared<TokenStorage>(_store);
    _unauthorized = 0;
    _client = clientFor(_service->baseUrl());
  }

  // The client goes first, while the token storage and the services it talks to still exist. It
  // may be null already, as one test destroys it itself. _store stays until init() replaces it.
  void cleanup() {
    _client.reset();
    _tokens.reset();
    _service.reset();
    _other.reset();
  }

  void failures_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("expectedStatus");  // -1: none
    QTest::addColumn<QString>("emailError");   // empty: none

    // Two errors for one field: errorFor() is expected to give the first.
    const QByteArray validation = R"({"message":"Проверьте поля.","errors":{"email":["Занят","Второе"]}})";
    QTest::newRow("422 with message and field errors")
        << Fault::Reply << 422 << validation << "Проверьте поля." << 422 << "Занят";
    QTest::newRow("401 message of the service wins")
        << Fault::Reply << 401 << QByteArray(R"({"message":"Unauthenticated."})") << "Unauthenticated." << 401 << "";
    // From here on the service supplies no usable message, so the text has to come from the
    // status: a fixed one for 403, 404 and 429, the generic one for 500.
    QTest::newRow("500 JSON without message")
        << Fault::Reply << 500 << QByteArray(R"({"error":"boom"})") << "Что-то пошло не так. Попробуйте ещё раз."
        << 500 << "";
    QTest::newRow("404 HTML") << Fault::Reply << 404 << QByteArray("<html><body>Not Found</body></html>")
                              << "Не найдено." << 404 << "";
    QTest::newRow("403 empty body") << Fault::Reply << 403 << QByteArray() << "Недостаточно прав." << 403 << "";
    QTest::newRow("429 array body") << Fault::Reply << 429 << QByteArray("[1,2]")
                                    << "Слишком много запросов. Попробуйте позже." << 429 << "";
    QTest::newRow("empty message") << Fault::Reply << 404 << QByteArray(R"({"message":""})") << "Не найдено."
                                   << 404 << "";
    QTest::newRow("message not a text") << Fault::Reply << 403 << QByteArray(R"({"message":{"ru":"x"}})")
                                        << "Недостаточно прав." << 403 << "";
    QTest::newRow("connection refused") << Fault::Refused << 0 << QByteArray() << "Нет соединения с сервером." << -1
                                        << "";
    QTest::newRow("connect time-out") << Fault::ConnectTimeout << 0 << QByteArray() << "Нет соединения с сервером."
                                      << -1 << "";
    // The connection itself was made here, so the text is the generic one and not the one about a
    // missing connection.
    QTest::newRow("receive time-out") << Fault::Hang << 0 << QByteArray()
                                      << "Что-то пошло не так. Попробуйте ещё раз." << -1 << "";
    QTest::newRow("TLS handshake rejected") << Fault::Tls << 0 << QByteArray()
                                            << "Что-то пошло не так. Попробуйте ещё раз." << -1 << "";
  }

  void failures() {
    QFETCH(Fault, fault);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    QFETCH(int, expectedStatus);
    QFETCH(QString, emailError);

    // Declared outside the switch so that the server is still listening when the request is made
    // further down.
    NotTlsServer notTls;
    std::unique_ptr<ApiClient> client;
    switch (fault) {
      case Fault::Reply:
        // The content type follows the first character of the body, so only the HTML row is sent
        // as HTML; the empty body counts as JSON.
        _service->failNextRaw(status, body, body.startsWith('<') ? "text/html" : "application/json");
        break;
      case Fault::Refused:
        client = clientFor(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        break;
      case Fault::ConnectTimeout: {
#ifdef __linux__
        static SilentListener silent;
        if (!silent.port()) QSKIP("no silent listener");
        client = clientFor(QStringLiteral("http://127.0.0.1:%1").arg(silent.port()));
        client->setConnectTimeout(200ms);
        client->setReceiveTimeout(3000ms);  // a connection that did get through fails fast, and differently
#else
        QSKIP("needs a listener that drops connection attempts");
#endif
        break;
      }
      case Fault::Hang:
        _service->hangNext();
        // Set on the shared client: client stays null in this case, and the request below falls
        // back to _client.
        _client->setReceiveTimeout(200ms);
        break;
      case Fault::Tls:
        if (!QSslSocket::supportsSsl()) QSKIP("no TLS back end");
        QVERIFY(notTls.listen(QHostAddress::LocalHost));
        client = clientFor(QStringLiteral("https://127.0.0.1:%1").arg(notTls.serverPort()));
        break;
    }

    ApiClient& api = client ? *client : *_client;
    const auto outcome = awaitTask(api.get("/testing/echo"));
    const auto error = outcome.errorAs<ApiException>();
    QVERIFY(error);
    QCOMPARE(error->message(), message);
    // No status at all is mapped to -1, which tells a transport failure apart from every real
    // status in the table.
    QCOMPARE(error->statusCode().value_or(-1), expectedStatus);
    QCOMPARE(error->errorFor("email").value_or(QString()), emailError);
    // No row has an error for this field, so asking for it must give nothing even where another
    // field has one.
    QVERIFY(!error->errorFor("password"));
  }

  // Statuses that mean success, with bodies that are no JSON object. Success is decided by the
  // status alone; the body only decides whether the object is empty.
  void successWithoutJsonBody_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("204") << 204 << QByteArray();
    QTest::newRow("200 empty") << 200 << QByteArray();
    QTest::newRow("200 HTML") << 200 << QByteArray("<p>ok</p>");
    QTest::newRow("200 broken JSON") << 200 << QByteArray("{\"data\": [1, 2");
    QTest::newRow("200 array") << 200 << QByteArray("[1]");
  }

  void successWithoutJsonBody() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    // Despite its name the call is used here with 200 and 204: it sets the next raw answer,
    // whatever its status.
    _service->failNextRaw(status, body, "text/html");
    const auto outcome = awaitTask(_client->post("/testing/echo"));
    QVERIFY(outcome.ok());
    QVERIFY(outcome.value->isEmpty());
  }

  void sendsAcceptAndTokenAndReturnsWholeBody() {
    const QString token = signIn();
    const auto outcome = awaitTask(_client->get("/me"));
    QVERIFY(outcome.ok());
    // signIn() issues its token for user 1, so this id shows that the service recognized the
    // token.
    QCOMPARE(outcome.value->value("data").toObject().value("id").toInt(), 1);
    const auto request = _service->lastRequest("/api/v1/me");
    QVERIFY(request);
    QCOMPARE(request->header("accept"), QByteArray("application/json"));
    QCOMPARE(request->header("authorization"), "Bearer " + token.toUtf8());
  }

  // init() has just made an empty store, so there is no token to send. The header has to be absent
  // altogether, not present with an empty value.
  void noTokenMeansNoAuthorization() {
    QVERIFY(awaitTask(_client->post("/testing/echo", QJsonObject{{"email", "a@b.c"}})).ok());
    const auto request = _service->lastRequest("/api/v1/testing/echo");
    QVERIFY(request);
    QVERIFY(!request->headers.contains("authorization"));
    QCOMPARE(request->header("accept"), QByteArray("application/json"));
  }

  // The values contain the characters that have a meaning of their own in a query. A number
  // arrives as its decimal text, and a list as the same key repeated once per element.
  void queryValuesArriveIntact() {
    const QueryParams query{{"q", "a+b & c=d"},
                            {"name", "Ёлка 100% #1/2?"},
                            {"limit", 20},
                            {"ids", QStringList{"1", "2"}}};
    QVERIFY(awaitTask(_client->get("/testing/echo", query)).ok());
    const auto request = _service->lastRequest("/api/v1/testing/echo");
    QVERIFY(request);
    QCOMPARE(request->queryValue("q"), QString("a+b & c=d"));
    QCOMPARE(request->queryValue("name"), QString("Ёлка 100% #1/2?"));
    QCOMPARE(request->queryValue("limit"), QString("20"));
    QCOMPARE(request->query.allQueryItemValues("ids"), QStringList({"1", "2"}));
    // QUrlQuery leaves a plus sign as it is, and form decoders commonly read a bare plus as a
    // blank. It therefore has to be on the wire as %2B.
    QVERIFY(request->query.query(QUrl::FullyEncoded).contains("%2B"));
  }

  // Slash, question mark, hash and percent sign all have to be encoded, or the text would end the
  // segment early or be decoded once too often. The %2F in the text must come back as those three
  // characters and not as a slash.
  void pathSegmentStaysOneSegment() {
    const QString text = "a/b?c#d %2F ..";
    const auto outcome = awaitTask(_client->get("/testing/segment/" + ApiClient::pathSegment(text)));
    QVERIFY(outcome.ok());
    QCOMPARE(outcome.value->value("segment").toString(), text);
    // A segment of nothing but two dots means the parent directory and would change the path. It
    // arrives as the literal text %2E%2E instead, so this one value does not come back as it was
    // given; dots inside a longer text do.
    const auto dots = awaitTask(_client->get("/testing/segment/" + ApiClient::pathSegment("..")));
    QVERIFY(dots.ok());
    QCOMPARE(dots.value->value("segment").toString(), QString("%2E%2E"));
  }

  void bodies_data() {
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<bool>("withData");
    QTest::newRow("get") << QByteArray("GET") << false;
    QTest::newRow("post without data") << QByteArray("POST") << false;
    QTest::newRow("post JSON") << QByteArray("POST") << true;
    QTest::newRow("put") << QByteArray("PUT") << true;
    QTest::newRow("patch") << QByteArray("PATCH") << true;
    QTest::newRow("delete without data") << QByteArray("DELETE") << false;
    QTest::newRow("delete with data") << QByteArray("DELETE") << true;
  }

  void bodies() {
    QFETCH(QByteArray, verb);
    QFETCH(bool, withData);
    // An emoji needs correct UTF-8, and the plus, ampersand and equals signs would be altered if
    // the body were encoded as a form.
    const QJsonObject data{{"emoji", "👍"}, {"password", "p+&="}};
    const QString path = "/testing/echo";
    // Calling the method already starts the request, as QCoro tasks run at once up to their first
    // suspension. Only the branch that is chosen is called, so each row sends one request.
    QCoro::Task<QJsonObject> task = verb == "GET"     ? _client->get(path)
                                    : verb == "POST"  ? (withData ? _client->post(path, data) : _client->post(path))
                                    : verb == "PUT"   ? _client->put(path, data)
                                    : verb == "PATCH" ? _client->patch(path, data)
                                    : withData        ? _client->del(path, data)
                                                      : _client->del(path);
    // A task can only be moved, not copied, so it is handed over to awaitTask here.
    const auto outcome = awaitTask(std::move(task));
    QVERIFY(outcome.ok());
    QCOMPARE(outcome.value->value("method").toString(), QString::fromLatin1(verb));
    const auto request = _service->lastRequest("/api/v1/testing/echo");
    QVERIFY(request);
    if (withData) {
      QCOMPARE(request->header("content-type"), QByteArray("application/json"));
      QCOMPARE(request->json(), data);
    } else {
      QVERIFY(request->body.isEmpty());
    }
  }

  void multipartArrives() {
    QTemporaryDir dir;
    const QString photo = dir.filePath("photo.jpg");
    {
      // The inner block closes the file, so all its bytes are written before the upload reads it.
      QFile f(photo);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(blob(5000));
    }
    MultipartForm form;
    form.addField("body", "Привет & +1")
        .addFile("files[]", photo)
        .addBytes("files[]", "raw bytes", "notes.qqzz");
    QVERIFY(awaitTask(_client->post("/testing/echo", form)).ok());
    const auto request = _service->lastRequest("/api/v1/testing/echo");
    QVERIFY(request);
    QVERIFY(request->header("content-type").startsWith("multipart/form-data"));
    const auto parts = request->multipart();
    QCOMPARE(parts.size(), 3);
    QCOMPARE(parts[0].name, QString("body"));
    QCOMPARE(QString::fromUtf8(parts[0].data), QString("Привет & +1"));
    QVERIFY(parts[0].fileName.isEmpty());
    QCOMPARE(parts[1].name, QString("files[]"));
    QCOMPARE(parts[1].fileName, QString("photo.jpg"));
    // The type comes from the file name: the content is the blob pattern and no picture. For the
    // unknown extension of the third part the general binary type is used, although its bytes are
    // plain text.
    QCOMPARE(parts[1].contentType, QByteArray("image/jpeg"));
    QCOMPARE(parts[1].data, blob(5000));
    QCOMPARE(parts[2].fileName, QString("notes.qqzz"));
    QCOMPARE(parts[2].contentType, QByteArray("application/octet-stream"));
    QCOMPARE(parts[2].data, QByteArray("raw bytes"));
  }

  // The form fails before anything goes out: the service counts no request, and the error is of
  // another type than ApiException, which stands for failures of the exchange itself.
  void unreadableUploadIsNotAnApiError() {
    MultipartForm form;
    form.addFile("file", "/nonexistent/zelvo/photo.png");
    const auto outcome = awaitTask(_client->post("/testing/echo", form));
    QVERIFY(!outcome.ok());
    QVERIFY(!outcome.errorAs<ApiException>());
    QCOMPARE(_service->requestCount("/api/v1/testing/echo"), 0);
  }

  // Uses the client's network manager directly, without get() or post(). The headers must
  // therefore be added, and the origin rule kept, by the manager itself, so that it also covers
  // other code that loads through it.
  void tokenGoesOnlyToServiceOrigin() {
    const QString token = signIn();
    QNetworkAccessManager* http = _client->http();
    // The two addresses differ only in the port, which is enough to make them different origins.
    for (LocalService* target : {_service.get(), _other.get()}) {
      std::unique_ptr<QNetworkReply> reply(http->get(QNetworkRequest(QUrl(target->baseUrl() + "/api/v1/testing/echo"))));
      QVERIFY(awaitTask(qCoro(reply.get()).waitForFinished()).ok());
      QCOMPARE(reply->error(), QNetworkReply::NoError);
    }
    QCOMPARE(_service->lastRequest()->header("authorization"), "Bearer " + token.toUtf8());
    QCOMPARE(_service->lastRequest()->header("accept"), QByteArray("application/json"));
    QVERIFY(!_other->lastRequest()->headers.contains("authorization"));

    // A copied-in header does not get past the origin rule either.
    QNetworkRequest copied(QUrl(_other->baseUrl() + "/api/v1/testing/echo"));
    copied.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    std::unique_ptr<QNetworkReply> reply(http->get(copied));
    QVERIFY(awaitTask(qCoro(reply.get()).waitForFinished()).ok());
    QVERIFY(_other->lastRequest()->header("authorization").isEmpty());
  }

  void unauthorized_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<int>("calls");
    QTest::newRow("current token, own origin") << "current" << 1;
    QTest::newRow("request without a token") << "none" << 0;
    QTest::newRow("late reply to an older token") << "older" << 0;
    QTest::newRow("another origin") << "other" << 0;
  }

  void unauthorized() {
    QFETCH(QString, scenario);
    QFETCH(int, calls);
    // Only "none" leaves the store empty. The stored text was never issued by the service, so a
    // request carrying it is answered with 401.
    if (scenario != "none") QVERIFY(awaitTask(_tokens->write("revoked-token")).ok());

    std::optional<ApiException> error;
    if (scenario == "other") {
      // The other service has to be told to answer 401. Its reply says nothing about the token of
      // the client's own service, so the callback stays silent.
      _other->failNext(401, {{"message", "Unauthenticated."}});
      std::unique_ptr<QNetworkReply> reply(
          _client->http()->get(QNetworkRequest(QUrl(_other->baseUrl() + "/api/v1/me"))));
      QVERIFY(awaitTask(qCoro(reply.get()).waitForFinished()).ok());
      QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    } else {
      // "/me" answers 401 to an unknown token and to none.
      auto task = _client->get("/me");
      // The request above has already started with the revoked token. When its 401 arrives, the
      // store holds a newer one, and reporting it would sign out a user who has just signed in.
      if (scenario == "older") {
        // The store answers at once, so the newer token is in place before
        // the reply to the older one can arrive.
        auto write = _tokens->write(_service->state().issueToken(2));
        // The scenario depends on the write being finished here; if the store needed the event
        // loop, the reply could come first.
        QVERIFY(write.isReady());
      }
      error = awaitTask(std::move(task)).errorAs<ApiException>();
      QVERIFY(error);
      QCOMPARE(error->statusCode(), std::optional<int>(401));
    }
    QCOMPARE(_unauthorized, calls);
  }

  // The callback has to run before the caller's exception, so that code which handles the failure
  // already finds the signed-out state.
  void unauthorizedIsHeardBeforeTheCaller() {
    QVERIFY(awaitTask(_tokens->write("revoked-token")).ok());
    // What the caller sees of the callback at the moment its request fails.
    auto callsWhenCaught = [this]() -> QCoro::Task<int> {
      // The count is taken inside the handler, at the moment the failure arrives. Reading it after
      // awaitTask would not show the order. A result of -1 means that the request did not fail as
      // expected.
      try {
        co_await _client->get("/me");
      } catch (const ApiException&) {
        co_return _unauthorized;
      }
      co_return -1;
    };
    // The lambda has a name because a coroutine reads its captures from the lambda object, which
    // must live until the coroutine ends.
    const auto outcome = awaitTask(callsWhenCaught());
    QCOMPARE(*outcome.value, 1);
  }

  void downloadWritesWholeFile() {
    const QString token = signIn();
    QTemporaryDir dir;
    // The voice directory does not exist yet, so the download has to create it.
    const QString target = dir.filePath("voice/42.m4a");
    const auto outcome = awaitTask(_client->download(blobUrl(*_service, 300000), target));
    QVERIFY(outcome.ok());
    QCOMPARE(readFile(target), blob(300000));
    // Hidden files are listed too, so a temporary file left next to the target would be noticed.
    QCOMPARE(QDir(dir.filePath("voice")).entryList(QDir::Files | QDir::Hidden), QStringList{"42.m4a"});
    QCOMPARE(_service->lastRequest("/files")->header("authorization"), "Bearer " + token.toUtf8());
  }

  void downloadFromElsewhereGoesWithoutToken() {
    // Signed in, so there is a token that could leak; without one the check below would prove
    // nothing.
    signIn();
    QTemporaryDir dir;
    QVERIFY(awaitTask(_client->download(blobUrl(*_other, 10), dir.filePath("x.bin"))).ok());
    QVERIFY(!_other->lastRequest("/files")->headers.contains("authorization"));
  }

  // The receive limit is about silence, not length: a stream that keeps
  // arriving outlasts it many times over.
  void receiveTimeoutIsAnInactivityLimit() {
    _client->setReceiveTimeout(1000ms);
    QTemporaryDir dir;
    const QString target = dir.filePath("slow.bin");
    // The 3000 bytes come in 30 pieces of 100. Each piece has to start the limit anew, or the
    // download would be cut off before the last one.
    const auto outcome = awaitTask(_client->download(blobUrl(*_service, 3000, 100, 50), target));
    QVERIFY(outcome.ok());
    QCOMPARE(readFile(target), blob(3000));
  }

  // Each row ends with an ApiException, and the directory must look as it did before: empty, or
  // with the older file unchanged. New content may therefore take the target's place only when it
  // is complete.
  void failedDownloadLeavesNothing_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<bool>("existingFile");
    QTest::newRow("404") << "404" << false;
    QTest::newRow("stalls midway") << "stall" << false;
    QTest::newRow("stalls midway, older file kept") << "stall" << true;
    QTest::newRow("refused") << "refused" << true;
  }

  void failedDownloadLeavesNothing() {
    QFETCH(QString, failure);
    QFETCH(bool, existingFile);
    QTemporaryDir dir;
    const QString target = dir.filePath("file.bin");
    if (existingFile) {
      QFile f(target);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("older");
    }
    QUrl url = blobUrl(*_service, 1000);
    if (failure == "404") {
      _service->failNext(404, {{"message", "Не найдено."}}, "/files");
    } else if (failure == "stall") {
      _client->setReceiveTimeout(200ms);
      // Pieces of 100 bytes with a pause between them that is longer than the 200 ms limit, so the
      // download breaks off with part of the content received.
      url = blobUrl(*_service, 1000, 100, 5000);
    } else {
      // Same path, but a port where nobody listens, so the failure comes before any content.
      url.setPort(closedPort());
    }
    const auto error = awaitTask(_client->download(url, target)).errorAs<ApiException>();
    QVERIFY(error);
    if (failure == "404") QCOMPARE(error->message(), QString("Не найдено."));
    if (failure == "refused") QCOMPARE(error->message(), QString("Нет соединения с сервером."));
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(left, existingFile ? QStringList{"file.bin"} : QStringList{});
    if (existingFile) QCOMPARE(readFile(target), QByteArray("older"));
  }

  void downloadTakesOnlyWebAddresses() {
    QTemporaryDir dir;
    const QString target = dir.filePath("copy");
    // Qt's network manager can read file addresses too, so the client itself has to refuse them.
    // The test program's own file certainly exists, so the failure cannot come from a missing
    // source.
    const auto error = awaitTask(_client->download(QUrl::fromLocalFile(QCoreApplication::applicationFilePath()), target))
                           .errorAs<ApiException>();
    QVERIFY(error);
    QVERIFY(!QFile::exists(target));
  }

  // Nothing of a request, whatever it carries, follows a redirect to another
  // origin, and the redirect's own body is no reply.
  void redirectsStayOnTheOrigin_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("carries");
    // Five statuses with three kinds of content give 15 rows. Every status is needed, since 307
    // and 308 repeat the method and the body at the new address, while 303 turns a POST into a
    // GET.
    for (int status : {301, 302, 303, 307, 308})
      for (const char* carries : {"nothing", "password", "token"})
        QTest::addRow("%d, %s", status, carries) << status << QString::fromLatin1(carries);
  }

  void redirectsStayOnTheOrigin() {
    QFETCH(int, status);
    QFETCH(QString, carries);
    if (carries == "token") signIn();
    // Each kind uses a request that really carries it: the login has the password in its body, and
    // /me has the token in its header.
    const QString path = carries == "password" ? "/auth/login" : carries == "token" ? "/me" : "/testing/echo";
    _service->redirectNext(status, _other->baseUrl() + "/api/v1" + path, "/api/v1" + path);
    auto task = carries == "password"
                    ? _client->post(path, QJsonObject{{"email", "anna@zelvo.local"},
                                                      {"password", local_service::State::kDemoPassword}})
                    : _client->get(path);
    const auto error = awaitTask(std::move(task)).errorAs<ApiException>();
    QVERIFY(error);
    QCOMPARE(error->message(), ApiException::genericText());
    // The status of the redirect is not passed on, so a caller cannot take it for an answer of the
    // service.
    QVERIFY(!error->statusCode());
    QVERIFY(!error->errors());
    // Exactly one request here and none at the other origin: the client neither followed the
    // redirect nor tried again.
    QCOMPARE(_service->requestCount("/api/v1" + path), 1);
    QCOMPARE(_other->requests().size(), 0);
    QCOMPARE(_unauthorized, 0);
  }

  void redirectWithinTheOriginIsFollowed() {
    // With 307 the method and the body must be sent again unchanged. The moved=1 in the echoed
    // query shows that the answer comes from the second address, and the recorded body shows that
    // the JSON went along.
    _service->redirectNext(307, _service->baseUrl() + "/api/v1/testing/echo?moved=1", "/api/v1/testing/echo");
    const auto outcome = awaitTask(_client->post("/testing/echo", QJsonObject{{"password", "p"}}));
    QVERIFY(outcome.ok());
    QCOMPARE(outcome.value->value("query").toObject().value("moved").toString(), QString("1"));
    QCOMPARE(_service->lastRequest("/api/v1/testing/echo")->json(), (QJsonObject{{"password", "p"}}));
  }

  // The receive limit of a REST reply counts from the sent request to the
  // reply's end: a reply that keeps trickling still ends.
  void tricklingReplyEndsAtTheDeadline() {
    // Bytes keep arriving in this test, so a limit on silence alone would never run out. This
    // differs from download(), where each piece counts as a sign of life.
    _client->setReceiveTimeout(400ms);
    _service->trickleNext(40, "/api/v1/testing/echo");  // about 4 s for the whole reply
    const auto error = awaitTask(_client->get("/testing/echo")).errorAs<ApiException>();
    QVERIFY(error);
    QCOMPARE(error->message(), ApiException::genericText());
    QVERIFY(!error->statusCode());
    // The time-out does not lead to a second attempt.
    QCOMPARE(_service->requestCount("/api/v1/testing/echo"), 1);
  }

  void uploadInProgressIsNotCut() {
    SlowReader server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    auto client = clientFor(QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()));
    // Far less than the upload takes (about 2.5 s), far more than the
    // pauses between its progress reports.
    client->setReceiveTimeout(1000ms);
    QTemporaryDir dir;
    const QString file = dir.filePath("video.mp4");
    {
      QFile f(file);
      QVERIFY(f.open(QIODevice::WriteOnly));
      // 16 MiB is far more than the socket buffers hold, so the client is still sending while the
      // server reads piece by piece.
      f.write(QByteArray(16 * 1024 * 1024, 'v'));
    }
    MultipartForm form;
    form.addFile("file", file);
    const auto outcome = awaitTask(client->post("/media", form));
    QVERIFY2(outcome.ok(), outcome.errorAs<ApiException>() ? qPrintable(outcome.errorAs<ApiException>()->message()) : "");
    // The count includes the boundaries and headers of the form, so a complete upload is larger
    // than the file alone.
    QVERIFY(server.bodyBytes() > 16 * 1024 * 1024);
  }

  // Replies are bounded while they arrive: a larger one ends as a failure
  // without a reply, and costs far less memory than its size.
  void oversizedReplies_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("message");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("announced");  // with a Content-Length
    const qint64 MiB = 1024 * 1024;
    QTest::newRow("64 MiB body") << 200 << 64 * MiB << false << false << true;
    // Without a stated length the client cannot refuse in advance; it has to count what arrives
    // and stop there.
    QTest::newRow("64 MiB body of no stated length") << 200 << 64 * MiB << false << false << false;
    QTest::newRow("20 MiB message") << 500 << 20 * MiB << true << false << true;
    // The only row that is kept: 1 MiB is read to its end, so the status and the start of the
    // message survive, while the 20 MiB one loses both.
    QTest::newRow("1 MiB message") << 422 << MiB << true << true << true;
  }

  void oversizedReplies() {
    QFETCH(int, status);
    QFETCH(qint64, bytes);
    QFETCH(bool, message);
    QFETCH(bool, kept);
    QFETCH(bool, announced);
    if (message) _service->failNextWithMessage(status, bytes, "/api/v1/testing/echo");
    else _service->largeBodyNext(status, bytes, "/api/v1/testing/echo", announced);
    // The peak has to be reset before the request, or an earlier test's peak would be measured.
    // Where the reset does not work, the memory check below is left out and only the outcome
    // counts.
    const bool measured = test::resetPeakResident();
    const qint64 before = test::residentBytes();
    const auto outcome = awaitTask(_client->get("/testing/echo"));
    const qint64 peak = test::peakResidentBytes() - before;
    if (measured) qInfo("reply of %lld bytes: peak %+.1f MiB", bytes, peak / 1048576.0);
    const auto error = outcome.errorAs<ApiException>();
    QVERIFY(error);
    if (kept) {
      // Kept only as long as anything could show of it.
      QCOMPARE(error->statusCode(), std::optional<int>(status));
      QVERIFY(error->message().startsWith("Server error. "));
      // The message is cut to what can be displayed: at most one unit above kMaxUnits, however
      // long the service's text was.
      QVERIFY(error->message().size() <= ServiceText::kMaxUnits + 1);
    } else {
      QCOMPARE(error->message(), ApiException::genericText());
      QVERIFY(!error->statusCode());
      // 48 MiB is well below the 64 MiB of the largest bodies, so holding one of them whole would
      // break the bound. The shift by 20 turns bytes into MiB for the message.
      if (measured && test::kResidentBoundsHold)
        QVERIFY2(peak < 48 * 1024 * 1024, qPrintable(QString::number(peak >> 20) + " MiB"));
    }
  }

  // A caller still waiting when the client goes hears the end of its
  // request there and then, not never: a waiter left suspended keeps its
  // frame, and its caller's, for good.
  void callerWaitingWhenTheClientGoes_data() {
    QTest::addColumn<bool>("answered");
    QTest::newRow("no answer yet") << false;
    QTest::newRow("answered, caller not yet told") << true;
  }
  void callerWaitingWhenTheClientGoes() {
    QFETCH(bool, answered);
    signIn();
    using Heard = std::optional<test::Outcome<QJsonObject>>;
    // Shared between the test and the coroutine, so the place for the outcome exists for as long
    // as either of them needs it.
    auto heard = std::make_shared<Heard>();
    // Takes everything as parameters and captures nothing: parameters are moved into the
    // coroutine's own frame and do not depend on the lambda object.
    auto caller = [](QCoro::Task<QJsonObject> request, std::shared_ptr<Heard> into) -> QCoro::Task<void> {
      *into = co_await test::detail::capture<QJsonObject>(std::move(request));
    };
    // Fetched before the client is destroyed, to watch its requests from outside.
    QNetworkAccessManager* http = _client->http();
    if (answered) {
      // Queued from the reply's end, so the client goes before the call that
      // would resume the caller is delivered.
      connect(http, &QNetworkAccessManager::finished, this, [this] {
        QMetaObject::invokeMethod(this, [this] { _client.reset(); }, Qt::QueuedConnection);
      });
    } else {
      _service->hangNext();
    }
    QCoro::Task<void> running = caller(_client->get("/me"), heard);
    if (answered) {
      // Runs the event loop until the queued call above has destroyed the client.
      QTRY_VERIFY(!_client);
    } else {
      // Waits until a reply object exists, so the client is destroyed in the middle of a request
      // and not before it was sent. The service never answers it, hence nothing has been heard
      // yet.
      QTRY_VERIFY(!http->findChildren<QNetworkReply*>().isEmpty());
      QVERIFY(!heard->has_value());
      _client.reset();
    }
    // In the row without an answer no event loop runs between the reset and this line, so the
    // outcome must have been delivered while the client was being destroyed.
    QVERIFY(heard->has_value());
    // A reply that had already arrived is still handed over as a success; a request without one
    // ends as an ApiException.
    QCOMPARE((*heard)->ok(), answered);
    if (answered) QCOMPARE((*heard)->value->value("data").toObject().value("id").toInt(), 1);
    else QVERIFY((*heard)->errorAs<ApiException>());
  }

  // Takes the client, the image headers and the token storage from one container and checks that
  // they work on the same token: what one of them reads or clears, the others see.
  void providersShareOneTokenStore() {
    ProviderContainer container;
    container.overrideValue<platform::SecureStorage>(secureStorageProvider, _store);
    const QString token = _service->state().issueToken(3);
    // Put into the store directly, past TokenStorage, so the token is there but has not been read
    // by anyone.
    _store->values.insert(TokenStorage::kKey, token);
    // The trailing slash must be dropped, as paths begin with one themselves. The variable has to
    // be set before the client is first read from the container and is removed right after, so
    // that later tests do not see it.
    qputenv("ZELVO_API_BASE_URL", (_service->baseUrl() + "/").toUtf8());
    ApiClient& api = container.read(apiClientProvider);
    qunsetenv("ZELVO_API_BASE_URL");
    QCOMPARE(api.baseUrl(), _service->baseUrl());

    ImageHeaders& headers = container.read(imageHeadersProvider);
    QVERIFY(headers.value().isEmpty());  // nothing read from the store yet
    // This request makes the token storage read the store, and the image headers then have a value
    // without reading anything themselves.
    const auto me = awaitTask(api.get("/me"));
    QVERIFY(me.ok());
    QCOMPARE(me.value->value("data").toObject().value("id").toInt(), 3);
    QCOMPARE(headers.value(), (QMap<QString, QString>{{"Authorization", "Bearer " + token}}));

    // Clearing through the shared storage has to empty the headers at once, so that images are not
    // requested with a token after signing out.
    QVERIFY(awaitTask(container.read(tokenStorageProvider).clear()).ok());
    QVERIFY(headers.value().isEmpty());
  }
};

// Creates an application object without a GUI, which still provides the event loop that sockets
// and timers need. The moc output is included below because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(ApiClientTest)
#include "tst_api_client.moc"
