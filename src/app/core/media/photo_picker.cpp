/*
 * Lets the user choose one image and turns it into a file name and bytes ready to upload. pick
 * awaits the dialog for a path, then runs the file read and prepare on a pool thread and awaits a
 * future for the outcome. prepare takes the size from the image reader, passes narrow pictures
 * through untouched, and scales and re-encodes wider ones. An empty result from prepare becomes a
 * PhotoPickError in pick, so an empty result from pick means no file was chosen.
 */
#include "core/media/photo_picker.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPromise>
#include <QThreadPool>
#include <qcoro/qcorofuture.h>

#include "core/providers/platform_providers.h"
#include "core/util/scaled_image.h"
#include "zelvo/platform/file_dialogs.h"

namespace zelvo {

const Provider<PhotoPicker> photoPickerProvider{
    "photoPickerProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<PhotoPicker>(c.readShared(fileDialogsProvider)); }};

namespace {

// Whether any pixel lets the background through (a format without alpha never does).
bool hasTransparentPixel(const QImage& image) {
  if (!image.hasAlphaChannel()) return false;
  // QRgb access needs 32-bit pixels; alpha sits in the same byte whether premultiplied or not, so
  // both formats are read directly.
  const QImage argb = image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_ARGB32
                          ? image
                          : image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      if (qAlpha(line[x]) != 255) return true;
    }
  }
  return false;
}

QString withExtension(const QString& name, const QString& extension) {
  const QFileInfo info(name);
  // Only the last suffix goes: "trip.1.webp" gives "trip.1", while ".png" has an empty base and
  // becomes "photo".
  QString base = info.completeBaseName();
  if (base.isEmpty()) base = QStringLiteral("photo");
  return base + u'.' + extension;
}

}  // namespace

PhotoPicker::PhotoPicker(std::shared_ptr<platform::FileDialogs> dialogs) : _dialogs(std::move(dialogs)) {}

QStringList PhotoPicker::imageExtensions() {
  return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
          QStringLiteral("webp"), QStringLiteral("bmp")};
}

std::optional<PickedPhoto> PhotoPicker::prepare(const QString& name, const QByteArray& bytes, int quality,
                                                int maxWidth) {
  QSize shown;
  {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    if (!reader.canRead()) return std::nullopt;
    shown = reader.size();
    // size() ignores the orientation tag, so 4000x3000 stored with a quarter turn is shown 3000
    // wide. The bit is set for 270 degrees as well as 90.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) shown.transpose();
    if (!shown.isValid()) return std::nullopt;
  }
  // Zero or a negative maxWidth turns scaling off. Only width counts: a tall picture exactly
  // maxWidth wide keeps its original bytes.
  if (maxWidth <= 0 || shown.width() <= maxWidth) return PickedPhoto{name, bytes};

  const QImage image = decodeScaledImageAsStored(bytes, maxWidth);
  if (image.isNull()) return std::nullopt;
  const bool transparent = hasTransparentPixel(image);
  const char* format = transparent ? "png" : "jpeg";
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (!transparent) writer.setQuality(quality);
  const bool written =
      transparent ? writer.write(image) : writer.write(image.convertToFormat(QImage::Format_RGB32));
  if (!written) return std::nullopt;
  return PickedPhoto{withExtension(name, transparent ? QStringLiteral("png") : QStringLiteral("jpg")), out};
}

QCoro::Task<std::optional<PickedPhoto>> PhotoPicker::pick(int quality, int maxWidth) {
  // The local copy keeps the dialogs alive while the coroutine is suspended, even if the picker
  // goes away.
  std::shared_ptr<platform::FileDialogs> dialogs = _dialogs;
  if (!dialogs) co_return std::nullopt;
  const std::optional<QString> path = co_await dialogs->pickFile(QStringLiteral("Выберите фото"), imageExtensions());
  if (!path || path->isEmpty()) co_return std::nullopt;

  // Reading and re-encoding a camera photo takes longer than a frame.
  auto promise = std::make_shared<QPromise<std::optional<PickedPhoto>>>();
  QFuture<std::optional<PickedPhoto>> future = promise->future();
  promise->start();
  const QString file = *path;
  // Captures values only, as the job may outlive the picker; the promise is shared because
  // QPromise cannot be copied.
  QThreadPool::globalInstance()->start([promise, file, quality, maxWidth] {
    std::optional<PickedPhoto> result;
    QFile f(file);
    if (f.open(QIODevice::ReadOnly)) result = prepare(QFileInfo(file).fileName(), f.readAll(), quality, maxWidth);
    // Added even when empty, so the awaiting coroutine has a result to take.
    promise->addResult(std::move(result));
    promise->finish();
  });
  std::optional<PickedPhoto> photo = co_await future;
  if (!photo) throw PhotoPickError("the chosen file is no readable picture");
  co_return photo;
}

}  // namespace zelvo
