#include "core/models/sticker.h"

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<Sticker> Sticker::fromJson(const QJsonObject& json) {
  json::FieldReader r(json);
  Sticker s;
  s.id = r.requiredInt("id");
  s.url = r.requiredString("url");
  s.mime = r.optionalString("mime");
  r.checkOptionalString("keyword");
  if (!r.ok()) return std::nullopt;
  return s;
}

std::optional<StickerPack> StickerPack::fromJson(const QJsonObject& json) {
  json::FieldReader r(json);
  StickerPack p;
  r.checkInt("id");
  r.checkOptionalString("slug");
  p.name = r.stringOr("name");
  p.stickers = r.recordList<Sticker>("stickers");
  if (!r.ok()) return std::nullopt;
  return p;
}

}  // namespace zelvo
