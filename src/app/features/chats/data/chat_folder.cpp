#include "features/chats/data/chat_folder.h"

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<ChatFolder> ChatFolder::fromJson(const QJsonObject& json) {
  json::FieldReader r(json);
  ChatFolder f;
  f.id = r.requiredInt("id");
  f.name = r.stringOr("name");
  f.conversationIds = r.intList("conversation_ids");
  r.checkOptionalInt("position");
  if (!r.ok()) return std::nullopt;
  return f;
}

QVariantList ChatFolder::conversationIdList() const {
  QVariantList out;
  out.reserve(conversationIds.size());
  for (qint64 id : conversationIds) out.append(double(id));
  return out;
}

}  // namespace zelvo
