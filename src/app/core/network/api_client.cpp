#include "core/network/api_client.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>
#include <QTimer>
#include <coroutine>
#include <stdexcept>

#include <qcoro/qcoronetworkreply.h>

#include "core/config/env.h"
#include "core/network/origin.h"
#include "core/storage/token_storage.h"

namespace zelvo {

namespace {

using std::chrono::milliseconds;

constexpr milliseconds kConnectTimeout{15000};
constexpr milliseconds kReceiveTimeout{30000};

// Marks a request whose body streams to a file: its reply is neither capped
// nor given a deadline, only an inactivity limit.
constexpr QNetworkRequest::Attribute kStreamAttribute = QNetworkRequest::Attribute(QNetworkRequest::User + 71);

// Watches one reply: a connect limit until the connection carries data, then
// a receive limit. For REST replies the receive limit is a deadline counted
// from the moment the request was fully sent (upload progress pushes it on,
// so an upload is never cut; what arrives of the reply does not, so a reply
// that trickles still ends). For downloads to a file it is an inactivity
// limit that every sign of progress restarts, so a long download that keeps
// arriving is never cut. A REST reply larger than the cap is aborted as it
// arrives.
class ReplyWatchdog : public QObject {
 public:
  enum class Expired { None, Connect, Receive, TooLarge };
  enum class Mode { Deadline, Inactivity };

  ReplyWatchdog(QNetworkReply* reply, milliseconds connectLimit, milliseconds receiveLimit, Mode mode,
                qint64 maxBytes)
      : QObject(reply), _reply(reply), _receiveLimit(receiveLimit), _mode(mode), _maxBytes(maxBytes) {
    _connectTimer.setSingleShot(true);
    _receiveTimer.setSingleShot(true);
    connect(&_connectTimer, &QTimer::timeout, this, [this] { expire(Expired::Connect); });
    connect(&_receiveTimer, &QTimer::timeout, this, [this] { expire(Expired::Receive); });
    connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] {
      if (_connectTimer.isActive()) _connectTimer.start();
    });
    connect(reply, &QNetworkReply::encrypted, this, [this] { progress(false); });
    connect(reply, &QNetworkReply::requestSent, this, [this] { progress(true); });
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
      if (sent > 0) progress(true);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
      const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
      if (_maxBytes > 0 && length.isValid() && length.toLongLong() > _maxBytes) return expire(Expired::TooLarge);
      progress(_mode == Mode::Inactivity);
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
      if (_maxBytes > 0 && (received > _maxBytes || total > _maxBytes)) return expire(Expired::TooLarge);
      progress(_mode == Mode::Inactivity);
    });
    connect(reply, &QNetworkReply::finished, this, [this] {
      _connectTimer.stop();
      _receiveTimer.stop();
    });
    if (connectLimit.count() > 0) {
      _connectTimer.setInterval(connectLimit);
      _connectTimer.start();
    }
  }

  // What the watchdog saw of a reply, kept on the reply itself.
  static Expired expiredOf(const QNetworkReply* reply) {
    return static_cast<Expired>(reply->property(kExpiredProperty).toInt());
  }
  static bool connectedOf(const QNetworkReply* reply) { return reply->property(kConnectedProperty).toBool(); }
  // For a reader that counts what it took out of the reply itself.
  static void abortTooLarge(QNetworkReply* reply) {
    if (reply->isFinished()) return;
    reply->setProperty(kExpiredProperty, int(Expired::TooLarge));
    reply->abort();  // the watchdog's timers stop with the reply's end
  }

 private:
  static constexpr const char* kExpiredProperty = "zelvoExpired";
  static constexpr const char* kConnectedProperty = "zelvoConnected";

  // restart: the receive limit starts anew; otherwise it only starts when
  // not yet running.
  void progress(bool restart) {
    if (_expiring) return;  // aborting emits signals of its own
    if (!_connected) {
      _connected = true;
      _reply->setProperty(kConnectedProperty, true);
    }
    _connectTimer.stop();
    if (_receiveLimit.count() <= 0 || _reply->isFinished()) return;
    if (restart || !_receiveTimer.isActive()) _receiveTimer.start(_receiveLimit);
  }
  void expire(Expired what) {
    if (_reply->isFinished() || _expiring) return;
    _expiring = true;
    _connectTimer.stop();
    _receiveTimer.stop();
    _reply->setProperty(kExpiredProperty, int(what));
    _reply->abort();
  }

  QNetworkReply* _reply;
  milliseconds _receiveLimit;
  Mode _mode;
  qint64 _maxBytes;
  QTimer _connectTimer;
  QTimer _receiveTimer;
  bool _connected = false;
  bool _expiring = false;
};

