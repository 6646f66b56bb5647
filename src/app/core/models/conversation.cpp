/*
 * Turns the service's JSON for a conversation into a Conversation value, nested last message and
 * other member included, and derives the initials from its name.
 */
#include "core/models/conversation.h"

#include "core/models/json_fields.h"
#include "core/util/initials.h"

namespace zelvo {

std::optional<Conversation> Conversation::fromJson(const QJsonObject& json) {
  // Built once, on the first call. A name left out here is still found, as getSlow falls back to
  // searching the object.
  static const json::KeyTable keys{
      "id", "type", "name", "slug", "description", "is_public", "avatar_url", "unread_count",
      "is_muted", "pinned_at", "archived_at", "draft", "peer_last_read_message_id",
      "slow_mode_seconds", "auto_delete_seconds", "is_forum", "my_role", "last_message",
      "other_member", "has_active_call"};
  json::FieldReader r(json, keys);
  Conversation c;
  c.id = r.requiredInt("id");
  // requiredInt returns 0 on failure, so without this check an unreadable id would pass as 0.
  if (!r.ok()) return std::nullopt;
  // Everything but the id takes its default when it cannot be read: one
  // odd field must not cost the chat list the whole conversation.
  c.type = r.stringOr("type");
  c.name = r.stringOr("name");
  c.slug = r.optionalString("slug");
  // A longer text is cut at the limit, not rejected.
  c.description = r.optionalString("description", json::kMaxTextUnits);
  c.isPublic = r.boolOr("is_public", false);
  c.avatarUrl = r.optionalString("avatar_url");
  // Fractions are cut, so 2.9 gives 2; -1 or less takes the fallback.
  c.unreadCount = r.countOr("unread_count");
  c.isMuted = r.boolOr("is_muted", false);
  c.pinnedAt = r.lenientTime("pinned_at");
  c.archivedAt = r.lenientTime("archived_at");
  c.draft = r.optionalString("draft");
  // Ids start at 1 and must be whole: 0 or 2.5 gives none.
  c.peerLastReadMessageId = r.optionalId("peer_last_read_message_id");
  c.slowModeSeconds = r.optionalCount("slow_mode_seconds");
  c.autoDeleteSeconds = r.optionalCount("auto_delete_seconds");
  c.isForum = r.boolOr("is_forum", false);
  c.myRole = r.optionalString("my_role");
  c.lastMessage = r.optionalRecord<Message>("last_message");
  c.otherMember = r.optionalRecord<User>("other_member");
  c.hasActiveCall = r.boolOr("has_active_call", false);
  return c;
}

QString Conversation::initials() const { return initials::of(name, initials::Words::FirstAndLast); }

}  // namespace zelvo
