#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

#include "core/models/conversation.h"

namespace zelvo {

// The list's time labels for one "now", remembered per instant: a reload of
// a long list asks for the same few hundred times again, and each fresh
// label costs several local-time conversions.
class TileTimeLabels {
 public:
  // Drops what it remembers when now falls on another day than before.
  void setNow(const QDateTime& now);
  QString forList(const QDateTime& time);

 private:
  QDateTime _now;
  QDate _today;
  QHash<qint64, QString> _labels;
};

// Everything one conversation tile draws, decided here so that QML only lays
// it out. Compared field by field: a list reload updates only the rows whose
// drawing changes.
struct ConversationTileData {
  enum class Preview { Call, Draft, NoMessages, Message };

  qint64 id = 0;
  QString title;
  QString initials;
  QString avatarUrl;
  // "broadcast" for a channel, "users" for a group, else empty.
  QString typeIcon;
  // A private chat whose other member is online.
  bool online = false;
  bool activeCall = false;
  bool muted = false;

  Preview preview = Preview::NoMessages;
  // Call: the call line; draft: the trimmed draft (after the red prefix);
  // no messages: "Нет сообщений"; message: sender prefix and preview.
  QString previewText;

  // Empty without a last message.
  QString timeLabel;
  qint64 unreadCount = 0;
  // "1"…"99", "99+"; empty without unread messages.
  QString badgeText;
  bool showBadge = false;
  // Pinned and nothing unread: the pin mark takes the badge's place.
  bool showPin = false;

  static constexpr const char* kCallText = "Идёт групповой звонок";
  static constexpr const char* kDraftPrefix = "Черновик: ";
  static constexpr const char* kNoMessages = "Нет сообщений";

  static ConversationTileData from(const Conversation& conversation, std::optional<qint64> myId,
                                   const QDateTime& now);
  static ConversationTileData from(const Conversation& conversation, std::optional<qint64> myId);
  // The same, with the time labels of a list (set to the same now).
  static ConversationTileData from(const Conversation& conversation, std::optional<qint64> myId,
                                   TileTimeLabels& labels);

  // Whether two versions of a conversation draw the same tile for that user
  // (on the same day): compares what from() builds from, short of building,
  // so a list reload rebuilds the tiles of the conversations that changed
  // and no others.
  static bool drawsAlike(const Conversation& a, const Conversation& b, std::optional<qint64> myId);

  // The count up to 99, else "99+".
  static QString badgeTextFor(qint64 count);
  // The author's first name, a colon and a blank; empty in a private chat,
  // for a message without an author and for a system event.
  static QString senderPrefix(const Conversation& conversation);
  static QString previewName(Preview preview);

  bool operator==(const ConversationTileData&) const = default;
};

}  // namespace zelvo
