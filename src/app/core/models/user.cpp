#include "core/models/user.h"

#include "core/models/json_fields.h"
#include "core/util/initials.h"

namespace zelvo {

namespace {

// An optional field that cannot be read takes its default and the rest of
// the record stands: one odd privacy value in the user's own record must not
// lock them out.
std::optional<QString> textOrNone(const QJsonValue& v) {
  return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

}  // namespace

std::optional<User> User::fromJson(const QJsonObject& json) {
  static const json::KeyTable keys{"id", "name", "username", "bio", "avatar_url", "last_active_at",
                                   "is_online", "privacy_last_seen", "privacy_photo", "privacy_bio",
                                   "privacy_messages", "privacy_groups", "privacy_discovery"};
  json::FieldReader r(json, keys);
  User u;
  // Without its id a record names nobody: that alone fails it.
  u.id = r.requiredInt("id");
  if (!r.ok()) return std::nullopt;
  u.name = textOrNone(r.value("name")).value_or(QString());
  u.username = textOrNone(r.value("username"));
  u.bio = textOrNone(r.value("bio"));
  u.avatarUrl = textOrNone(r.value("avatar_url"));
  if (const std::optional<QString> seen = textOrNone(r.value("last_active_at")))
    u.lastActiveAt = json::parseIsoTime(*seen);
  const QJsonValue online = r.value("is_online");
  u.isOnline = online.isBool() && online.toBool();
  u.privacyLastSeen = textOrNone(r.value("privacy_last_seen"));
  u.privacyPhoto = textOrNone(r.value("privacy_photo"));
  u.privacyBio = textOrNone(r.value("privacy_bio"));
  u.privacyMessages = textOrNone(r.value("privacy_messages"));
  u.privacyGroups = textOrNone(r.value("privacy_groups"));
  u.privacyDiscovery = textOrNone(r.value("privacy_discovery"));
  return u;
}

QString User::initials() const { return initials::of(name, initials::Words::First, initials::Case::Kept); }

}  // namespace zelvo
