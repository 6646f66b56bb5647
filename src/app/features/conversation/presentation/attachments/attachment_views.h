#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include "core/models/attachment.h"

namespace zelvo {

// Which view draws an attachment, and the texts of the file row, as the QML
// singleton "AttachmentViews". QML passes the attachment map that the feed
// model builds (see toVariant) or any object with the same keys.
class AttachmentViews : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;

  // "sticker", "image", "voice", "videoNote", "video" or "file", checked in
  // that order: a sticker stays a sticker whatever its MIME type, and a
  // "video/..." MIME type makes a video tile of any other kind.
  static QString kindOf(const QString& kind, const QString& mime);
  // "512 Б", "2 КБ", "1.3 МБ" (halves up, a point as separator); empty for a
  // negative size, which stands for an unknown one.
  static QString humanSize(qint64 bytes);
  // The file row's name: "Файл" when the attachment has none.
  static QString fileLabel(const QString& name);

  // What the views read: id, kind, url, thumbUrl, name, mime, size (-1:
  // unknown) and duration (seconds, 0: unknown).
  static QVariantMap toVariant(const Attachment& attachment);

  Q_INVOKABLE QString viewOf(const QVariant& attachment) const;
  Q_INVOKABLE QString fileLabelOf(const QVariant& attachment) const;
  Q_INVOKABLE QString sizeLabelOf(const QVariant& attachment) const;
  // The thumbnail's address: the thumbnail, else the full picture.
  Q_INVOKABLE QString thumbnailOf(const QVariant& attachment) const;
};

}  // namespace zelvo
