#include "features/chats/presentation/list/conversation_tile_data.h"

#include "core/util/display_text.h"
#include "core/util/time_format.h"

namespace zelvo {

void TileTimeLabels::setNow(const QDateTime& now) {
  const QDate today = now.toLocalTime().date();
  if (today != _today) _labels.clear();
  _today = today;
  _now = now;
}

QString TileTimeLabels::forList(const QDateTime& time) {
  if (!time.isValid()) return {};
  const qint64 key = time.toMSecsSinceEpoch();
  auto it = _labels.constFind(key);
  if (it != _labels.constEnd()) return *it;
  const QString label = TimeFormat::forList(time, _now);
  // Bounded: a long run never keeps more than a few lists' worth.
  if (_labels.size() > 20000) _labels.clear();
  _labels.insert(key, label);
  return label;
}

QString ConversationTileData::badgeTextFor(qint64 count) {
  if (count <= 0) return {};
  return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QString ConversationTileData::senderPrefix(const Conversation& conversation) {
  if (conversation.isPrivate() || !conversation.lastMessage) return {};
  const Message& message = *conversation.lastMessage;
  if (!message.user || message.event) return {};
  const QString& name = message.user->name;
  const qsizetype blank = name.indexOf(QLatin1Char(' '));
  return (blank < 0 ? name : name.left(blank)) + QStringLiteral(": ");
}

QString ConversationTileData::previewName(Preview preview) {
  switch (preview) {
    case Preview::Call: return QStringLiteral("call");
    case Preview::Draft: return QStringLiteral("draft");
    case Preview::NoMessages: return QStringLiteral("empty");
    case Preview::Message: return QStringLiteral("message");
  }
  return {};
}

namespace {

bool sameAuthor(const std::optional<User>& a, const std::optional<User>& b) {
  if (bool(a) != bool(b)) return false;
  return !a || (a->id == b->id && a->name == b->name);
}

// What Message::previewText and the sender prefix read.
bool sameLastMessage(const Message& a, const Message& b) {
  if (a.createdAt != b.createdAt || a.event != b.event || a.eventPayload != b.eventPayload ||
      !sameAuthor(a.user, b.user) || a.body != b.body || bool(a.poll) != bool(b.poll) ||
      a.attachments.isEmpty() != b.attachments.isEmpty())
    return false;
  if (a.poll && a.poll->question != b.poll->question) return false;
  if (!a.attachments.isEmpty()) {
    const Attachment& x = a.attachments.front();
    const Attachment& y = b.attachments.front();
    if (x.kind != y.kind || x.mime != y.mime) return false;
  }
  return true;
}

}  // namespace

// Keep in step with from(): a field it reads and this skips would leave a tile stale.
bool ConversationTileData::drawsAlike(const Conversation& a, const Conversation& b) {
  if (a.id != b.id || a.type != b.type || a.name != b.name || a.avatarUrl != b.avatarUrl ||
      a.hasActiveCall != b.hasActiveCall || a.isMuted != b.isMuted || a.draft != b.draft ||
      a.unreadCount != b.unreadCount || a.pinnedAt.has_value() != b.pinnedAt.has_value() ||
      bool(a.otherMember) != bool(b.otherMember) || bool(a.lastMessage) != bool(b.lastMessage))
    return false;
  if (a.otherMember && a.otherMember->isOnline != b.otherMember->isOnline) return false;
  return !a.lastMessage || sameLastMessage(*a.lastMessage, *b.lastMessage);
}

ConversationTileData ConversationTileData::from(const Conversation& c, std::optional<qint64> myId) {
  return from(c, myId, TimeFormat::now());
}

ConversationTileData ConversationTileData::from(const Conversation& c, std::optional<qint64> myId,
                                                const QDateTime& now) {
  TileTimeLabels labels;
  labels.setNow(now);
  return from(c, myId, labels);
}

ConversationTileData ConversationTileData::from(const Conversation& c, std::optional<qint64> myId,
                                                TileTimeLabels& labels) {
  ConversationTileData d;
  d.id = c.id;
  d.title = ServiceText::forDisplay(c.name);
  d.initials = c.initials();
  d.avatarUrl = c.avatarUrl.value_or(QString());
  if (c.isChannel()) d.typeIcon = QStringLiteral("broadcast");
  else if (c.isGroup()) d.typeIcon = QStringLiteral("users");
  d.online = c.isPrivate() && c.otherMember && c.otherMember->isOnline;
  d.activeCall = c.hasActiveCall;
  d.muted = c.isMuted;

  const QString draft = c.draft.value_or(QString()).trimmed();
  if (c.hasActiveCall) {
    d.preview = Preview::Call;
    d.previewText = QString::fromUtf8(kCallText);
  } else if (!draft.isEmpty()) {
    d.preview = Preview::Draft;
    d.previewText = ServiceText::forDisplay(draft);
  } else if (!c.lastMessage) {
    d.preview = Preview::NoMessages;
    d.previewText = QString::fromUtf8(kNoMessages);
  } else {
    d.preview = Preview::Message;
    d.previewText = ServiceText::forDisplay(senderPrefix(c) + c.lastMessage->previewText(!c.isPrivate(), myId));
  }

  if (c.lastMessage) d.timeLabel = labels.forList(c.lastMessage->createdAt);
  d.unreadCount = c.unreadCount;
  d.showBadge = c.unreadCount >= 1;
  d.badgeText = badgeTextFor(c.unreadCount);
  d.showPin = !d.showBadge && c.pinnedAt.has_value();
  return d;
}

}  // namespace zelvo
