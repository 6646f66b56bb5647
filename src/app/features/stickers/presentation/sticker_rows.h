#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantList>

#include "core/models/sticker.h"

namespace zelvo::sticker_rows {

// One entry of the public catalogue as StickerPacksScreen shows it; a
// missing or mistyped field reads as empty, 0 or false.
QString slug(const QJsonObject& pack);
QString name(const QJsonObject& pack);
QString coverUrl(const QJsonObject& pack);
QString coverMime(const QJsonObject& pack);
bool installed(const QJsonObject& pack);
// "<stickers_count> стикеров".
QString countText(const QJsonObject& pack);
// "Удалить" for an installed pack, else "Добавить".
QString actionText(const QJsonObject& pack);

// The stickers of an installed pack as the picker's cells: maps {id, url, mime}.
QVariantList cellMaps(const StickerPack& pack);

}  // namespace zelvo::sticker_rows