std::optional<int> statusOf(QNetworkReply* reply) {
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return std::nullopt;
  return status.toInt();
}

bool isSuccess(std::optional<int> status) { return status && *status >= 200 && *status <= 299; }

bool isRedirect(std::optional<int> status) { return status && *status >= 300 && *status <= 399; }

ClientFailure failureOf(QNetworkReply* reply, const QByteArray& body) {
  ClientFailure failure;
  failure.status = statusOf(reply);
  failure.body = body;
  const auto expired = ReplyWatchdog::expiredOf(reply);
  const QNetworkReply::NetworkError error = reply->error();
  if (expired == ReplyWatchdog::Expired::TooLarge || error == QNetworkReply::InsecureRedirectError ||
      error == QNetworkReply::TooManyRedirectsError || isRedirect(failure.status)) {
    // Too large, or a redirect that was not followed: nothing of it counts
    // as the service's reply.
    failure.kind = ClientFailure::Kind::Other;
    failure.status.reset();
    failure.body.clear();
  } else if (expired == ReplyWatchdog::Expired::Connect) {
    failure.kind = ClientFailure::Kind::ConnectTimeout;
  } else if (expired == ReplyWatchdog::Expired::Receive) {
    // A reply cut off at the deadline is no reply.
    failure.kind = ClientFailure::Kind::ReceiveTimeout;
    failure.status.reset();
    failure.body.clear();
  } else if (failure.status && !isSuccess(failure.status)) {
    failure.kind = ClientFailure::Kind::BadStatus;
  } else {
    switch (error) {
      case QNetworkReply::ConnectionRefusedError:
      case QNetworkReply::HostNotFoundError:
      case QNetworkReply::NetworkSessionFailedError:
      case QNetworkReply::TemporaryNetworkFailureError:
      case QNetworkReply::UnknownNetworkError:
      case QNetworkReply::ProxyConnectionRefusedError:
      case QNetworkReply::ProxyNotFoundError:
        failure.kind = ClientFailure::Kind::Connection;
        break;
      case QNetworkReply::TimeoutError:
      case QNetworkReply::ProxyTimeoutError:
        failure.kind = ReplyWatchdog::connectedOf(reply) ? ClientFailure::Kind::ReceiveTimeout
                                                         : ClientFailure::Kind::ConnectTimeout;
        break;
      case QNetworkReply::SslHandshakeFailedError:
        failure.kind = ClientFailure::Kind::Tls;
        break;
      case QNetworkReply::OperationCanceledError:
        failure.kind = ClientFailure::Kind::Cancelled;
        break;
      default:
        failure.kind = ClientFailure::Kind::Other;
        break;
    }
  }
  return failure;
}

struct DeleteLater {
  void operator()(QObject* object) const {
    if (object) object->deleteLater();
  }
};

constexpr qint64 kReadPieceBytes = 256 * 1024;

// Moves what the reply holds into received; past the cap the reply is
// aborted and nothing of it is kept.
void take(QNetworkReply* reply, QByteArray& received) {
  if (!reply->isOpen()) return;
  const QByteArray piece = reply->readAll();
  if (received.size() + piece.size() > ApiClient::kMaxReplyBytes) {
    received.clear();
    received.squeeze();
    ReplyWatchdog::abortTooLarge(reply);
    return;
  }
  received += piece;
}

QJsonObject decodedObject(const QByteArray& body) {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  return doc.isObject() ? doc.object() : QJsonObject();
}

// Replies above this size are decoded on a worker: a member list of
// megabytes takes longer than several frames to read.
constexpr qsizetype kDecodeAsideBytes = 512 * 1024;

// Decodes on the pool and resumes the coroutine on the UI thread.
class DecodedAside {
 public:
  explicit DecodedAside(QByteArray body) : _body(std::move(body)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> resume) {
    QThreadPool::globalInstance()->start([this, resume] {
      _result = decodedObject(_body);
      _body = QByteArray();
      QMetaObject::invokeMethod(qApp, [resume] { resume.resume(); }, Qt::QueuedConnection);
    });
  }
  QJsonObject await_resume() { return std::move(_result); }

 private:
  QByteArray _body;
  QJsonObject _result;
};

}  // namespace

// The HTTP object: every request it makes, the verbs' and other code's alike,
// gets the JSON "Accept", the bearer token when it goes to the service's own
// origin, the time-outs, and the 401 rule.
class ApiNetworkAccessManager : public QNetworkAccessManager {
 public:
  ApiNetworkAccessManager(QUrl origin, std::shared_ptr<const CachedToken> token, QObject* parent)
      : QNetworkAccessManager(parent), _origin(std::move(origin)), _token(std::move(token)) {}

