#pragma once

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"

namespace zelvo {

class ApiClient;

// The text of one vector sticker: a GET of its absolute URL through the REST
// client's HTTP object (token and 401 rule for the service's origin), read as
// plain text. Started once when created; success or failure is final.
class SvgStickerText : public QObject {
  Q_OBJECT
 public:
  enum class Status { Loading, Ready, Failed };
  // Larger texts are not stickers; the download stops there and fails.
  static constexpr qint64 kMaxBytes = 2 * 1024 * 1024;

  SvgStickerText(std::shared_ptr<ApiClient> api, QUrl url);

  Status status() const { return _status; }
  const QString& text() const { return _text; }

 signals:
  void settled();

 private:
  QCoro::Task<void> fetch();
  void settle(Status status, QString text = {});

  std::shared_ptr<ApiClient> _api;
  QUrl _url;
  Status _status = Status::Loading;
  QString _text;
};

// Keyed by URL, kept for the whole run: one download per URL, shared by every
// view of it, and a failure is not retried.
extern const ProviderFamily<SvgStickerText, QString> svgStickerProvider;

// What StickerImage.qml shows for a URL and MIME type.
class StickerImageController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString url READ url WRITE setUrl NOTIFY urlChanged)
  Q_PROPERTY(QString mime READ mime WRITE setMime NOTIFY mimeChanged)
  // Image.status of the raster view, fed back by the QML.
  Q_PROPERTY(int rasterStatus READ rasterStatus WRITE setRasterStatus NOTIFY rasterStatusChanged)
  Q_PROPERTY(View view READ view NOTIFY viewChanged)
  Q_PROPERTY(QString svgText READ svgText NOTIFY viewChanged)
  Q_PROPERTY(QUrl rasterSource READ rasterSource NOTIFY viewChanged)
 public:
  enum View {
    Nothing,         // a raster sticker while it loads draws nothing but its own view
    Spinner,         // the vector text is on its way
    Failure,         // "image-off"
    Raster,          // the network image view
    StillVector,     // the text as a still picture
    AnimatedVector,  // the text played by AnimatedSvg
  };
  Q_ENUM(View)

  static constexpr const char* kVectorMime = "image/svg+xml";
  // Image.Status values of Qt Quick.
  enum ImageStatus { ImageNull = 0, ImageReady = 1, ImageLoading = 2, ImageError = 3 };

  explicit StickerImageController(QObject* parent = nullptr);
  explicit StickerImageController(ProviderContainer* container, QObject* parent = nullptr);

  QString url() const { return _url; }
  void setUrl(const QString& url);
  QString mime() const { return _mime; }
  void setMime(const QString& mime);
  int rasterStatus() const { return _rasterStatus; }
  void setRasterStatus(int status);

  View view() const { return _view; }
  QString svgText() const { return _svg && _svg->status() == SvgStickerText::Status::Ready ? _svg->text() : QString(); }
  QUrl rasterSource() const { return _rasterSource; }

  static bool isVector(const QString& mime) { return mime == QLatin1String(kVectorMime); }
  // Only http(s) addresses are loaded: a record must not point us at local files.
  static bool isFetchable(const QUrl& url);

  void classBegin() override { _complete = false; }
  void componentComplete() override;

 signals:
  void urlChanged();
  void mimeChanged();
  void rasterStatusChanged();
  void viewChanged();

 private:
  void rebind();
  void refresh();

  ProviderContainer* _container;
  QString _url;
  QString _mime;
  int _rasterStatus = ImageNull;
  bool _complete = true;
  std::shared_ptr<SvgStickerText> _svg;
  QMetaObject::Connection _svgSettled;
  QUrl _rasterSource;
  View _view = Nothing;
  QString _shownText;
  QUrl _shownSource;
};

}  // namespace zelvo
