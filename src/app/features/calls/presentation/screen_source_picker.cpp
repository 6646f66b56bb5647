/*
 * Fetches the screens and windows that can be shared, turns them into rows for QML and paints
 * their thumbnails. load starts a coroutine under a new generation number, and its answer counts
 * only if the picker still lives and no later load has begun. rowsOf then builds the rows with
 * decoded pictures, and a single changed() publishes list and status together. SourceThumbnail
 * draws a decoded image without knowing the picker.
 */
#include "screen_source_picker.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include "core/providers/app_container.h"

namespace zelvo {

using platform::DesktopSource;
using platform::DesktopSourceKind;

namespace {
// Kept out of the coroutine: GCC 12 trips over literal keys inside one.
QVariantList rowsOf(const QList<DesktopSource>& found) {
  QVariantList rows;
  for (const DesktopSource& s : found) {
    if (s.id.isEmpty()) continue;
    QVariantMap row;
    row.insert(QStringLiteral("id"), s.id);
    row.insert(QStringLiteral("name"), ScreenSourcePicker::displayName(s));
    row.insert(QStringLiteral("kind"),
               s.kind == DesktopSourceKind::Screen ? QStringLiteral("screen") : QStringLiteral("window"));
    const QImage thumbnail = ScreenSourcePicker::decodeThumbnail(s.thumbnail);
    row.insert(QStringLiteral("thumbnail"), thumbnail);
    row.insert(QStringLiteral("hasThumbnail"), !thumbnail.isNull());
    rows << row;
  }
  return rows;
}
}  // namespace

ScreenSourcePicker::ScreenSourcePicker(QObject* parent) : QObject(parent) {}

// Running coroutines hold their own pointer to this flag and can read it after the picker is gone.
ScreenSourcePicker::~ScreenSourcePicker() { *_alive = false; }

QString ScreenSourcePicker::status() const {
  // Pending wins over the list, so a refresh reads as loading while the earlier rows are still
  // held.
  if (_pending) return QStringLiteral("loading");
  return _sources.isEmpty() ? QStringLiteral("empty") : QStringLiteral("grid");
}

void ScreenSourcePicker::load() {
  if (!_lister) {
    ProviderContainer* container = appContainer();
    if (container) _lister = container->readShared(desktopSourceListerProvider);
  }
  _pending = true;
  emit changed();
  _load(++_generation);
}

QCoro::Task<void> ScreenSourcePicker::_load(quint64 generation) {
  // Both are copied into the coroutine before its first wait, because the members may be gone when
  // it resumes.
  auto alive = _alive;
  auto lister = _lister;
  QList<DesktopSource> found;
  QList<DesktopSourceKind> kinds;
  kinds << DesktopSourceKind::Screen << DesktopSourceKind::Window;
  try {
    if (lister) found = co_await lister->list(kinds, kThumbnailSize);
  } catch (...) {
    // An unreadable list shows as an empty one; refresh can try again.
    found.clear();
  }
  // The order matters: with the picker gone, _generation must not be read.
  if (!*alive || generation != _generation) co_return;
  QVariantList sources = rowsOf(found);
  _sources = sources;
  _pending = false;
  emit changed();
}

QString ScreenSourcePicker::displayName(const DesktopSource& source) {
  const QString name = source.name.trimmed();
  // Blankness is judged on the trimmed text, but the name goes out with its own spaces, cut to 200
  // UTF-16 units.
  if (!name.isEmpty()) return source.name.left(200);
  return source.kind == DesktopSourceKind::Screen ? QStringLiteral("Экран") : QStringLiteral("Окно");
}

QImage ScreenSourcePicker::decodeThumbnail(const QByteArray& bytes) {
  if (bytes.isEmpty() || bytes.size() > 8 * 1024 * 1024) return {};
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Asks for the dimensions before any pixels are decoded, so an oversized picture is turned down
  // without its memory being allocated. A format that cannot tell its size is turned down too.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > 4096 || size.height() > 4096) return {};
  QImage image = reader.read();
  return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

SourceThumbnail::SourceThumbnail(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void SourceThumbnail::setImage(const QImage& image) {
  if (image == _image) return;
  _image = image;
  update();
  emit imageChanged();
}

void SourceThumbnail::setRadius(qreal radius) {
  if (radius == _radius) return;
  _radius = radius;
  update();
  emit radiusChanged();
}

void SourceThumbnail::paint(QPainter* painter) {
  if (_image.isNull() || width() <= 0 || height() <= 0) return;
  const QSizeF box = size();
  const QSizeF picture = QSizeF(_image.size()).scaled(box, Qt::KeepAspectRatio);
  // Centres the picture: 320 x 180 in a 200 x 200 box becomes 200 x 112.5 and starts 43.75 down.
  // The rounded clip below follows the box, not this rectangle.
  const QRectF target(QPointF((box.width() - picture.width()) / 2, (box.height() - picture.height()) / 2), picture);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(QPointF(0, 0), box), _radius, _radius);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setClipPath(clip);
  painter->drawImage(target, _image);
}

}  // namespace zelvo