  std::function<void()> onUnauthorized;
  milliseconds connectLimit = kConnectTimeout;
  milliseconds receiveLimit = kReceiveTimeout;

  bool isServiceOrigin(const QUrl& url) const { return sameOrigin(url, _origin); }

 protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& original, QIODevice* outgoingData) override {
    QNetworkRequest request(original);
    if (!request.hasRawHeader("Accept")) request.setRawHeader("Accept", "application/json");
    const std::optional<QString> current = _token->value();
    const QByteArray currentBearer = current && !current->isEmpty() ? "Bearer " + current->toUtf8() : QByteArray();
    QString sentToken;
    if (isServiceOrigin(request.url())) {
      if (!request.hasRawHeader("Authorization") && !currentBearer.isEmpty())
        request.setRawHeader("Authorization", currentBearer);
      const QByteArray auth = request.rawHeader("Authorization");
      if (auth.startsWith("Bearer ")) sentToken = QString::fromUtf8(auth.mid(7));
    } else if (!currentBearer.isEmpty() && request.rawHeader("Authorization") == currentBearer) {
      // The token never leaves the service's origin, whoever copied it in.
      request.setRawHeader("Authorization", QByteArray());
    }
    const bool credentials = request.hasRawHeader("Authorization") && !request.rawHeader("Authorization").isEmpty();
    const bool plainFetch = op == GetOperation || op == HeadOperation;
    if (credentials || isServiceOrigin(request.url()) || !plainFetch) {
      // No request to the service, nothing with a token and nothing with a
      // body (a password) follows a redirect to another origin. Media and
      // downloads from elsewhere, without credentials, keep Qt's rule.
      request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    }

    const bool stream = request.attribute(kStreamAttribute).toBool();
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    if (stream) new ReplyWatchdog(reply, connectLimit, receiveLimit, ReplyWatchdog::Mode::Inactivity, 0);
    else new ReplyWatchdog(reply, connectLimit, receiveLimit, ReplyWatchdog::Mode::Deadline,
                           ApiClient::kMaxReplyBytes);
    if (!sentToken.isEmpty()) {
      // Connected before the caller's own wait, so the session hears of a
      // 401 before the caller sees the failure.
      connect(reply, &QNetworkReply::finished, this, [this, reply, sentToken] {
        if (statusOf(reply) != 401) return;
        // A late 401 to an older token says nothing about the current session.
        if (_token->value() != sentToken) return;
        if (auto callback = onUnauthorized) callback();
      });
    }
    return reply;
  }

 private:
  QUrl _origin;
  std::shared_ptr<const CachedToken> _token;
};

struct ApiClient::Body {
  enum Kind { None, Json, Multipart } kind = None;
  QJsonObject json;
  MultipartForm form;
};

