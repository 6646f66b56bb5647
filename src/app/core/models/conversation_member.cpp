#include "core/models/conversation_member.h"

namespace zelvo {

std::optional<ConversationMember> ConversationMember::fromJson(const QJsonObject& json) {
  const std::optional<User> user = User::fromJson(json);
  if (!user) return std::nullopt;
  ConversationMember member;
  member.user = *user;
  const QJsonValue role = json.value(QLatin1String("role"));
  if (role.isString()) member.role = role.toString();
  else if (!role.isUndefined() && !role.isNull()) return std::nullopt;
  const QJsonValue title = json.value(QLatin1String("title"));
  if (title.isString()) member.title = title.toString();
  else if (!title.isUndefined() && !title.isNull()) return std::nullopt;
  return member;
}

std::optional<QList<ConversationMember>> ConversationMember::listFromJson(const QJsonArray& array) {
  QList<ConversationMember> out;
  out.reserve(array.size());
  for (const QJsonValue& v : array) {
    if (!v.isObject()) return std::nullopt;
    std::optional<ConversationMember> m = fromJson(v.toObject());
    if (!m) return std::nullopt;
    out.append(std::move(*m));
  }
  return out;
}

}  // namespace zelvo
