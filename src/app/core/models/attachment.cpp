#include "core/models/attachment.h"

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<Attachment> Attachment::fromJson(const QJsonObject& json) {
  static const json::KeyTable keys{
      "id", "kind", "url", "thumb_url", "original_name", "mime", "size", "duration"};
  json::FieldReader r(json, keys);
  Attachment a;
  a.id = r.requiredInt("id");
  if (!r.ok()) return std::nullopt;
  // Without a kind it is a plain file; without a url it shows its name only.
  a.kind = r.stringOr("kind");
  a.url = r.stringOr("url");
  a.thumbUrl = r.optionalString("thumb_url");
  a.originalName = r.optionalString("original_name");
  a.mime = r.optionalString("mime");
  a.size = r.optionalWhole("size");
  a.duration = r.optionalCount("duration");
  return a;
}

}  // namespace zelvo
