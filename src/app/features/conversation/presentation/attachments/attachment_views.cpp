/*
 * Turns one attachment into what its view needs: a string naming the view, the file row's name and
 * size, and a picture address. toVariant flattens an Attachment into a map of plain values; the
 * methods QML calls read such a map by key and hand the fields to the static functions that hold
 * the rules. Nothing is kept between calls, and a missing key falls back to an empty string or to
 * the unknown size.
 */
#include "features/conversation/presentation/attachments/attachment_views.h"

#include <limits>

#include "core/models/json_fields.h"
#include "core/util/display_text.h"

namespace zelvo {

namespace {

// A value of another type counts as absent: a number under "name" gives an empty string, where
// toString alone would give its digits.
QString text(const QVariantMap& map, const char* key) {
  const QVariant value = map.value(QLatin1String(key));
  return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// A size the helper does not accept becomes -1, for which humanSize returns no label.
qint64 sizeOf(const QVariantMap& map) {
  return json::asWholeNumber(map.value(QStringLiteral("size")), 0).value_or(-1);
}

}  // namespace

// Comparisons are case-sensitive. A kind not named here, the empty one included, is judged by its
// MIME type alone, so "application/pdf" ends as "file".
QString AttachmentViews::kindOf(const QString& kind, const QString& mime) {
  if (kind == QLatin1String("sticker")) return QStringLiteral("sticker");
  if (kind == QLatin1String("image")) return QStringLiteral("image");
  if (kind == QLatin1String("voice")) return QStringLiteral("voice");
  if (kind == QLatin1String("video_note")) return QStringLiteral("videoNote");
  if (mime.startsWith(QLatin1String("video/"))) return QStringLiteral("video");
  return QStringLiteral("file");
}

QString AttachmentViews::humanSize(qint64 bytes) {
  if (bytes < 0) return {};
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" Б");
  if (bytes < 1048576) return QString::number((bytes + 512) / 1024) + QStringLiteral(" КБ");
  // Tenths of a mebibyte, halves up, in integers so that no binary fraction
  // decides the last digit.
  const qint64 tenths = bytes <= std::numeric_limits<qint64>::max() / 10 - 524288
                            ? (bytes * 10 + 524288) / 1048576
                            : qint64(double(bytes) / 104857.6 + 0.5);
  // 1310720 bytes (1.25 MiB) give 13631488 / 1048576 = 13 tenths, printed as 1.3. The double
  // branch serves only sizes whose tenfold could overflow.
  return QString::number(tenths / 10) + QLatin1Char('.') + QString::number(tenths % 10) + QStringLiteral(" МБ");
}

QString AttachmentViews::fileLabel(const QString& name) {
  // Shown in its stored order: "….txt.exe" never reads "….exe.txt".
  const QString shown = ServiceText::forDisplay(name);
  // Tested after the clean-up, so a name that forDisplay empties gets the fallback too.
  return shown.isEmpty() ? QStringLiteral("Файл") : shown;
}

QVariantMap AttachmentViews::toVariant(const Attachment& a) {
  QVariantMap item;
  item.insert(QStringLiteral("id"), double(a.id));
  item.insert(QStringLiteral("kind"), a.kind);
  item.insert(QStringLiteral("url"), a.url);
  item.insert(QStringLiteral("thumbUrl"), a.thumbUrl.value_or(QString()));
  item.insert(QStringLiteral("name"), a.originalName.value_or(QString()));
  item.insert(QStringLiteral("mime"), a.mime.value_or(QString()));
  item.insert(QStringLiteral("size"), double(a.size && *a.size >= 0 ? *a.size : -1));
  item.insert(QStringLiteral("duration"), double(a.duration && *a.duration > 0 ? *a.duration : 0));
  return item;
}

QString AttachmentViews::viewOf(const QVariant& attachment) const {
  const QVariantMap map = attachment.toMap();
  return kindOf(text(map, "kind"), text(map, "mime"));
}

QString AttachmentViews::fileLabelOf(const QVariant& attachment) const {
  return fileLabel(text(attachment.toMap(), "name"));
}

QString AttachmentViews::sizeLabelOf(const QVariant& attachment) const {
  return humanSize(sizeOf(attachment.toMap()));
}

QString AttachmentViews::thumbnailOf(const QVariant& attachment) const {
  const QVariantMap map = attachment.toMap();
  const QString thumb = text(map, "thumbUrl");
  return thumb.isEmpty() ? text(map, "url") : thumb;
}

}  // namespace zelvo
