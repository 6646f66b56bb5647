#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <optional>

namespace zelvo {

// A file carried by a message: picture, voice message, video note, sticker
// or any other file.
struct Attachment {
  Q_GADGET
  Q_PROPERTY(qint64 id MEMBER id CONSTANT)
  Q_PROPERTY(QString kind MEMBER kind CONSTANT)
  Q_PROPERTY(QString url MEMBER url CONSTANT)
 public:
  qint64 id = 0;
  QString kind;  // "image", "voice", "video_note", "sticker" or another word
  QString url;
  std::optional<QString> thumbUrl;
  std::optional<QString> originalName;
  std::optional<QString> mime;
  std::optional<qint64> size;      // bytes
  std::optional<qint64> duration;  // seconds of a voice message or video note

  // Empty only when "id" is not an integer; other keys take their defaults.
  static std::optional<Attachment> fromJson(const QJsonObject& json);

  bool isImage() const { return kind == QLatin1String("image"); }
  bool isSticker() const { return kind == QLatin1String("sticker"); }
};

}  // namespace zelvo

Q_DECLARE_METATYPE(zelvo::Attachment)
