/*
 * Reads the reply to a handle lookup into a type word with optional user, conversation id and
 * name.
 */
#include "core/models/handle_resolution.h"

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<HandleResolution> HandleResolution::fromJson(const QJsonObject& json) {
  json::FieldReader r(json);
  HandleResolution h;
  // A missing, null or non-text type reads as "none".
  h.type = r.stringOr("type", QStringLiteral("none"));
  h.user = r.optionalRecord<User>("user");
  h.conversationId = r.optionalId("conversation_id");
  h.name = r.optionalString("name");
  h.isMember = r.boolOr("is_member", false);
  if (!r.ok()) return std::nullopt;
  return h;
}

}  // namespace zelvo
