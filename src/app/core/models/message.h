#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

#include "core/models/attachment.h"
#include "core/models/poll.h"
#include "core/models/shared_optional.h"
#include "core/models/user.h"

namespace zelvo {

// The preview card of a link in a message body.
struct LinkPreview {
  Q_GADGET
  Q_PROPERTY(QString url MEMBER url CONSTANT)
  Q_PROPERTY(QString title MEMBER title CONSTANT)
 public:
  QString url;
  QString title;
  std::optional<QString> description;
  std::optional<QString> image;  // loaded without authorisation

  // Takes the value under "link_preview": none unless it is an object with
  // a text "url" and "title"; an odd "description" or "image" gives none.
  static std::optional<LinkPreview> fromJson(const QJsonValue& json);
};

// One emoji under a message.
struct ReactionSummary {
  Q_GADGET
  Q_PROPERTY(QString emoji MEMBER emoji CONSTANT)
  Q_PROPERTY(qint64 count MEMBER count CONSTANT)
  Q_PROPERTY(bool reacted MEMBER reacted CONSTANT)
 public:
  QString emoji;
  qint64 count = 0;  // within json::kMaxCount
  bool reacted = false;  // the signed-in user chose it

  // None without a text "emoji"; a count that cannot be read is 0.
  static std::optional<ReactionSummary> fromJson(const QJsonObject& json);
};

// One message of a conversation. System events (calls, membership, pins)
// are messages too, with an event name and payload instead of a body.
struct Message {
  Q_GADGET
  Q_PROPERTY(qint64 id MEMBER id CONSTANT)
  Q_PROPERTY(qint64 conversationId MEMBER conversationId CONSTANT)
  Q_PROPERTY(QDateTime createdAt MEMBER createdAt CONSTANT)
  Q_PROPERTY(bool isForwarded MEMBER isForwarded CONSTANT)
 public:
  qint64 id = 0;
  qint64 conversationId = 0;  // 0 when the record's cannot be read
  std::optional<User> user;  // system messages may have no author
  std::optional<QString> body;
  std::optional<QString> quote;
  QDateTime createdAt;  // invalid when the record's cannot be read
  std::optional<QDateTime> editedAt;
  std::optional<QString> event;
  std::optional<QJsonObject> eventPayload;
  bool isForwarded = false;
  SharedOptional<Poll> poll;
  std::optional<QDateTime> pinnedAt;
  SharedOptional<LinkPreview> linkPreview;
  SharedOptional<User> contact;  // the shared user of a contact card
  std::optional<qint64> commentsCount;
  QList<Attachment> attachments;
  QList<ReactionSummary> reactions;
  // A digest of the record as the service sent it, so a list can tell an
  // unchanged copy without comparing every field; 0 for a message built in
  // code. Code that changes a parsed message sets it to 0.
  size_t fingerprint = 0;

  // Empty only when "id" is not an integer; any other key that cannot be
  // read takes its default, a list skips the entries it cannot read.
  static std::optional<Message> fromJson(const QJsonObject& json);

  bool isCallEvent() const;
  // A call event other than "call_started": ended, missed or declined.
  bool callIsOver() const;
  bool isMissedCallFor(std::optional<qint64> myId, bool isGroup) const;
  // The pinned message of a "pinned" event.
  std::optional<qint64> pinnedTargetId() const;
  // One sticker and no body: drawn without a bubble.
  bool isSticker() const;

  // The one-line summary of the chat list, reply bar, pinned banner and
  // search results. Without arguments: the private-chat wording, no "you".
  QString previewText(bool isGroup = false, std::optional<qint64> myId = std::nullopt) const;
  // The sentence of a system event.
  QString systemText(bool isGroup = false, std::optional<qint64> myId = std::nullopt) const;
};

}  // namespace zelvo

// Every member is an implicitly shared Qt value or an optional of one, so a
// list may move its messages bitwise: a long feed regrows without touching
// each message.
Q_DECLARE_TYPEINFO(zelvo::Message, Q_RELOCATABLE_TYPE);

Q_DECLARE_METATYPE(zelvo::LinkPreview)
Q_DECLARE_METATYPE(zelvo::ReactionSummary)
Q_DECLARE_METATYPE(zelvo::Message)
