/*
 * Turns a conversation into the values one list tile draws. TileSource::of() first gathers the raw
 * fields, and build() then does the costlier work of shortening, initials and time labels.
 * drawsAlike() stops after the first step and compares two sources, which tells a caller whether a
 * tile can be kept. The from() overloads differ only in where the clock and the label cache come
 * from.
 */
#include "features/chats/presentation/list/conversation_tile_data.h"

#include "core/util/display_text.h"
#include "core/util/initials.h"
#include "core/util/time_format.h"

namespace zelvo {

void TileTimeLabels::setNow(const QDateTime& now) {
  const QDate today = now.toLocalTime().date();
  // Labels are worked out relative to the current day, so those of another day cannot be reused.
  // Within a day a remembered label stays, even though _now moves on.
  if (today != _today) _labels.clear();
  _today = today;
  _now = now;
}

// The key is the instant in milliseconds, so equal instants share one label whatever their time
// zone. setNow() must have run before, as a fresh label is measured against _now.
QString TileTimeLabels::forList(const QDateTime& time) {
  if (!time.isValid()) return {};
  const qint64 key = time.toMSecsSinceEpoch();
  auto it = _labels.constFind(key);
  if (it != _labels.constEnd()) return *it;
  const QString label = TimeFormat::forList(time, _now);
  // Bounded: a long run never keeps more than a few lists' worth.
  if (_labels.size() > 20000) _labels.clear();
  // The size check comes before this insert: with 20001 labels held, the next new instant empties
  // the cache and leaves just its own.
  _labels.insert(key, label);
  return label;
}

// 0 and below give an empty text, 99 gives "99" and 100 gives "99+".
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
  // "First Last" becomes "First: "; a name without a blank is used whole.
  return (blank < 0 ? name : name.left(blank)) + QStringLiteral(": ");
}

// The switch has no default, so a compiler can warn when a new Preview value is not named here.
// The names are plain strings for use outside C++; NoMessages is called "empty".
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

// What a tile is drawn from: every field of the conversation the tile reads,
// taken as they come (the last message already put in words). A tile is
// built from this alone, so a field it starts reading is compared too when
// a reload decides which tiles to keep.
struct TileSource {
  qint64 id = 0;
  QString name;
  std::optional<QString> avatarUrl;
  bool channel = false;
  bool group = false;
  bool online = false;
  bool activeCall = false;
  bool muted = false;
  std::optional<QString> draft;
  bool hasLastMessage = false;
  QString lastPreview;  // sender prefix and preview
  QDateTime lastAt;
  qint64 unreadCount = 0;
  bool pinned = false;

  static TileSource of(const Conversation& c, std::optional<qint64> myId) {
    TileSource s;
    s.id = c.id;
    s.name = c.name;
    s.avatarUrl = c.avatarUrl;
    s.channel = c.isChannel();
    s.group = c.isGroup();
    // Stays false in groups and channels, and in a private chat whose other member is not known.
    s.online = c.isPrivate() && c.otherMember && c.otherMember->isOnline;
    s.activeCall = c.hasActiveCall;
    s.muted = c.isMuted;
    s.draft = c.draft;
    if (c.lastMessage) {
      s.hasLastMessage = true;
      s.lastPreview = ConversationTileData::senderPrefix(c) + c.lastMessage->previewText(!c.isPrivate(), myId);
      s.lastAt = c.lastMessage->createdAt;
    }
    s.unreadCount = c.unreadCount;
    // Only whether it is pinned counts, so a changed pin time alone does not make two sources
    // differ.
    s.pinned = c.pinnedAt.has_value();
    return s;
  }

  bool operator==(const TileSource&) const = default;
};

// The costly part: what is shown is cut, the initials and the time label
// are worked out.
ConversationTileData build(const TileSource& s, TileTimeLabels& labels) {
  using Preview = ConversationTileData::Preview;
  ConversationTileData d;
  d.id = s.id;
  d.title = ServiceText::forDisplay(s.name);
  d.initials = initials::of(s.name, initials::Words::FirstAndLast);  // as Conversation::initials()
  d.avatarUrl = s.avatarUrl.value_or(QString());
  if (s.channel) d.typeIcon = QStringLiteral("broadcast");
  else if (s.group) d.typeIcon = QStringLiteral("users");
  d.online = s.online;
  d.activeCall = s.activeCall;
  d.muted = s.muted;

  // A draft of blanks only is empty after trimming and falls through to the last message.
  const QString draft = s.draft.value_or(QString()).trimmed();
  // The order is the priority: a running call hides a draft, and a draft hides the last message.
  if (s.activeCall) {
    d.preview = Preview::Call;
    d.previewText = QString::fromUtf8(ConversationTileData::kCallText);
  } else if (!draft.isEmpty()) {
    d.preview = Preview::Draft;
    d.previewText = ServiceText::forDisplay(draft);
  } else if (!s.hasLastMessage) {
    d.preview = Preview::NoMessages;
    d.previewText = QString::fromUtf8(ConversationTileData::kNoMessages);
  } else {
    d.preview = Preview::Message;
    d.previewText = ServiceText::forDisplay(s.lastPreview);
  }

  // Does not depend on the preview chosen above: a tile showing a call or a draft still carries
  // the last message's time.
  if (s.hasLastMessage) d.timeLabel = labels.forList(s.lastAt);
  d.unreadCount = s.unreadCount;
  d.showBadge = s.unreadCount >= 1;
  d.badgeText = ConversationTileData::badgeTextFor(s.unreadCount);
  // A pinned chat with 3 unread messages shows the badge "3" and no pin; once the count is 0 the
  // pin appears.
  d.showPin = !d.showBadge && s.pinned;
  return d;
}

}  // namespace

// Errs towards rebuilding: a draft that goes from none to a single blank counts as different
// although both tiles look the same. That costs one needless build, never a stale tile on the same
// day.
bool ConversationTileData::drawsAlike(const Conversation& a, const Conversation& b, std::optional<qint64> myId) {
  return TileSource::of(a, myId) == TileSource::of(b, myId);
}

ConversationTileData ConversationTileData::from(const Conversation& c, std::optional<qint64> myId) {
  return from(c, myId, TimeFormat::now());
}

ConversationTileData ConversationTileData::from(const Conversation& c, std::optional<qint64> myId,
                                                const QDateTime& now) {
  // This cache lives for one tile only. For a whole list, use the overload that takes shared
  // labels.
  TileTimeLabels labels;
  labels.setNow(now);
  return from(c, myId, labels);
}

ConversationTileData ConversationTileData::from(const Conversation& c, std::optional<qint64> myId,
                                                TileTimeLabels& labels) {
  return build(TileSource::of(c, myId), labels);
}

}  // namespace zelvo
