/*
 * Decides what a feed row shows and how the feed reacts to new messages and scrolling, as
 * functions that keep no state of their own. The row rules read one message, where needed its
 * neighbours in the newest-first list, and the FeedContext. follow() compares two states of the
 * feed, while isNearBottom() and onPositions() read the visible rows, where a low index means
 * close to the newest message.
 */
#include "features/conversation/presentation/feed/feed_rules.h"

#include <algorithm>

#include "core/util/russian_plural.h"

#include "core/util/time_format.h"

namespace zelvo::feed_rules {

bool isSystem(const Message& m) { return m.event.has_value(); }

bool isMine(const Message& m, std::optional<qint64> myId) { return myId && m.user && m.user->id == *myId; }

bool showAuthor(const Message& m, const FeedContext& ctx) { return !ctx.isPrivate && !isMine(m, ctx.myId); }

bool showsDaySeparator(const QList<Message>& messages, qsizetype i) {
  if (i < 0 || i >= messages.size()) return false;
  // A message whose time could not be read starts no day of its own, and
  // the next day is told by the next older message whose time was read.
  if (!messages.at(i).createdAt.isValid()) return false;
  // (A bounded look: a feed of unreadable times costs each row little.)
  qsizetype older = i + 1;
  // For i = 0 the search covers rows 1 to 63. If none of them has a readable time, the separator
  // is shown without looking further.
  const qsizetype end = std::min<qsizetype>(messages.size(), i + 64);
  while (older < end && !messages.at(older).createdAt.isValid()) ++older;
  if (older >= end) return true;
  return !TimeFormat::sameDay(messages.at(i).createdAt, messages.at(older).createdAt);
}

Leading leading(const QList<Message>& messages, qsizetype i, const FeedContext& ctx) {
  const Message& m = messages.at(i);
  if (!showAuthor(m, ctx)) return Leading::None;
  bool lastOfRun = true;
  if (i > 0) {
    const Message& newer = messages.at(i - 1);
    const bool sameAuthor = newer.user && m.user && newer.user->id == m.user->id;
    const bool noAuthors = !newer.user && !m.user;
    lastOfRun = isSystem(newer) || !(sameAuthor || noAuthors);
  }
  // A newer system message ends the run even if it has the same author. Messages without an author
  // form a run too, but keep an empty slot since there is no avatar to draw.
  return lastOfRun && m.user ? Leading::Avatar : Leading::Empty;
}

std::optional<bool> readMark(const Message& m, const FeedContext& ctx) {
  if (!ctx.isPrivate || !ctx.readMarks || !isMine(m, ctx.myId)) return std::nullopt;
  // One id covers everything older: with peerLastReadId 50, own messages 48 and 50 are read and 51
  // is not.
  return m.id <= ctx.peerLastReadId;
}

bool hasThreadButton(const Message& m) { return m.commentsCount.has_value(); }

QString commentsLabel(qint64 count) {
  if (count > 0) return countText(count) + QStringLiteral(" комментариев");
  return QStringLiteral("Комментировать");
}

QString moreLabel(qint64 total, qint64 shown) {
  return total > shown ? QStringLiteral("ещё ") + countText(total - shown) : QString();
}

QString iconFor(const QString& event) {
  if (event == QLatin1String("call_started") || event == QLatin1String("call_ended") ||
      event == QLatin1String("call_missed") || event == QLatin1String("call_declined"))
    return QStringLiteral("phone");
  if (event == QLatin1String("member_join") || event == QLatin1String("member_add")) return QStringLiteral("user-plus");
  if (event == QLatin1String("member_leave") || event == QLatin1String("member_remove"))
    return QStringLiteral("user-minus");
  if (event == QLatin1String("pinned")) return QStringLiteral("pin");
  if (event == QLatin1String("group_avatar") || event == QLatin1String("group_avatar_removed"))
    return QStringLiteral("image");
  return QStringLiteral("users");
}

FollowStep follow(const std::optional<QList<Message>>& prev, const std::optional<QList<Message>>& next,
                  bool nearBottom, std::optional<qint64> myId) {
  if (!prev || !next || next->isEmpty()) return {};
  // The same newest id means that an older page came or something further up changed, which must
  // neither scroll the feed nor count as new.
  if (!prev->isEmpty() && prev->first().id == next->first().id) return {};
  if (nearBottom) return {true, 0};
  const qint64 newest = prev->isEmpty() ? 0 : prev->first().id;
  int count = 0;
  for (const Message& m : *next) {
    // From newest 10 to a list of 13, 12 (own), 11, 10 the count is 2. Removing the newest message
    // also changes the first id, but then no id is above the old one and the count is 0.
    if (m.id > newest && !isSystem(m) && !(myId && m.user && m.user->id == *myId)) ++count;
  }
  return {false, count};
}

bool isNearBottom(const std::optional<VisibleRange>& visible) { return !visible || visible->lowest < 2; }

PositionsStep onPositions(const std::optional<VisibleRange>& visible, int messageCount, bool showScrollDown) {
  PositionsStep step;
  step.showScrollDown = showScrollDown;
  if (!visible) return step;
  // With 30 messages the next page is wanted once row 26 is visible, so loading starts before the
  // end is reached.
  step.loadMore = messageCount > 0 && visible->highest >= messageCount - 4;
  step.showScrollDown = visible->lowest > 2;
  step.changed = step.showScrollDown != showScrollDown;
  return step;
}

QString badgeText(int count) {
  if (count <= 0) return {};
  if (count > 99) return QStringLiteral("99+");
  return QString::number(count);
}

}  // namespace zelvo::feed_rules
