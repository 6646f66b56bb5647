#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/models/message.h"

namespace zelvo {

// What the feed's rows depend on besides the messages themselves.
struct FeedContext {
  std::optional<qint64> myId;
  // True while the conversation is not loaded.
  bool isPrivate = true;
  // Read marks: own messages of a private chat with another member. Saved
  // messages (private, nobody else) would read "sent, unread" for ever.
  bool readMarks = true;
  qint64 peerLastReadId = 0;
  std::optional<qint64> highlightId;

  bool operator==(const FeedContext&) const = default;
};

// The rules of the message list's rows. Messages are newest first: message
// i + 1 is the older neighbour of message i, drawn above it.
namespace feed_rules {

enum class Leading { None, Avatar, Empty };

bool isSystem(const Message& m);
bool isMine(const Message& m, std::optional<qint64> myId);
bool showAuthor(const Message& m, const FeedContext& ctx);
// A day separator stands above the oldest message and above the first of each day.
bool showsDaySeparator(const QList<Message>& messages, qsizetype i);
// The slot left of another person's bubble in a group: the avatar beside
// the newest message of a run, an empty box above it.
Leading leading(const QList<Message>& messages, qsizetype i, const FeedContext& ctx);
// None: no mark. Only own messages of a private chat with another member.
std::optional<bool> readMark(const Message& m, const FeedContext& ctx);
bool hasThreadButton(const Message& m);
// The comments button's label.
QString commentsLabel(qint64 count);

// A message's lists are drawn up to these counts, the rest summed up in one
// "ещё N" line: what a bubble costs follows what it shows, not what came.
inline constexpr int kShownReactions = 20;
inline constexpr int kShownAttachments = 10;
// "ещё 1 980"; empty when nothing is left out.
QString moreLabel(qint64 total, qint64 shown);

// The event's icon in a system chip.
QString iconFor(const QString& event);

// What the feed does when the controller's messages change.
struct FollowStep {
  bool scrollToLatest = false;
  int countNew = 0;  // to add to the new-message counter
  bool operator==(const FollowStep&) const = default;
};
// prev/next empty: the state has no data.
FollowStep follow(const std::optional<QList<Message>>& prev, const std::optional<QList<Message>>& next,
                  bool nearBottom, std::optional<qint64> myId);

// The visible rows, lowest and highest index; none when nothing is laid out.
struct VisibleRange {
  int lowest = 0;
  int highest = 0;
};
bool isNearBottom(const std::optional<VisibleRange>& visible);
struct PositionsStep {
  bool loadMore = false;
  bool showScrollDown = false;  // the button's new value
  bool changed = false;         // differs from the current one
};
PositionsStep onPositions(const std::optional<VisibleRange>& visible, int messageCount, bool showScrollDown);

// The scroll button's badge: "" for none, digits up to 99, else "99+".
QString badgeText(int count);

}  // namespace feed_rules
}  // namespace zelvo