const Provider<ApiClient> apiClientProvider{
    "apiClientProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<ApiClient>(c.readShared(tokenStorageProvider), Env::apiBaseUrl()); }};

const Provider<ImageHeaders> imageHeadersProvider{
    "imageHeadersProvider", ProviderScope::App,
    [](ProviderContainer& c) {
      return std::make_shared<ImageHeaders>(c.read(tokenStorageProvider).cache(), QUrl(c.read(apiClientProvider).baseUrl()));
    }};

QMap<QString, QString> ImageHeaders::value() const {
  QMap<QString, QString> headers;
  const std::optional<QString> token = _token ? _token->value() : std::nullopt;
  if (token && !token->isEmpty()) headers.insert(QStringLiteral("Authorization"), QStringLiteral("Bearer ") + *token);
  return headers;
}

QMap<QString, QString> ImageHeaders::forUrl(const QUrl& url) const {
  if (_serviceBase.isEmpty() || !sameOrigin(url, _serviceBase)) return {};
  return value();
}

ApiClient::ApiClient(std::shared_ptr<TokenStorage> tokens, const QString& baseUrl, QObject* parent)
    : QObject(parent), _tokens(std::move(tokens)), _baseUrl(baseUrl) {
  while (_baseUrl.endsWith(QLatin1Char('/'))) _baseUrl.chop(1);
  std::shared_ptr<const CachedToken> cache = _tokens ? _tokens->cache() : std::make_shared<CachedToken>();
  _http = new ApiNetworkAccessManager(QUrl(_baseUrl), std::move(cache), this);
}

ApiClient::~ApiClient() {
  // Pending requests end now, so every waiting caller resumes with a failure
  // while it is still here to hear it. QCoro resumes a waiter through a call
  // queued on the reply, and the replies go with the HTTP object right after
  // this: delivered now, or the call is dropped and the waiter's frame (and
  // its caller's) stays suspended for ever. That also covers a reply that
  // had finished but whose waiter had not yet been told.
  const auto replies = _http->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
  std::vector<QPointer<QNetworkReply>> pending(replies.begin(), replies.end());
  for (const QPointer<QNetworkReply>& reply : pending)
    if (reply && !reply->isFinished()) reply->abort();
  for (const QPointer<QNetworkReply>& reply : pending)
    if (reply) QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
}

void ApiClient::setOnUnauthorized(std::function<void()> callback) { _http->onUnauthorized = std::move(callback); }

QNetworkAccessManager* ApiClient::http() const { return _http; }

bool ApiClient::isServiceOrigin(const QUrl& url) const { return _http->isServiceOrigin(url); }

void ApiClient::setConnectTimeout(milliseconds timeout) { _http->connectLimit = timeout; }
void ApiClient::setReceiveTimeout(milliseconds timeout) { _http->receiveLimit = timeout; }
milliseconds ApiClient::connectTimeout() const { return _http->connectLimit; }
milliseconds ApiClient::receiveTimeout() const { return _http->receiveLimit; }

QString ApiClient::pathSegment(const QString& text) {
  QByteArray encoded = QUrl::toPercentEncoding(text);
  // "." and ".." would climb the path, and QUrl undoes a single escape of
  // them: escaped twice they reach the service as plain text that names nothing.
  if (encoded == "." || encoded == "..") encoded.replace('.', "%252E");
  return QString::fromLatin1(encoded);
}

QString ApiClient::encodeQuery(const QueryParams& query) {
  QStringList pairs;
  auto add = [&pairs](const QString& key, const QVariant& value) {
    QString text = value.typeId() == QMetaType::Bool ? (value.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                                                     : value.toString();
    pairs << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(text));
  };
  for (auto it = query.constBegin(); it != query.constEnd(); ++it) {
    if (it.value().typeId() == QMetaType::QStringList || it.value().typeId() == QMetaType::QVariantList) {
      for (const QVariant& v : it.value().toList()) add(it.key(), v);
    } else {
      add(it.key(), it.value());
    }
  }
  return pairs.join(QLatin1Char('&'));
}

QUrl ApiClient::apiUrl(const QString& path, const QueryParams& query) const {
  QUrl url(_baseUrl);
  QString relative = path;
  if (!relative.startsWith(QLatin1Char('/'))) relative.prepend(QLatin1Char('/'));
  url.setPath(url.path(QUrl::FullyEncoded) + QStringLiteral("/api/v1") + relative, QUrl::TolerantMode);
  if (!query.isEmpty()) url.setQuery(encodeQuery(query), QUrl::TolerantMode);
  return url;
}

QCoro::Task<QJsonObject> ApiClient::get(QString path, QueryParams query) {
  return send("GET", std::move(path), std::move(query), nullptr);
}

QCoro::Task<QJsonObject> ApiClient::post(QString path) { return send("POST", std::move(path), {}, nullptr); }

QCoro::Task<QJsonObject> ApiClient::post(QString path, QJsonObject data) {
  auto body = std::make_shared<Body>();
  body->kind = Body::Json;
  body->json = std::move(data);
  return send("POST", std::move(path), {}, std::move(body));
}

QCoro::Task<QJsonObject> ApiClient::post(QString path, MultipartForm form) {
  auto body = std::make_shared<Body>();
  body->kind = Body::Multipart;
  body->form = std::move(form);
  return send("POST", std::move(path), {}, std::move(body));
}

QCoro::Task<QJsonObject> ApiClient::put(QString path, QJsonObject data) {
  auto body = std::make_shared<Body>();
  body->kind = Body::Json;
  body->json = std::move(data);
  return send("PUT", std::move(path), {}, std::move(body));
}

QCoro::Task<QJsonObject> ApiClient::patch(QString path, QJsonObject data) {
  auto body = std::make_shared<Body>();
  body->kind = Body::Json;
  body->json = std::move(data);
  return send("PATCH", std::move(path), {}, std::move(body));
}

QCoro::Task<QJsonObject> ApiClient::del(QString path) { return send("DELETE", std::move(path), {}, nullptr); }

QCoro::Task<QJsonObject> ApiClient::del(QString path, QJsonObject data) {
  auto body = std::make_shared<Body>();
  body->kind = Body::Json;
  body->json = std::move(data);
  return send("DELETE", std::move(path), {}, std::move(body));
}

QCoro::Task<QJsonObject> ApiClient::send(QByteArray verb, QString path, QueryParams query, std::shared_ptr<Body> body) {
  QPointer<ApiClient> self(this);
  // Reading fills the cached token, which the HTTP object puts on the request.
  if (auto tokens = _tokens) co_await tokens->read();
  if (!self) throw ApiException(ApiException::genericText());

  QNetworkRequest request(apiUrl(path, query));
  QNetworkAccessManager* http = _http;
  QNetworkReply* reply = nullptr;
  if (!body || body->kind == Body::None) {
    if (verb == "GET") reply = http->get(request);
    else if (verb == "DELETE") reply = http->deleteResource(request);
    else if (verb == "POST") reply = http->post(request, QByteArray());
    else reply = http->sendCustomRequest(request, verb);
  } else if (body->kind == Body::Json) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray bytes = QJsonDocument(body->json).toJson(QJsonDocument::Compact);
    if (verb == "POST") reply = http->post(request, bytes);
    else if (verb == "PUT") reply = http->put(request, bytes);
    else reply = http->sendCustomRequest(request, verb, bytes);
  } else {
    QString error;
    QHttpMultiPart* multi = body->form.build(nullptr, &error);
    if (!multi) throw std::runtime_error(error.toStdString());
    reply = http->post(request, multi);
    multi->setParent(reply);
  }

  std::unique_ptr<QNetworkReply, DeleteLater> owner(reply);
  QPointer<QNetworkReply> guard(reply);
  // Taken out as it arrives, a piece at a time: with a bounded read buffer
  // the HTTP back end holds back the rest, so no more than the cap (and one
  // piece) is ever in memory, whether or not the reply states its length.
  auto received = std::make_shared<QByteArray>();
  reply->setReadBufferSize(kReadPieceBytes);
  connect(reply, &QNetworkReply::readyRead, reply, [reply, received] { take(reply, *received); });
  co_await qCoro(reply).waitForFinished();
  if (!guard) {
    owner.release();
    throw ApiException(ApiException::genericText());
  }
  take(reply, *received);
  const QByteArray bytes = std::move(*received);
  if (reply->error() == QNetworkReply::NoError && isSuccess(statusOf(reply))) {
    if (bytes.size() <= kDecodeAsideBytes) co_return decodedObject(bytes);
    owner.reset();
    co_return co_await DecodedAside(bytes);
  }
  throw ApiException::fromClientError(failureOf(reply, bytes));
}

