#include "core/network/image_network_factory.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QQmlEngine>
#include <QStandardPaths>
#include <cstring>

#include "core/network/api_client.h"
#include "core/network/origin.h"
#include "core/providers/provider_container.h"
#include "core/storage/token_storage.h"
#include "core/widgets/stickers/svg_safety.h"

namespace zelvo {

namespace {

constexpr qint64 kCacheBytes = 200LL * 1024 * 1024;

// Qt picks an image's decoder from its bytes, whatever the content type says,
// so any picture from outside may reach QtSvg. Markup (and gzip, which QtSvg
// takes as a compressed drawing) is let through only when the vector check
// passes; raster formats never start with either.
bool mayReachVectorDecoder(const QByteArray& body) {
  qsizetype i = 0;
  if (body.startsWith("\xEF\xBB\xBF")) i = 3;
  while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\r' || body[i] == '\n')) ++i;
  if (i < body.size() && body[i] == '<') return true;
  return body.size() >= 2 && uchar(body[0]) == 0x1f && uchar(body[1]) == 0x8b;
}

// A reply that holds the body back until it is whole and checked. It stands
// in for the real one towards the QML image loader. A body longer than the
// cap is refused at its stated length, else once that much has arrived; a
// reply whose session ended (the token changed) stops at its next bytes.
class CheckedImageReply : public QNetworkReply {
 public:
  // The inner reply stays the manager's child, beside this one: the
  // manager deletes all its replies, grandchildren too, when it goes, and
  // would delete one held as our child twice.
  CheckedImageReply(QNetworkReply* inner, std::shared_ptr<const CachedToken> token)
      : QNetworkReply(inner->parent()), _inner(inner), _token(std::move(token)),
        _generation(_token ? _token->generation() : 0) {
    setRequest(inner->request());
    setUrl(inner->url());
    setOperation(inner->operation());
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    connect(inner, &QNetworkReply::metaDataChanged, this, [this] {
      copyMetaData();
      if (_inner && _inner->header(QNetworkRequest::ContentLengthHeader).toLongLong() >
                        ImageNetworkFactory::kMaxPictureBytes)
        return refuse(QStringLiteral("The picture is too large."));
      emit metaDataChanged();
    });
    connect(inner, &QNetworkReply::redirected, this, &QNetworkReply::redirected);
    connect(inner, &QNetworkReply::downloadProgress, this, &QNetworkReply::downloadProgress);
    connect(inner, &QNetworkReply::readyRead, this, &CheckedImageReply::take);
    connect(inner, &QNetworkReply::finished, this, &CheckedImageReply::innerFinished);
    if (inner->isFinished()) QMetaObject::invokeMethod(this, &CheckedImageReply::innerFinished, Qt::QueuedConnection);
  }

  ~CheckedImageReply() override {
    if (_inner) {
      _inner->disconnect(this);
      _inner->abort();
      delete _inner.data();
    }
  }

  void abort() override {
    if (_inner) _inner->abort();
  }
  // The image loader closes a reply that nothing shows any more: the
  // download stops there, its connection too.
  void close() override {
    // Quietly: whoever closes it wants nothing more from it.
    if (_inner && !isFinished())
      refuse(QStringLiteral("Operation canceled"), QNetworkReply::OperationCanceledError, false);
    QNetworkReply::close();
  }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override {
    return (_delivered ? _body.size() - _read : 0) + QNetworkReply::bytesAvailable();
  }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 n = _delivered ? qMin(maxSize, qint64(_body.size()) - _read) : 0;
    if (n <= 0) return isFinished() ? -1 : 0;
    std::memcpy(data, _body.constData() + _read, size_t(n));
    _read += n;
    return n;
  }

 private:
  void copyMetaData() {
    if (!_inner) return;
    setUrl(_inner->url());
    for (const QNetworkReply::RawHeaderPair& header : _inner->rawHeaderPairs())
      setRawHeader(header.first, header.second);
    for (QNetworkRequest::Attribute a :
         {QNetworkRequest::HttpStatusCodeAttribute, QNetworkRequest::HttpReasonPhraseAttribute,
          QNetworkRequest::RedirectionTargetAttribute, QNetworkRequest::SourceIsFromCacheAttribute})
      setAttribute(a, _inner->attribute(a));
  }

  bool sessionEnded() const { return _token && _token->generation() != _generation; }

