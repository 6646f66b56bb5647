/*
 * Reads sticker packs and their stickers from JSON; each needs an integral id, and a pack hands
 * its list entries to Sticker::fromJson.
 */
#include "core/models/sticker.h"

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<Sticker> Sticker::fromJson(const QJsonObject& json) {
  static const json::KeyTable keys{"id", "url", "mime"};
  json::FieldReader r(json, keys);
  Sticker s;
  s.id = r.requiredInt("id");
  s.url = r.stringOr("url");
  s.mime = r.optionalString("mime");
  if (!r.ok()) return std::nullopt;
  return s;
}

std::optional<StickerPack> StickerPack::fromJson(const QJsonObject& json) {
  static const json::KeyTable keys{"id", "name", "stickers"};
  json::FieldReader r(json, keys);
  StickerPack p;
  r.checkInt("id");
  p.name = r.stringOr("name");
  // A sticker that cannot be read is skipped, so a pack may end up with an empty list.
  p.stickers = r.recordList<Sticker>("stickers");
  if (!r.ok()) return std::nullopt;
  return p;
}

}  // namespace zelvo
