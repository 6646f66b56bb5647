#include "core/models/user.h"

#include "core/models/json_fields.h"
#include "core/util/initials.h"

namespace zelvo {

namespace {

// The service's privacy levels; anything else reads as none, which every
// screen shows and sends back as the default ("everyone").
std::optional<QString> privacyLevel(std::optional<QString> v) {
  if (v && (*v == QLatin1String("everyone") || *v == QLatin1String("contacts") ||
            *v == QLatin1String("nobody")))
    return v;
  return std::nullopt;
}

}  // namespace

std::optional<User> User::fromJson(const QJsonObject& json) {
  static const json::KeyTable keys{"id", "name", "username", "bio", "avatar_url", "last_active_at",
                                   "is_online", "privacy_last_seen", "privacy_photo", "privacy_bio",
                                   "privacy_messages", "privacy_groups", "privacy_discovery"};
  json::FieldReader r(json, keys);
  User u;
  // Without its id a record names nobody: that alone fails it. An optional
  // field that cannot be read takes its default and the rest stands: one
  // odd privacy value in the own record must not lock the user out.
  u.id = r.requiredInt("id");
  if (!r.ok()) return std::nullopt;
  u.name = r.stringOr("name");
  u.username = r.optionalString("username");
  u.bio = r.optionalString("bio", json::kMaxTextUnits);
  u.avatarUrl = r.optionalString("avatar_url");
  u.lastActiveAt = r.lenientTime("last_active_at");
  u.isOnline = r.boolOr("is_online", false);
  u.privacyLastSeen = privacyLevel(r.optionalString("privacy_last_seen"));
  u.privacyPhoto = privacyLevel(r.optionalString("privacy_photo"));
  u.privacyBio = privacyLevel(r.optionalString("privacy_bio"));
  u.privacyMessages = privacyLevel(r.optionalString("privacy_messages"));
  u.privacyGroups = privacyLevel(r.optionalString("privacy_groups"));
  u.privacyDiscovery = privacyLevel(r.optionalString("privacy_discovery"));
  return u;
}

QString User::initials() const { return initials::of(name, initials::Words::First, initials::Case::Kept); }

}  // namespace zelvo
