/*
 * Reads a folder from its JSON record and hands its conversation ids to QML.
 */
#include "features/chats/data/chat_folder.h"

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<ChatFolder> ChatFolder::fromJson(const QJsonObject& json) {
  static const json::KeyTable keys{"id", "name", "conversation_ids"};
  json::FieldReader r(json, keys);
  ChatFolder f;
  f.id = r.requiredInt("id");
  if (!r.ok()) return std::nullopt;
  f.name = r.stringOr("name");
  f.conversationIds = r.intList("conversation_ids");
  return f;
}

QVariantList ChatFolder::conversationIdList() const {
  QVariantList out;
  out.reserve(conversationIds.size());
  // QML numbers are doubles, which hold integers exactly up to 2^53; a larger id could come out as
  // its neighbour.
  for (qint64 id : conversationIds) out.append(double(id));
  return out;
}

}  // namespace zelvo
