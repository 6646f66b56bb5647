/*
 * Loads a sticker and works out what should be displayed for it: nothing, a spinner, a failure, a
 * raster image, or a still or animated vector. A change of URL or MIME type rebinds the
 * controller, either to a text object that downloads the SVG or to a plain source URL for a raster
 * image. The download's end and the reported raster status both lead to refresh, which derives the
 * view from the current state and signals only a real change.
 */
#include "core/widgets/stickers/sticker_image.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <qcoro/qcoronetworkreply.h>

#include "core/network/api_client.h"
#include "core/providers/app_container.h"
#include "core/widgets/stickers/animated_svg.h"

namespace zelvo {

const ProviderFamily<SvgStickerText, QString> svgStickerProvider{
    "svgStickerProvider", ProviderScope::App, [](ProviderContainer& c, const QString& url) {
      return std::make_shared<SvgStickerText>(c.readShared(apiClientProvider), QUrl(url));
    }};

SvgStickerText::SvgStickerText(std::shared_ptr<ApiClient> api, QUrl url) : _api(std::move(api)), _url(std::move(url)) {
  fetch();  // runs on by itself; the QPointer inside covers our end
}

void SvgStickerText::settle(Status status, QString text) {
  _status = status;
  _text = std::move(text);
  emit settled();
}

// The object can be destroyed while the download is awaited, so after the wait no member is
// touched until the guarded pointer has been checked. While the object lives, success, refusal and
// exceptions alike end in settle.
QCoro::Task<void> SvgStickerText::fetch() {
  QPointer<SvgStickerText> self(this);
  try {
    if (!_api || !StickerImageController::isFetchable(_url)) {
      settle(Status::Failed);
      co_return;
    }
    QPointer<QNetworkReply> reply = _api->http()->get(QNetworkRequest(_url));
    connect(reply, &QNetworkReply::downloadProgress, reply, [r = reply.data()](qint64 received, qint64 total) {
      // An announced size over the limit aborts before the data arrives; an unknown total is -1
      // and does not count. The abort ends the wait with an error, which settles as Failed.
      if (received > kMaxBytes || total > kMaxBytes) r->abort();
    });
    co_await qCoro(reply.data()).waitForFinished();
    if (!self) {
      if (reply) reply->deleteLater();
      co_return;
    }
    if (!reply) {
      settle(Status::Failed);
      co_return;
    }
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
      settle(Status::Failed);
      co_return;
    }
    // The reply may have arrived whole before any progress report.
    const QByteArray body = reply->read(kMaxBytes + 1);
    // One byte beyond the limit was requested, so a body of exactly kMaxBytes passes and a longer
    // one is noticed.
    if (body.size() > kMaxBytes) {
      settle(Status::Failed);
      co_return;
    }
    settle(Status::Ready, QString::fromUtf8(body));
  } catch (...) {
    if (self) settle(Status::Failed);
  }
}

StickerImageController::StickerImageController(QObject* parent)
    : StickerImageController(appContainer(), parent) {}

StickerImageController::StickerImageController(ProviderContainer* container, QObject* parent)
    : QObject(parent), _container(container) {}

bool StickerImageController::isFetchable(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void StickerImageController::setUrl(const QString& url) {
  if (url == _url) return;
  _url = url;
  emit urlChanged();
  rebind();
}

void StickerImageController::setMime(const QString& mime) {
  if (mime == _mime) return;
  _mime = mime;
  emit mimeChanged();
  rebind();
}

void StickerImageController::setRasterStatus(int status) {
  if (status == _rasterStatus) return;
  _rasterStatus = status;
  emit rasterStatusChanged();
  refresh();
}

void StickerImageController::componentComplete() {
  _complete = true;
  rebind();
}

void StickerImageController::rebind() {
  // Until the component is complete the setters only store, so no load starts with the URL known
  // but the MIME type still missing.
  if (!_complete) return;
  // Cut before the switch, so a late result for the previous URL cannot cause a refresh.
  disconnect(_svgSettled);
  _svg.reset();
  _rasterSource = QUrl();
  if (isVector(_mime)) {
    if (_container) {
      _svg = _container->readShared(svgStickerProvider, _url);
      _svgSettled = connect(_svg.get(), &SvgStickerText::settled, this, &StickerImageController::refresh);
    }
  } else {
    const QUrl url(_url);
    if (isFetchable(url)) _rasterSource = url;
  }
  // The text may have settled before the connection was made, for instance when its URL was
  // refused in the constructor, so its status is read now.
  refresh();
}

void StickerImageController::refresh() {
  View view = Nothing;
  if (isVector(_mime)) {
    const auto status = _svg ? _svg->status() : SvgStickerText::Status::Failed;
    if (status == SvgStickerText::Status::Loading) view = Spinner;
    else if (status == SvgStickerText::Status::Failed) view = Failure;
    else view = AnimatedSvg::isAnimated(_svg->text()) ? AnimatedVector : StillVector;
  } else if (_rasterSource.isEmpty() || _rasterStatus == ImageError) {
    // Without a URL there is nothing to show; a URL that was given but refused counts as a
    // failure.
    view = _url.isEmpty() && _rasterSource.isEmpty() ? Nothing : Failure;
  } else {
    view = Raster;
  }
  const QString text = svgText();
  // The view alone is not enough: another URL can give the same kind of view with different
  // content.
  if (view == _view && text == _shownText && _rasterSource == _shownSource) return;
  _view = view;
  _shownText = text;
  _shownSource = _rasterSource;
  emit viewChanged();
}

}  // namespace zelvo
