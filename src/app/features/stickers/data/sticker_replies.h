#pragma once

#include <QJsonObject>
#include <QList>

#include "core/models/sticker.h"

namespace zelvo::sticker_replies {

// GET "/stickers": the installed packs under "data", in order; entries that
// are not packs are skipped.
QList<StickerPack> installedPacks(const QJsonObject& reply);
// GET "/sticker-packs": the catalogue's entries under "data" as they came;
// entries that are not objects are skipped.
QList<QJsonObject> catalogue(const QJsonObject& reply);
// Both throw ReplyFormatError when "data" is not a list.

}  // namespace zelvo::sticker_replies