QCoro::Task<void> ApiClient::download(QUrl url, QString filePath) {
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    throw ApiException(ApiException::genericText());
  QPointer<ApiClient> self(this);
  if (auto tokens = _tokens) co_await tokens->read();
  if (!self) throw ApiException(ApiException::genericText());

  QDir().mkpath(QFileInfo(filePath).absolutePath());
  QSaveFile file(filePath);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the downloaded file");

  QNetworkRequest request(url);
  request.setAttribute(kStreamAttribute, true);
  QNetworkReply* reply = _http->get(request);
  std::unique_ptr<QNetworkReply, DeleteLater> owner(reply);
  QPointer<QNetworkReply> guard(reply);
  bool writeFailed = false;
  // Written as it arrives; an error reply's body stays in the reply for the mapping.
  auto drain = [&file, &writeFailed, reply] {
    if (writeFailed || !isSuccess(statusOf(reply))) return;
    const QByteArray chunk = reply->readAll();
    if (file.write(chunk) != chunk.size()) {
      writeFailed = true;
      reply->abort();
    }
  };
  const QMetaObject::Connection connection = connect(reply, &QNetworkReply::readyRead, reply, drain);
  co_await qCoro(reply).waitForFinished();
  if (!guard) {
    owner.release();
    file.cancelWriting();
    throw ApiException(ApiException::genericText());
  }
  disconnect(connection);
  if (reply->error() == QNetworkReply::NoError && isSuccess(statusOf(reply))) drain();
  if (writeFailed) {
    file.cancelWriting();
    throw std::runtime_error("cannot write the downloaded file");
  }
  if (reply->error() != QNetworkReply::NoError || !isSuccess(statusOf(reply))) {
    file.cancelWriting();
    throw ApiException::fromClientError(failureOf(reply, reply->isOpen() ? reply->readAll() : QByteArray()));
  }
  if (!file.commit()) throw std::runtime_error("cannot write the downloaded file");
}

}  // namespace zelvo
