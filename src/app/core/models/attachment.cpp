#include "core/models/attachment.h"

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<Attachment> Attachment::fromJson(const QJsonObject& json) {
  static const json::KeyTable keys{
      "id", "kind", "url", "thumb_url", "original_name", "mime", "size", "duration"};
  json::FieldReader r(json, keys);
  Attachment a;
  a.id = r.requiredInt("id");
  a.kind = r.requiredString("kind");
  a.url = r.requiredString("url");
  a.thumbUrl = r.optionalString("thumb_url");
  a.originalName = r.optionalString("original_name");
  a.mime = r.optionalString("mime");
  a.size = r.optionalInt("size");
  a.duration = r.optionalInt("duration");
  if (!r.ok()) return std::nullopt;
  return a;
}

}  // namespace zelvo
