#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <optional>

#include "core/models/user.h"

namespace zelvo {

// What an @handle names, read from the top level of the reply.
struct HandleResolution {
  Q_GADGET
  Q_PROPERTY(QString type MEMBER type CONSTANT)
  Q_PROPERTY(bool isMember MEMBER isMember CONSTANT)
 public:
  QString type = QStringLiteral("none");  // "user", "conversation" or "none"
  std::optional<User> user;
  std::optional<qint64> conversationId;
  std::optional<QString> name;
  bool isMember = false;

  // Empty when a key has the wrong type or a present user does not parse.
  static std::optional<HandleResolution> fromJson(const QJsonObject& json);
};

}  // namespace zelvo

Q_DECLARE_METATYPE(zelvo::HandleResolution)
