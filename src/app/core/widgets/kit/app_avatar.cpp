/*
 * Shows a round picture fetched from a URL, or initials on a gradient while there is none. load()
 * is the single way in: it tries the shared memory cache, then a local file or the network, and
 * decode() scales the bytes on a pool thread and hands the image back to the GUI thread. Each load
 * takes a new generation number, and a result carrying an older one is dropped. The caches and the
 * set of live avatars have no locks and are used on the GUI thread.
 */
#include "core/widgets/kit/app_avatar.h"

#include <QAbstractNetworkCache>
#include <QBuffer>
#include <QCache>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QLinearGradient>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSet>
#include <QThreadPool>
#include <cmath>

#include "core/util/image_cache_width.h"
#include "core/util/scaled_image.h"

namespace zelvo {

namespace {

constexpr quint32 kGradients[8][2] = {
    {0xFFFF885E, 0xFFFF516A}, {0xFFFFCD6A, 0xFFFFA85C}, {0xFF82B1FF, 0xFF665FFF}, {0xFFA0DE7E, 0xFF54CB68},
    {0xFF53EDD6, 0xFF28C9B7}, {0xFF72D5FD, 0xFF2A9EF1}, {0xFFE0A2F3, 0xFFD669ED}, {0xFFFD9CA8, 0xFFF2749A},
};

// Decoded pictures shared by every avatar of the same URL and size, so a
// list that rebuilds its rows does not flash the initials.
QCache<QString, QImage>& pictureCache() {
  // The limit is in bytes, 16 MiB, because each entry is inserted with its image size as the cost.
  static QCache<QString, QImage> cache(16 * 1024 * 1024);
  return cache;
}

// forgetUrl finds all widths of a URL by the part up to and including '#', so the two must keep
// the same form.
QString cacheKey(const QString& url, int width) { return url + QLatin1Char('#') + QString::number(width); }

// Every avatar alive, so a changed picture reaches all that show it.
QSet<AppAvatar*>& liveAvatars() {
  static QSet<AppAvatar*> live;
  return live;
}

// URLs whose next fetch must skip the disk cache.
QSet<QString>& staleUrls() {
  static QSet<QString> stale;
  return stale;
}

}  // namespace

AppAvatar::AppAvatar(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setImplicitSize(2 * _radius, 2 * _radius);
  liveAvatars().insert(this);
}

AppAvatar::~AppAvatar() {
  // Leaves the set first, so forgetUrl can no longer reach an avatar that is going away.
  liveAvatars().remove(this);
  cancel();
}

// Memory entries, the stale mark and the disk entry are dealt with before any avatar reloads;
// otherwise a reload could pick up the old picture again.
void AppAvatar::forgetUrl(const QString& url) {
  if (url.isEmpty()) return;
  QCache<QString, QImage>& cache = pictureCache();
  const QString prefix = url + QLatin1Char('#');
  for (const QString& key : cache.keys())
    if (key.startsWith(prefix)) cache.remove(key);
  staleUrls().insert(url);
  bool diskDropped = false;
  // A copy, because load() emits signals whose handlers may create or destroy avatars. The
  // contains() check below skips those that have died meanwhile.
  const QList<AppAvatar*> live = liveAvatars().values();
  for (AppAvatar* avatar : live) {
    QQmlEngine* engine = qmlEngine(avatar);
    if (!diskDropped && engine && engine->networkAccessManager() && engine->networkAccessManager()->cache()) {
      engine->networkAccessManager()->cache()->remove(QUrl(url));
      diskDropped = true;
    }
  }
  for (AppAvatar* avatar : live)
    if (liveAvatars().contains(avatar) && avatar->_url == url) avatar->load();
}

// In C++ the remainder of a negative number is negative: -3 % 8 is -3, and adding 8 brings it to
// 5. Ids from 0 up are unchanged by the second step.
int AppAvatar::gradientIndex(qint64 id) { return int(((id % 8) + 8) % 8); }

QColor AppAvatar::gradientTop(int index) { return QColor::fromRgba(kGradients[gradientIndex(index)][0]); }

QColor AppAvatar::gradientBottom(int index) { return QColor::fromRgba(kGradients[gradientIndex(index)][1]); }

void AppAvatar::setInitials(const QString& initials) {
  if (initials == _initials) return;
  _initials = initials;
  emit initialsChanged();
  update();
}

void AppAvatar::setAvatarId(qint64 id) {
  if (id == _avatarId) return;
  _avatarId = id;
  emit avatarIdChanged();
  update();
}

void AppAvatar::setAvatarUrl(const QString& url) {
  if (url == _url) return;
  _url = url;
  emit avatarUrlChanged();
  load();
}

void AppAvatar::setRadius(qreal radius) {
  if (qFuzzyCompare(radius, _radius)) return;
  _radius = radius;
  setImplicitSize(2 * radius, 2 * radius);
  emit radiusChanged();
  // The radius sets the decode width, and with it the cache key, so a picture has to be looked up
  // again.
  if (!_url.isEmpty()) load();
  else update();
}

void AppAvatar::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickPaintedItem::itemChange(change, value);
  // Takes up a load that was put off for want of a window.
  if (change == ItemSceneChange && value.window && _pending) load();
}

void AppAvatar::setStatus(Status status) {
  if (status == _status) return;
  _status = status;
  emit statusChanged();
}

int AppAvatar::decodeWidth() const {
  const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  // Asks for twice the diameter, as a wide picture is scaled to cover the circle. At radius 20, a
  // 2:1 picture 80 wide is 40 high, just the diameter.
  return imageCacheWidth(4 * _radius, dpr);
}

