#include "core/network/image_network_factory.h"

#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QStandardPaths>

#include "core/config/env.h"
#include "core/network/origin.h"
#include "core/providers/provider_container.h"
#include "core/storage/token_storage.h"

namespace zelvo {

namespace {

constexpr qint64 kCacheBytes = 200LL * 1024 * 1024;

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
    return QNetworkAccessManager::createRequest(op, request, outgoingData);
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
  auto* factory = new ImageNetworkFactory(container.read(tokenStorageProvider).cache(), QUrl(Env::apiBaseUrl()),
                                          defaultCacheDirectory());
  engine->setNetworkAccessManagerFactory(factory);
  QObject::connect(engine, &QObject::destroyed, [factory] { delete factory; });
}

}  // namespace zelvo
