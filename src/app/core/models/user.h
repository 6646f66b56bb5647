#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <optional>

namespace zelvo {

// A user as the service sends it.
struct User {
  Q_GADGET
  Q_PROPERTY(qint64 id MEMBER id)
  Q_PROPERTY(QString name MEMBER name)
 public:
  qint64 id = 0;
  QString name;
  std::optional<QString> username;
  std::optional<QString> bio;
  std::optional<QString> avatarUrl;
  bool isOnline = false;
  std::optional<QDateTime> lastActiveAt;

  bool operator==(const User&) const = default;
};

}  // namespace zelvo

Q_DECLARE_METATYPE(zelvo::User)