  // Taken as it arrives, so the body is never buffered twice nor past the cap.
  void take() {
    if (!_inner || isFinished()) return;
    if (sessionEnded()) return refuse(QStringLiteral("The session ended."), QNetworkReply::OperationCanceledError);
    _body += _inner->readAll();
    if (_body.size() > ImageNetworkFactory::kMaxPictureBytes) refuse(QStringLiteral("The picture is too large."));
  }

  // Ends the download here, with an error; the inner reply is let go.
  void refuse(const QString& why, QNetworkReply::NetworkError code = QNetworkReply::UnknownContentError,
              bool notify = true) {
    if (isFinished()) return;
    if (QNetworkReply* inner = _inner) {
      inner->disconnect(this);
      inner->abort();
    }
    _body = QByteArray();
    setError(code, why);
    setFinished(true);
    if (!notify) return;
    emit errorOccurred(code);
    emit finished();
  }

  void innerFinished() {
    if (!_inner || isFinished()) return;
    copyMetaData();
    if (_inner->error() != QNetworkReply::NoError) {
      _body = QByteArray();
      setError(_inner->error(), _inner->errorString());
      emit errorOccurred(error());
    } else {
      take();
      if (isFinished()) return;
      if (mayReachVectorDecoder(_body) && !isSafeSvg(_body)) {
        _body = QByteArray();
        setError(QNetworkReply::UnknownContentError, QStringLiteral("The picture is not a safe image."));
        emit errorOccurred(error());
      } else {
        _delivered = true;
        if (!_body.isEmpty()) emit readyRead();
      }
    }
    setFinished(true);
    emit finished();
  }

  QPointer<QNetworkReply> _inner;
  std::shared_ptr<const CachedToken> _token;
  quint64 _generation = 0;
  QByteArray _body;
  qint64 _read = 0;
  bool _delivered = false;  // checked and whole: readable
};

class ImageNetworkAccessManager : public QNetworkAccessManager {
 public:
  ImageNetworkAccessManager(std::shared_ptr<const CachedToken> token, QUrl origin, const QString& cacheDirectory,
                            std::shared_ptr<std::atomic<quint64>> clearedFor, QObject* parent)
      : QNetworkAccessManager(parent), _token(std::move(token)), _origin(std::move(origin)),
        _clearedFor(std::move(clearedFor)) {
    _cache = new QNetworkDiskCache(this);
    _cache->setCacheDirectory(cacheDirectory);
    _cache->setMaximumCacheSize(kCacheBytes);
    setCache(_cache);
  }

 protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& original, QIODevice* outgoingData) override {
    // The token changed in this run (sign-out, another user): what the last
    // session cached goes. The managers share one directory, so one clear
    // per change is enough.
    quint64 cleared = _clearedFor->load();
    const quint64 generation = _token->generation();
    if (generation != cleared && _clearedFor->compare_exchange_strong(cleared, generation)) _cache->clear();
    QNetworkRequest request(original);
    if (sameOrigin(request.url(), _origin)) {
      const std::optional<QString> token = _token->value();
      if (token && !token->isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
      }
    } else {
      request.setRawHeader("Authorization", QByteArray());
    }
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
    if (op != GetOperation) return reply;
    return new CheckedImageReply(reply, _token);
  }

 private:
  std::shared_ptr<const CachedToken> _token;
  QUrl _origin;
  std::shared_ptr<std::atomic<quint64>> _clearedFor;
  QNetworkDiskCache* _cache;
};

}  // namespace

ImageNetworkFactory::ImageNetworkFactory(std::shared_ptr<const CachedToken> token, QUrl serviceOrigin,
                                         QString cacheDirectory)
    : _token(token ? std::move(token) : std::make_shared<CachedToken>()),
      _origin(std::move(serviceOrigin)),
      _cacheDirectory(std::move(cacheDirectory)),
      _clearedFor(std::make_shared<std::atomic<quint64>>(_token->generation())) {}

QNetworkAccessManager* ImageNetworkFactory::create(QObject* parent) {
  return new ImageNetworkAccessManager(_token, _origin, _cacheDirectory, _clearedFor, parent);
}

QString ImageNetworkFactory::defaultCacheDirectory() {
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/images");
}

void ImageNetworkFactory::install(QQmlEngine* engine, ProviderContainer& container) {
  // The token goes only to the service the session talks to, wherever that
  // was configured.
  auto* factory = new ImageNetworkFactory(container.read(tokenStorageProvider).cache(),
                                          QUrl(container.read(apiClientProvider).baseUrl()), defaultCacheDirectory());
  engine->setNetworkAccessManagerFactory(factory);
  QObject::connect(engine, &QObject::destroyed, [factory] { delete factory; });
}

}  // namespace zelvo
