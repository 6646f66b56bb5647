#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

namespace zelvo {

struct Sticker {
  Q_GADGET
  Q_PROPERTY(qint64 id MEMBER id CONSTANT)
  Q_PROPERTY(QString url MEMBER url CONSTANT)
 public:
  qint64 id = 0;
  QString url;
  std::optional<QString> mime;  // "image/svg+xml" is a vector sticker

  static std::optional<Sticker> fromJson(const QJsonObject& json);
};

// A pack of the user's installed stickers. Its id and slug are checked but
// not kept: the pack screens read those from the raw reply.
struct StickerPack {
  Q_GADGET
  Q_PROPERTY(QString name MEMBER name CONSTANT)
 public:
  QString name;
  QList<Sticker> stickers;  // in grid order

  static std::optional<StickerPack> fromJson(const QJsonObject& json);
};

}  // namespace zelvo

Q_DECLARE_METATYPE(zelvo::Sticker)
Q_DECLARE_METATYPE(zelvo::StickerPack)
