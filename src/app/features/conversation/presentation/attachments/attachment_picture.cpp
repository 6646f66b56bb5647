#include "features/conversation/presentation/attachments/attachment_picture.h"

#include <QBuffer>
#include <QCache>
#include <QGuiApplication>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QThreadPool>
#include <cmath>

#include "app/app_context.h"
#include "core/storage/token_storage.h"
#include "core/util/image_cache_width.h"

namespace zelvo {

namespace {

// Decoded pictures by address and width, so that feed rows rebuilt while
// scrolling show theirs at once. Copies share the pixels.
QCache<QString, QImage>& decodedCache() {
  static QCache<QString, QImage> cache(24 * 1024 * 1024);
  return cache;
}

// Keyed by the session too: after a sign-out the next user never gets the
// last one's pictures from memory, whatever the addresses.
QString cacheKey(const QString& url, int width) {
  quint64 session = 0;
  if (AppContext* app = AppContext::instance())
    session = app->container().read(tokenStorageProvider).cache()->generation();
  return QString::number(session) + QLatin1Char('#') + QString::number(width) + QLatin1Char('#') + url;
}

}  // namespace

AttachmentPicture::AttachmentPicture(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

AttachmentPicture::~AttachmentPicture() { cancel(); }

QSize AttachmentPicture::scaledSize(QSize full, int width) {
  if (!full.isValid() || width <= 0 || full.width() <= width) return full;
  return {width, std::max(1, int(std::lround(double(full.height()) * width / full.width())))};
}

QImage AttachmentPicture::decodeScaled(const QByteArray& bytes, int width) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  // The decoder scales the stored picture and turns it afterwards: a photo
  // stored on its side (most portrait shots) is fitted by its shown width.
  const QSize stored = reader.size();
  const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
  QSize size = scaledSize(turned ? stored.transposed() : stored, width);
  if (turned) size.transpose();
  if (size.isValid() && size != stored) reader.setScaledSize(size);
  QImage image = reader.read();
  if (!image.isNull()) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return image;
}

qreal AttachmentPicture::aspectRatio() const {
  return _image.isNull() || _image.width() == 0 ? 0.0 : qreal(_image.height()) / _image.width();
}

void AttachmentPicture::setUrl(const QString& url) {
  if (url == _url) return;
  _url = url;
  emit urlChanged();
  if (isComponentComplete()) load();
}

void AttachmentPicture::setDecodeWidth(qreal width) {
  if (qFuzzyCompare(width + 1, _decodeWidth + 1)) return;
  _decodeWidth = width;
  emit decodeWidthChanged();
  if (isComponentComplete() && !_url.isEmpty()) load();
}

void AttachmentPicture::setRadius(qreal radius) {
  if (qFuzzyCompare(radius, _radius)) return;
  _radius = radius;
  emit radiusChanged();
  update();
}

void AttachmentPicture::setFillMode(FillMode mode) {
  if (mode == _fillMode) return;
  _fillMode = mode;
  emit fillModeChanged();
  update();
}

void AttachmentPicture::componentComplete() {
  QQuickPaintedItem::componentComplete();
  load();
}

void AttachmentPicture::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickPaintedItem::itemChange(change, value);
  if (change == ItemSceneChange && value.window && _pending) load();
}

void AttachmentPicture::setStatus(Status status) {
  if (status == _status) return;
  _status = status;
  emit statusChanged();
}

void AttachmentPicture::cancel() {
  if (_reply) {
    QNetworkReply* reply = _reply;
    _reply = nullptr;
    reply->abort();
    reply->deleteLater();
  }
}

void AttachmentPicture::load() {
  cancel();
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
    // Not in a scene yet: the device pixel ratio comes with the window.
    _pending = true;
    setStatus(Loading);
    update();
    return;
  }
  const int width = _decodeWidth > 0 ? imageCacheWidth(this, _decodeWidth) : 0;
  if (QImage* hit = decodedCache().object(cacheKey(_url, width))) {
    _image = *hit;
    setStatus(Ready);
    update();
    return;
  }
  setStatus(Loading);
  update();
  const QUrl url(_url);
  QNetworkAccessManager* network = engine->networkAccessManager();
  // Only the network: a message never names a local file to show.
  if (!network || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
    setStatus(Error);
    return;
  }
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
  _reply = network->get(request);
  connect(_reply, &QNetworkReply::finished, this, [this, reply = _reply.data(), generation, width] {
    reply->deleteLater();
    if (reply != _reply || generation != _generation) return;
    _reply = nullptr;
    if (reply->error() != QNetworkReply::NoError) {
      setStatus(Error);
      update();
      return;
    }
    decode(reply->readAll(), width, generation);
  });
}

void AttachmentPicture::decode(const QByteArray& bytes, int width, int generation) {
  const QString key = cacheKey(_url, width);
  QPointer<AttachmentPicture> self(this);
  // A photo takes longer than a frame to decode: the pool does it, and only
  // the newest load's result applies.
  QThreadPool::globalInstance()->start([self, bytes, width, key, generation] {
    const QImage image = decodeScaled(bytes, width);
    QMetaObject::invokeMethod(
        qApp,
        [self, image, key, generation] {
          if (!self || generation != self->_generation) return;
          if (image.isNull()) {
            self->setStatus(Error);
          } else {
            decodedCache().insert(key, new QImage(image), int(qMin<qsizetype>(image.sizeInBytes(), INT_MAX)));
            self->_image = image;
            self->setStatus(Ready);
          }
          self->update();
        },
        Qt::QueuedConnection);
  });
}

void AttachmentPicture::paint(QPainter* painter) {
  if (_image.isNull() || width() <= 0 || height() <= 0) return;
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(0, 0, width(), height());
  const QSizeF picture = _image.size();
  QRectF source(QPointF(0, 0), picture);
  QRectF target = box;
  const qreal boxRatio = box.width() / box.height();
  const qreal pictureRatio = picture.width() / picture.height();
  if (_fillMode == Cover) {
    // Crop the middle of the picture to the box's proportions.
    if (pictureRatio > boxRatio) {
      const qreal w = picture.height() * boxRatio;
      source = QRectF((picture.width() - w) / 2, 0, w, picture.height());
    } else {
      const qreal h = picture.width() / boxRatio;
      source = QRectF(0, (picture.height() - h) / 2, picture.width(), h);
    }
  } else {
    QSizeF fitted = picture.scaled(box.size(), Qt::KeepAspectRatio);
    target = QRectF(QPointF((box.width() - fitted.width()) / 2, (box.height() - fitted.height()) / 2), fitted);
  }
  if (_radius > 0) {
    QPainterPath clip;
    clip.addRoundedRect(target, _radius, _radius);
    painter->setClipPath(clip);
  }
  painter->drawImage(target, _image, source);
}

}  // namespace zelvo
