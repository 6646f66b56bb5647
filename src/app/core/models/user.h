#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <optional>

namespace zelvo {

// A user as the service sends it, wherever a person appears. A read-only
// value; two records with the same id are still different values.
struct User {
  Q_GADGET
  Q_PROPERTY(qint64 id MEMBER id)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(bool isOnline MEMBER isOnline)
  Q_PROPERTY(QString initials READ initials)
 public:
  qint64 id = 0;
  QString name;
  std::optional<QString> username;  // without "@"
  std::optional<QString> bio;
  std::optional<QString> avatarUrl;
  bool isOnline = false;
  std::optional<QDateTime> lastActiveAt;
  // The service's level names ("everyone", "contacts", "nobody"); absent
  // where the service leaves them out or sends another value.
  std::optional<QString> privacyLastSeen;
  std::optional<QString> privacyPhoto;
  std::optional<QString> privacyBio;
  std::optional<QString> privacyMessages;
  std::optional<QString> privacyGroups;
  std::optional<QString> privacyDiscovery;

  // Empty only when "id" is not an integer: any other key of the wrong type
  // takes its default (no text, not online, an empty name), a text too long
  // is cut (json_fields.h).
  static std::optional<User> fromJson(const QJsonObject& json);

  // The first user-perceived character of the trimmed name, "?" when blank.
  QString initials() const;
};

}  // namespace zelvo

Q_DECLARE_METATYPE(zelvo::User)
