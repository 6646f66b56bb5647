#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QSize>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QNetworkReply;
class QPainter;

namespace zelvo {

// A network picture of an attachment with rounded corners. It loads through
// the QML engine's network access (its disk cache, and the token only for
// the service's own origin) and decodes at its shown width in device pixels
// (imageCacheWidth of decodeWidth), never at the picture's full size.
// It is drawn once into a texture of its box; a painted item would keep two
// more buffers of that size per picture on the software renderer.
class AttachmentPicture : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
  // The shown width in logical pixels to decode at; 0: the picture's own width.
  Q_PROPERTY(qreal decodeWidth READ decodeWidth WRITE setDecodeWidth NOTIFY decodeWidthChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
  Q_PROPERTY(FillMode fillMode READ fillMode WRITE setFillMode NOTIFY fillModeChanged)
  Q_PROPERTY(Status status READ status NOTIFY statusChanged)
  Q_PROPERTY(QSize decodedSize READ decodedSize NOTIFY statusChanged)
  // Height over width of the decoded picture; 0 until it is ready.
  Q_PROPERTY(qreal aspectRatio READ aspectRatio NOTIFY statusChanged)
 public:
  enum Status { Null, Loading, Ready, Error };
  Q_ENUM(Status)
  enum FillMode { Cover, Contain };
  Q_ENUM(FillMode)

  explicit AttachmentPicture(QQuickItem* parent = nullptr);
  ~AttachmentPicture() override;

  QString url() const { return _url; }
  void setUrl(const QString& url);
  qreal decodeWidth() const { return _decodeWidth; }
  void setDecodeWidth(qreal width);
  qreal radius() const { return _radius; }
  void setRadius(qreal radius);
  FillMode fillMode() const { return _fillMode; }
  void setFillMode(FillMode mode);
  Status status() const { return _status; }
  QSize decodedSize() const { return _decoded; }
  qreal aspectRatio() const;

  // The size to decode a picture of size full at for width device pixels
  // (the full size when it is narrower, or when width is 0).
  static QSize scaledSize(QSize full, int width);
  // The encoded picture decoded at width device pixels (0: full size). The
  // decoder scales while it decodes (a JPEG skips most of its DCT work), so
  // a large photo never exists at full size in memory. Null when unreadable.
  static QImage decodeScaled(const QByteArray& bytes, int width);

 signals:
  void urlChanged();
  void decodeWidthChanged();
  void radiusChanged();
  void fillModeChanged();
  void statusChanged();

 protected:
  void itemChange(ItemChange change, const ItemChangeData& value) override;
  void componentComplete() override;
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

 private:
  void load();
  void cancel();
  void setStatus(Status status);
  void decode(const QByteArray& bytes, int width, int generation);
  void redraw();
  // Draws the decoded picture into its box: cropped or fitted, with rounded
  // corners.
  void paint(QPainter* painter) const;

  QString _url;
  qreal _decodeWidth = 0;
  qreal _radius = 0;
  FillMode _fillMode = Cover;
  Status _status = Null;
  QImage _image;    // decoded, until it is drawn
  QImage _shown;    // what the texture shows, shared with it and the cache
  QSize _decoded;   // the decoded picture's size
  QString _cacheKey;
  QPointer<QNetworkReply> _reply;
  int _generation = 0;
  bool _pending = false;
  bool _drawn = false;  // the texture shows the current picture and look
};

}  // namespace zelvo
