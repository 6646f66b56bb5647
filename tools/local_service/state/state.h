#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "local_service/state/conversation_store.h"

namespace local_service {

struct DemoUser {
  qint64 id = 0;
  QString name;
  QString username;
  QString email;
  QString password;
  QString bio;
  bool online = false;
  QDateTime lastActiveAt;
  QString avatarPath;  // "/media/files/…", empty: none
  // The "privacy_*" keys the user saved; only the user's own record shows them.
  QJsonObject privacy;
  // The linked number: ten national digits, empty: none.
  QString phone;
  bool phoneVerified = false;
  bool phoneAvailable = true;  // false: no phone linking offered to this user
  QString phoneCode;           // the pending verification page's code
  // Shared groups a card counts but does not list (closed to the viewer).
  int unlistedCommonGroups = 0;

  QJsonObject toJson() const;
  // The record the user gets of themselves: with the privacy keys.
  QJsonObject ownJson() const;
};

// The service's in-memory data. Seeded with demo data on construction.
class State {
 public:
  State();

  QList<DemoUser> users;
  QHash<QString, qint64> tokens;  // token → user id
  // Conversation id → its members' user ids; the conversation store keeps it
  // in step, channel authorisation reads it.
  QHash<qint64, QSet<qint64>> conversationMembers;
  // Members, and readers of a public group or channel.
  bool isMember(qint64 conversationId, qint64 userId) const;
  // Blocker's user id → the users they blocked.
  QHash<qint64, QSet<qint64>> blocks;

  // Conversations, messages, folders (declared after the users it reads).
  ConversationStore conversations{*this};

  DemoUser* user(qint64 id);
  // The signed-in user's own record: privacy keys and the avatar's full address.
  QJsonObject ownUserJson(const DemoUser& user) const;
  const DemoUser* user(qint64 id) const;
  DemoUser* userByEmail(const QString& email);
  QString issueToken(qint64 userId);
  void revokeToken(const QString& token);
  qint64 nextId() { return ++_lastId; }

  // The demo accounts that the run command prints.
  static constexpr const char* kDemoPassword = "demo12345";

 private:
  qint64 _lastId = 1000;
};

}  // namespace local_service
