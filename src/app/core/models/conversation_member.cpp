/*
 * Builds a member by reading one flat object twice, first as a User, then for role and title.
 */
#include "core/models/conversation_member.h"

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<ConversationMember> ConversationMember::fromJson(const QJsonObject& json) {
  std::optional<User> user = User::fromJson(json);
  if (!user) return std::nullopt;
  static const json::KeyTable keys{"role", "title"};
  json::FieldReader r(json, keys);
  ConversationMember member;
  member.user = std::move(*user);
  // Passing the field's own value keeps "member" when the role is missing or not text.
  member.role = r.stringOr("role", member.role);
  member.title = r.optionalString("title");
  return member;
}

QList<ConversationMember> ConversationMember::listFromJson(const QJsonArray& array) {
  return json::recordsFromJson<ConversationMember>(array);
}

}  // namespace zelvo
