#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <optional>

#include "core/models/message.h"
#include "core/models/user.h"

namespace zelvo {

// A conversation as the service sends it. A plain value: built by fromJson,
// or copied and changed field by field (the chat list zeroes unreadCount).
// The saved-messages conversation is a private one without otherMember.
struct Conversation {
  Q_GADGET
  Q_PROPERTY(qint64 id MEMBER id CONSTANT)
  Q_PROPERTY(QString type MEMBER type CONSTANT)
  Q_PROPERTY(QString name MEMBER name CONSTANT)
  Q_PROPERTY(bool isPublic MEMBER isPublic CONSTANT)
  Q_PROPERTY(qint64 unreadCount MEMBER unreadCount CONSTANT)
  Q_PROPERTY(bool isMuted MEMBER isMuted CONSTANT)
  Q_PROPERTY(bool isForum MEMBER isForum CONSTANT)
  Q_PROPERTY(bool hasActiveCall MEMBER hasActiveCall CONSTANT)
  Q_PROPERTY(QString initials READ initials)
 public:
  qint64 id = 0;
  QString type;  // "private", "group" or "channel"
  QString name;
  std::optional<QString> slug;
  std::optional<QString> description;
  bool isPublic = false;
  std::optional<QString> avatarUrl;
  qint64 unreadCount = 0;
  bool isMuted = false;
  std::optional<QDateTime> pinnedAt;
  std::optional<QDateTime> archivedAt;
  std::optional<QString> draft;
  std::optional<qint64> peerLastReadMessageId;
  std::optional<qint64> slowModeSeconds;
  std::optional<qint64> autoDeleteSeconds;
  bool isForum = false;
  std::optional<QString> myRole;  // "owner", "admin" or "member"
  std::optional<Message> lastMessage;
  std::optional<User> otherMember;
  bool hasActiveCall = false;

  // Empty only when "id" is not an integer. Any other key that cannot be
  // read takes its default (an unreadable last message or other member
  // gives none, a type that is not text gives an empty type).
  static std::optional<Conversation> fromJson(const QJsonObject& json);

  // Exact, case-sensitive.
  bool isGroup() const { return type == QLatin1String("group"); }
  bool isChannel() const { return type == QLatin1String("channel"); }
  bool isPrivate() const { return type == QLatin1String("private"); }

  // Upper-cased first characters of the first and the last word of the
  // trimmed name (one word: its first character), "?" when blank.
  QString initials() const;
};

}  // namespace zelvo

Q_DECLARE_METATYPE(zelvo::Conversation)
