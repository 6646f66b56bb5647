#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

#include "core/models/user.h"

namespace zelvo {

// A member of a group or channel: the user's own record with a role and a
// title added.
struct ConversationMember {
  Q_GADGET
  Q_PROPERTY(zelvo::User user READ userValue)
  Q_PROPERTY(QString role READ roleValue)
  Q_PROPERTY(bool isAdmin READ isAdmin)
 public:
  User user;
  QString role = QStringLiteral("member");  // "owner", "admin" or "member"
  std::optional<QString> title;

  bool isAdmin() const { return role == QLatin1String("admin"); }
  User userValue() const { return user; }
  QString roleValue() const { return role; }

  // The user read from the map itself; none only when the user has no
  // readable id. A "role" or "title" that cannot be read takes its default.
  static std::optional<ConversationMember> fromJson(const QJsonObject& json);
  // The members that read; the others are skipped.
  static QList<ConversationMember> listFromJson(const QJsonArray& array);
};

}  // namespace zelvo

Q_DECLARE_METATYPE(zelvo::ConversationMember)