void AppAvatar::cancel() {
  if (_reply) {
    QNetworkReply* reply = _reply;
    // Cleared before abort(), which emits finished at once: the handler then sees a reply that is
    // not the current one and returns.
    _reply = nullptr;
    reply->abort();
    reply->deleteLater();
  }
}

void AppAvatar::load() {
  cancel();
  // Makes any decode still running out of date, which cancel() cannot stop.
  const int generation = ++_generation;
  _pending = false;
  _image = QImage();
  if (_url.isEmpty()) {
    setStatus(Null);
    update();
    return;
  }
  QQmlEngine* engine = qmlEngine(this);
  if (!window() || !engine) {
    // Not in a scene yet: the device pixel ratio and the engine come with it.
    _pending = true;
    setStatus(Loading);
    update();
    return;
  }
  if (QImage* hit = pictureCache().object(cacheKey(_url, decodeWidth()))) {
    _image = *hit;
    setStatus(Ready);
    update();
    return;
  }
  setStatus(Loading);
  update();

  const QUrl url(_url);
  // A URL without a scheme is taken as a plain file path, and qrc:/a.png is opened as :/a.png.
  if (url.isLocalFile() || url.scheme() == QLatin1String("qrc") || url.scheme().isEmpty()) {
    QString path = url.isLocalFile() ? url.toLocalFile() : _url;
    if (url.scheme() == QLatin1String("qrc")) path = QLatin1Char(':') + url.path();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      setStatus(Error);
      update();
      return;
    }
    decode(file.readAll(), generation);
    return;
  }
  QNetworkAccessManager* network = engine->networkAccessManager();
  if (!network) {
    setStatus(Error);
    return;
  }
  QNetworkRequest request(url);
  const bool stale = staleUrls().contains(_url);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                       stale ? QNetworkRequest::AlwaysNetwork : QNetworkRequest::PreferCache);
  _reply = network->get(request);
  connect(_reply, &QNetworkReply::finished, this, [this, reply = _reply.data(), generation] {
    reply->deleteLater();
    // Both checks are needed before touching the state: the reply may have been cancelled or
    // replaced by a later load.
    if (reply != _reply || generation != _generation) return;
    _reply = nullptr;
    // The mark goes only after a successful fetch, so a retry after a failure still skips the disk
    // cache.
    if (reply->error() == QNetworkReply::NoError) staleUrls().remove(_url);
    if (reply->error() != QNetworkReply::NoError) {
      setStatus(Error);
      update();
      return;
    }
    decode(reply->readAll(), generation);
  });
}

void AppAvatar::decode(const QByteArray& bytes, int generation) {
  // Width and key are fixed here, on the GUI thread, since the pool thread must not read the item.
  const int width = decodeWidth();
  const QString key = cacheKey(_url, width);
  QPointer<AppAvatar> self(this);
  // Decoding a photo takes longer than a frame; it runs on the pool and
  // only the newest request's result is applied.
  QThreadPool::globalInstance()->start([self, bytes, width, key, generation] {
    // The pool thread works on its own copies alone; self is looked into only after the hop back
    // to the application's thread.
    const QImage image = decodeScaledImage(bytes, width);
    QMetaObject::invokeMethod(
        qApp,
        [self, image, key, generation] {
          if (!self || generation != self->_generation) return;
          if (image.isNull()) {
            self->setStatus(Error);
          } else {
            // The cache owns this copy and may delete it at any insertion, or at once if it is
            // over the limit, so the avatar keeps its own image, which shares the pixels.
            pictureCache().insert(key, new QImage(image), int(image.sizeInBytes()));
            self->_image = image;
            self->setStatus(Ready);
          }
          self->update();
        },
        Qt::QueuedConnection);
  });
}

void AppAvatar::paint(QPainter* painter) {
  const qreal d = 2 * _radius;
  if (d <= 0) return;
  const QRectF circle((width() - d) / 2, (height() - d) / 2, d, d);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setPen(Qt::NoPen);

  if (_status == Ready && !_image.isNull()) {
    // Scaled to cover the circle, centred.
    const qreal scale = std::max(d / _image.width(), d / _image.height());
    const qreal w = _image.width() * scale, h = _image.height() * scale;
    QBrush brush(_image);
    QTransform t;
    // An 80 by 40 picture in a circle 40 across gets scale 1 and moves left by 20, showing its
    // middle.
    t.translate(circle.x() + (d - w) / 2, circle.y() + (d - h) / 2);
    t.scale(scale, scale);
    brush.setTransform(t);
    painter->setBrush(brush);
    painter->drawEllipse(circle);
    return;
  }

  // Reached while loading and after an error too, so the circle is never left blank.
  const int pair = gradientIndex(_avatarId);
  QLinearGradient gradient(circle.topLeft(), circle.bottomLeft());
  gradient.setColorAt(0, gradientTop(pair));
  gradient.setColorAt(1, gradientBottom(pair));
  painter->setBrush(gradient);
  painter->drawEllipse(circle);
  if (_initials.isEmpty()) return;
  QFont font = QGuiApplication::font();
  // A font's pixel size must be above zero, hence the floor of 1 for tiny avatars.
  font.setPixelSize(std::max(1, int(std::lround(initialsPixelSize(_radius)))));
  font.setWeight(QFont::DemiBold);
  painter->setFont(font);
  painter->setPen(Qt::white);
  painter->drawText(circle, Qt::AlignCenter, _initials);
}

}  // namespace zelvo
