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
#include <QQuickWindow>
#include <QSGImageNode>
#include <QThreadPool>
#include <cmath>
#include <utility>

#include "core/providers/app_container.h"
#include "core/storage/token_storage.h"
#include "core/util/image_cache_width.h"
#include "core/util/scaled_image.h"

namespace zelvo {

namespace {

// Drawn pictures (what the texture shows) by address and width, so that
// feed rows rebuilt while scrolling show theirs at once. The texture shares
// these pixels, so a picture on screen costs one buffer of its box.
struct DrawnPicture {
  QImage shown;
  QSize decoded;
};

QCache<QString, DrawnPicture>& drawnCache() {
  static QCache<QString, DrawnPicture> cache(24 * 1024 * 1024);
  return cache;
}

// Keyed by the session too: after a sign-out the next user never gets the
// last one's pictures from memory, whatever the addresses.
QString cacheKey(const QString& url, int width) {
  quint64 session = 0;
  if (ProviderContainer* container = appContainer())
    session = container->read(tokenStorageProvider).cache()->generation();
  return QString::number(session) + QLatin1Char('#') + QString::number(width) + QLatin1Char('#') + url;
}

}  // namespace

AttachmentPicture::AttachmentPicture(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

AttachmentPicture::~AttachmentPicture() { cancel(); }

QSize AttachmentPicture::scaledSize(QSize full, int width) { return scaledToWidth(full, width); }

QImage AttachmentPicture::decodeScaled(const QByteArray& bytes, int width) { return decodeScaledImage(bytes, width); }

qreal AttachmentPicture::aspectRatio() const {
  return _decoded.isEmpty() ? 0.0 : qreal(_decoded.height()) / _decoded.width();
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
  redraw();
}

void AttachmentPicture::setFillMode(FillMode mode) {
  if (mode == _fillMode) return;
  _fillMode = mode;
  emit fillModeChanged();
  redraw();
}

void AttachmentPicture::componentComplete() {
  QQuickItem::componentComplete();
  load();
}

void AttachmentPicture::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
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
  _shown = QImage();
  _decoded = QSize();
  _cacheKey.clear();
  if (_url.isEmpty()) {
    setStatus(Null);
    redraw();
    return;
  }
  QQmlEngine* engine = qmlEngine(this);
  if (!window() || !engine) {
    // Not in a scene yet: the device pixel ratio comes with the window.
    _pending = true;
    setStatus(Loading);
    redraw();
    return;
  }
  const int width = _decodeWidth > 0 ? imageCacheWidth(this, _decodeWidth) : 0;
  _cacheKey = cacheKey(_url, width);
  if (DrawnPicture* hit = drawnCache().object(_cacheKey)) {
    _shown = hit->shown;
    _decoded = hit->decoded;
    setStatus(Ready);
    redraw();
    return;
  }
  setStatus(Loading);
  redraw();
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
      redraw();
      return;
    }
    decode(reply->readAll(), width, generation);
  });
}

void AttachmentPicture::decode(const QByteArray& bytes, int width, int generation) {
  QPointer<AttachmentPicture> self(this);
  // A photo takes longer than a frame to decode: the pool does it, and only
  // the newest load's result applies.
  QThreadPool::globalInstance()->start([self, bytes, width, generation] {
    const QImage image = decodeScaled(bytes, width);
    QMetaObject::invokeMethod(
        qApp,
        [self, image, generation] {
          if (!self || generation != self->_generation) return;
          if (image.isNull()) {
            self->setStatus(Error);
          } else {
            self->_image = image;
            self->_decoded = image.size();
            self->setStatus(Ready);
          }
          self->redraw();
        },
        Qt::QueuedConnection);
  });
}

void AttachmentPicture::redraw() {
  _drawn = false;
  update();
}

void AttachmentPicture::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) redraw();
}

QSGNode* AttachmentPicture::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGImageNode*>(old);
  const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
  if ((_image.isNull() && _shown.isNull()) || pixels.isEmpty() || !window()) {
    delete node;
    return nullptr;
  }
  if (!node || !_drawn) {
    // Runs while the UI thread waits, so the item's state can be used here.
    if (!_image.isNull()) {
      QImage shown(pixels, QImage::Format_ARGB32_Premultiplied);
      shown.setDevicePixelRatio(ratio);
      shown.fill(Qt::transparent);
      QPainter painter(&shown);
      paint(&painter);
      painter.end();
      _shown = shown;
      // Drawn once: the decoded picture is not kept (a box of another size
      // later stretches this one rather than holding both).
      _image = QImage();
      if (!_cacheKey.isEmpty())
        drawnCache().insert(_cacheKey, new DrawnPicture{_shown, _decoded},
                            int(qMin<qsizetype>(_shown.sizeInBytes(), INT_MAX)));
    }
    // A new node owns the new texture; the old one goes with its own.
    delete node;
    node = window()->createImageNode();
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    node->setTexture(window()->createTextureFromImage(_shown));
    _drawn = true;
  }
  node->setRect(boundingRect());
  return node;
}

void AttachmentPicture::paint(QPainter* painter) const {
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
