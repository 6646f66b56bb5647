/*
 * Reads sticker lists from reply objects with two levels of strictness: a reply whose "data" is
 * not a list throws, while a single bad entry is dropped and the rest keep their order. An empty
 * list is a valid result.
 */
#include "features/stickers/data/sticker_replies.h"

#include <QJsonArray>

#include "core/network/reply_format_error.h"

namespace zelvo::sticker_replies {

namespace {

QJsonArray dataList(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QLatin1String("data"));
  if (!data.isArray()) throw ReplyFormatError();
  return data.toArray();
}

}  // namespace

QList<StickerPack> installedPacks(const QJsonObject& reply) {
  QList<StickerPack> packs;
  for (const QJsonValue& item : dataList(reply)) {
    if (!item.isObject()) continue;
    if (std::optional<StickerPack> pack = StickerPack::fromJson(item.toObject())) packs.append(std::move(*pack));
  }
  return packs;
}

QList<QJsonObject> catalogue(const QJsonObject& reply) {
  QList<QJsonObject> maps;
  for (const QJsonValue& item : dataList(reply))
    if (item.isObject()) maps.append(item.toObject());
  return maps;
}

}  // namespace zelvo::sticker_replies
