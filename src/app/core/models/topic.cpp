/*
 * Reads a forum topic from JSON and maps its colour number onto a palette.
 */
#include "core/models/topic.h"

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<Topic> Topic::fromJson(const QJsonObject& json) {
  static const json::KeyTable keys{
      "id", "name", "emoji", "color", "is_general", "is_closed", "unread_count", "last_posted_at",
      "last_author", "last_preview"};
  json::FieldReader r(json, keys);
  Topic t;
  t.id = r.requiredInt("id");
  if (!r.ok()) return std::nullopt;
  t.name = r.stringOr("name");
  t.emoji = r.optionalString("emoji");
  // Kept as sent, negatives included, because paletteIndex folds it on use; a fraction such as 2.5
  // gives 0.
  t.color = r.intOr("color", 0);
  t.isGeneral = r.boolOr("is_general", false);
  t.isClosed = r.boolOr("is_closed", false);
  t.unreadCount = r.countOr("unread_count");
  t.lastPostedAt = r.lenientTime("last_posted_at");
  t.lastAuthor = r.optionalString("last_author");
  t.lastPreview = r.optionalString("last_preview");
  return t;
}

int Topic::paletteIndex(int paletteSize) const {
  // Avoids a division by zero; the 0 returned is no valid entry of an empty palette.
  if (paletteSize <= 0) return 0;
  // C++ % keeps the dividend's sign; fold negatives back into range.
  const qint64 m = color % paletteSize;
  // With 8 entries, 10 gives 2, and -3 leaves -3, which becomes 5.
  return int(m < 0 ? m + paletteSize : m);
}

}  // namespace zelvo
