#include "core/models/user.h"

#include "core/models/json_fields.h"
#include "core/util/initials.h"

namespace zelvo {

std::optional<User> User::fromJson(const QJsonObject& json) {
  static const json::KeyTable keys{"id", "name", "username", "bio", "avatar_url", "last_active_at",
                                   "is_online", "privacy_last_seen", "privacy_photo", "privacy_bio",
                                   "privacy_messages", "privacy_groups", "privacy_discovery"};
  json::FieldReader r(json, keys);
  User u;
  u.id = r.requiredInt("id");
  u.name = r.requiredString("name");
  u.username = r.optionalString("username");
  u.bio = r.optionalString("bio");
  u.avatarUrl = r.optionalString("avatar_url");
  u.lastActiveAt = r.lenientTime("last_active_at");
  u.isOnline = r.boolOr("is_online", false);
  u.privacyLastSeen = r.optionalString("privacy_last_seen");
  u.privacyPhoto = r.optionalString("privacy_photo");
  u.privacyBio = r.optionalString("privacy_bio");
  u.privacyMessages = r.optionalString("privacy_messages");
  u.privacyGroups = r.optionalString("privacy_groups");
  u.privacyDiscovery = r.optionalString("privacy_discovery");
  if (!r.ok()) return std::nullopt;
  return u;
}

QString User::initials() const { return initials::of(name, initials::Words::First, initials::Case::Kept); }

}  // namespace zelvo
