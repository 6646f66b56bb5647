#pragma once

#include <QQmlNetworkAccessManagerFactory>
#include <QString>
#include <QUrl>
#include <atomic>
#include <memory>

class QQmlEngine;

namespace zelvo {

class CachedToken;
class ProviderContainer;

// The HTTP objects through which QML loads images: a disk cache, and the
// bearer token only on requests to the service's own origin. The QML engine
// may call create() from its loader threads, so nothing here touches UI
// objects: the token is read from its thread-safe cache. No picture body
// longer than kMaxPictureBytes is taken, and a reply of an ended session
// stops.
class ImageNetworkFactory : public QQmlNetworkAccessManagerFactory {
 public:
  static constexpr qint64 kMaxPictureBytes = 64LL * 1024 * 1024;

  ImageNetworkFactory(std::shared_ptr<const CachedToken> token, QUrl serviceOrigin, QString cacheDirectory);

  QNetworkAccessManager* create(QObject* parent) override;

  // Installs a factory for the service of Env::apiBaseUrl() and the token of
  // the container's store; it lives as long as the engine.
  static void install(QQmlEngine* engine, ProviderContainer& container);

  static QString defaultCacheDirectory();

 private:
  std::shared_ptr<const CachedToken> _token;
  QUrl _origin;
  QString _cacheDirectory;
  std::shared_ptr<std::atomic<quint64>> _clearedFor;  // the token generation the disk cache belongs to
};

}  // namespace zelvo
