#include "features/conversation/application/feed_merge.h"

#include <QHash>
#include <algorithm>
#include <limits>

#include "core/models/json_fields.h"

namespace zelvo::feed {

namespace {

// The index of the id in the list, or -1; searched from the front, where a
// feed keeps its newest (and most often touched) messages.
qsizetype indexOf(const QList<Message>& list, qint64 id) {
  for (qsizetype i = 0; i < list.size(); ++i)
    if (list[i].id == id) return i;
  return -1;
}

struct IdBounds {
  qint64 min = 0;
  qint64 max = 0;
};
IdBounds boundsOf(const QList<Message>& list) {
  IdBounds b;
  if (list.isEmpty()) return b;
  b.min = b.max = list.first().id;
  for (const Message& m : list) {
    b.min = std::min(b.min, m.id);
    b.max = std::max(b.max, m.id);
  }
  return b;
}

// Each id once (its first copy), newest first; already so for a page from
// a sound service, which then costs one pass.
QList<Message> newestFirst(const QList<Message>& messages) {
  QList<Message> out;
  out.reserve(messages.size());
  QSet<qint64> seen;
  seen.reserve(messages.size());
  bool sorted = true;
  for (const Message& m : messages) {
    if (seen.contains(m.id)) continue;
    seen.insert(m.id);
    if (!out.isEmpty() && out.last().id < m.id) sorted = false;
    out.append(m);
  }
  if (!sorted)
    std::stable_sort(out.begin(), out.end(), [](const Message& a, const Message& b) { return a.id > b.id; });
  return out;
}

// The held list (newest first) with fresh (newest first, unique) as the
// truth for ids from lo to hi: held messages there that fresh lacks go
// unless kept, fresh messages there come in id order, their copy replacing
// a held one. Outside the span the list stays as it was. Only the run of
// the list that lies in the span is rebuilt (the newest end, for the newest
// page), unless the list is out of order.
void mergeSpan(QList<Message>& list, const QList<Message>& fresh, qint64 lo, qint64 hi, const QSet<qint64>& keep) {
  auto inSpan = [lo, hi](qint64 id) { return id >= lo && id <= hi; };
  const QList<Message>& held = list;  // read without detaching
  qsizetype from = 0;
  while (from < held.size() && held[from].id > hi) ++from;
  qsizetype to = from;
  while (to < held.size() && held[to].id >= lo) ++to;
  for (qsizetype i = 0; i < held.size() && (from > 0 || to < held.size()); ++i) {
    if ((i < from || i >= to) && inSpan(held[i].id)) {
      from = 0;
      to = list.size();
    }
  }
  QSet<qint64> listed;
  listed.reserve(fresh.size());
  for (const Message& m : fresh)
    if (inSpan(m.id)) listed.insert(m.id);
  QList<Message> out;
  out.reserve(to - from + listed.size());
  qsizetype j = 0;
  auto emitFreshAbove = [&](qint64 id) {  // fresh messages newer than id
    while (j < fresh.size() && fresh[j].id > id) {
      if (inSpan(fresh[j].id)) out.append(fresh[j]);
      ++j;
    }
  };
  for (qsizetype i = from; i < to; ++i) {
    Message& m = list[i];
    emitFreshAbove(m.id);
    if (!inSpan(m.id)) {
      out.append(std::move(m));
    } else if (listed.contains(m.id)) {
      // Its fresh copy: at the head of fresh when the list is in order,
      // else it was placed already.
      if (j < fresh.size() && fresh[j].id == m.id) {
        out.append(fresh[j]);
        ++j;
      }
    } else if (keep.contains(m.id)) {
      out.append(std::move(m));
    }
  }
  for (; j < fresh.size(); ++j)
    if (inSpan(fresh[j].id)) out.append(fresh[j]);
  if (from == 0) {
    // The newest end, in place: the rest of a long feed stays where it is,
    // and what is new goes into the room at the list's front.
    const qsizetype k = out.size();
    if (k <= to) {
      for (qsizetype i = 0; i < k; ++i) list[to - k + i] = std::move(out[i]);
      list.remove(0, to - k);
    } else {
      for (qsizetype i = 0; i < to; ++i) list[i] = std::move(out[k - to + i]);
      for (qsizetype i = k - to - 1; i >= 0; --i) list.prepend(std::move(out[i]));
    }
    return;
  }
  QList<Message> whole;
  whole.reserve(list.size() - (to - from) + out.size());
  for (qsizetype i = 0; i < from; ++i) whole.append(std::move(list[i]));
  for (Message& m : out) whole.append(std::move(m));
  for (qsizetype i = to; i < list.size(); ++i) whole.append(std::move(list[i]));
  list = std::move(whole);
}

}  // namespace

SyncResult mergeLatestInto(QList<Message>& list, const MessagePage& page, const QSet<qint64>& removed,
                           const QSet<qint64>& keep) {
  SyncResult result;
  QList<Message> fresh = newestFirst(page.messages);
  if (list.isEmpty()) {
    list = withoutRemoved(fresh, removed);
    result.whole = true;
    result.newer = int(list.size());
    result.hadNewer = !list.isEmpty();
    return result;
  }
  const IdBounds held = boundsOf(list);
  // A full page of only newer messages may leave more between it and the
  // list: putting it in front would hide that gap.
  const bool overlaps = !fresh.isEmpty() && fresh.last().id <= held.max;
  result.reached = overlaps || !page.hasMore || fresh.isEmpty();
  if (!result.reached || fresh.isEmpty()) return result;

  fresh = withoutRemoved(fresh, removed);
  if (fresh.isEmpty()) return result;
  const qint64 lo = std::max(fresh.last().id, held.min);
  // Held ids in the span; anything below it was held anyway.
  QSet<qint64> was;
  for (const Message& m : list)
    if (m.id >= lo) was.insert(m.id);
  mergeSpan(list, fresh, lo, std::numeric_limits<qint64>::max(), keep);
  if (list.isEmpty()) {
    // Nothing held stood: the page is the feed now.
    list = fresh;
    result.whole = true;
    result.newer = int(list.size());
  }
  // What now sits above the newest message that stayed is new at the bottom.
  while (result.newer < list.size() && list[result.newer].id >= lo && !was.contains(list[result.newer].id))
    ++result.newer;
  result.hadNewer = result.newer > 0;
  return result;
}

void replaceSpanInto(QList<Message>& list, const QList<Message>& page, const QSet<qint64>& removed,
                     const QSet<qint64>& keep) {
  if (list.isEmpty()) return;
  const QList<Message> fresh = withoutRemoved(newestFirst(page), removed);
  if (fresh.isEmpty()) return;
  const IdBounds held = boundsOf(list);
  const qint64 lo = std::max(fresh.last().id, held.min);
  const qint64 hi = std::min(fresh.first().id, held.max);
  if (lo > hi) return;
  mergeSpan(list, fresh, lo, hi, keep);
}

SyncResult mergeLatest(const QList<Message>& current, const MessagePage& page, const QSet<qint64>& removed,
                       const QSet<qint64>& keep) {
  QList<Message> list = current;
  SyncResult result = mergeLatestInto(list, page, removed, keep);
  result.messages = std::move(list);
  return result;
}

void makeRoomForOlder(QList<Message>& list, qsizetype more) {
  constexpr qsizetype kHistoryRoom = 16384;
  const qsizetype need = list.size() + more;
  // A first page is taken as it is: most feeds are never scrolled back.
  if (list.isEmpty() || need <= list.capacity()) return;
  list.reserve(std::max({need, 2 * list.capacity(), kHistoryRoom}));
}

void appendOlderInto(QList<Message>& list, const QList<Message>& older, const QSet<qint64>& removed) {
  const QList<Message> fresh = withoutRemoved(newestFirst(older), removed);
  const bool empty = list.isEmpty();
  const qint64 oldest = empty ? 0 : boundsOf(list).min;
  makeRoomForOlder(list, fresh.size());
  // Anything not older than the oldest held message is not what was asked.
  for (const Message& m : fresh)
    if (empty || m.id < oldest) list.append(m);
}

QList<Message> appendOlder(const QList<Message>& current, const QList<Message>& older, const QSet<qint64>& removed) {
  QList<Message> out = current;
  appendOlderInto(out, older, removed);
  return out;
}

void replaceCopiesInto(QList<Message>& list, const QList<Message>& fresh) {
  QSet<qint64> seen;
  for (const Message& m : fresh) {
    if (seen.contains(m.id)) continue;
    seen.insert(m.id);
    const qsizetype at = indexOf(list, m.id);
    if (at >= 0) list[at] = m;
  }
}

QList<Message> replaceCopies(const QList<Message>& current, const QList<Message>& fresh) {
  QList<Message> out = current;
  replaceCopiesInto(out, fresh);
  return out;
}

bool placeInto(QList<Message>& list, const Message& message) {
  const qsizetype held = indexOf(list, message.id);
  if (held >= 0) {
    list[held] = message;
    return false;
  }
  qsizetype at = 0;
  while (at < list.size() && list[at].id > message.id) ++at;
  list.insert(at, message);
  return true;
}

QList<Message> placeMessage(const QList<Message>& current, const Message& message) {
  QList<Message> out = current;
  placeInto(out, message);
  return out;
}

bool removeInto(QList<Message>& list, qint64 id) {
  return list.removeIf([id](const Message& m) { return m.id == id; }) > 0;
}

QList<Message> withoutRemoved(const QList<Message>& messages, const QSet<qint64>& removed) {
  QList<Message> out;
  out.reserve(messages.size());
  QSet<qint64> seen;
  seen.reserve(messages.size());
  for (const Message& m : messages) {
    if (removed.contains(m.id) || seen.contains(m.id)) continue;
    seen.insert(m.id);
    out.append(m);
  }
  return out;
}

MessagePage pageOf(MessagePage page, qint64 conversationId, qsizetype limit) {
  // A message whose own conversation id cannot be read came in this
  // conversation's page: it is taken as this conversation's.
  const auto unplaced = [](const Message& m) { return m.conversationId == 0; };
  if (std::any_of(page.messages.cbegin(), page.messages.cend(), unplaced)) {
    for (Message& m : page.messages) {
      if (!unplaced(m)) continue;
      m.conversationId = conversationId;
      m.fingerprint = 0;
    }
  }
  page.messages.removeIf([conversationId](const Message& m) { return m.conversationId != conversationId; });
  page.messages = newestFirst(page.messages);
  if (limit > 0 && page.messages.size() > limit) {
    // More than was asked for: the newest ones, and the rest is older history
    // to be asked for again.
    page.messages.resize(limit);
    page.hasMore = true;
    page.nextBefore = page.messages.last().id;
  }
  return page;
}

EventAction classify(const QString& event, const QJsonObject& data, std::optional<qint64> me) {
  using Kind = EventAction::Kind;
  if (event == QLatin1String("MessageSent")) return {Kind::Sync, std::nullopt};
  if (event == QLatin1String("MessageUpdated")) return {Kind::Updated, json::asInt(data.value(QLatin1String("id")))};
  if (event == QLatin1String("MessageDeleted")) {
    const std::optional<qint64> id = json::asInt(data.value(QLatin1String("id")));
    return id ? EventAction{Kind::Remove, id} : EventAction{};
  }
  if (event == QLatin1String("UserTyping")) {
    // A missing or non-integer id counts as someone else.
    const std::optional<qint64> userId = json::asInt(data.value(QLatin1String("userId")));
    if (userId && me && *userId == *me) return {};
    return {Kind::Typing, std::nullopt};
  }
  if (event == QLatin1String("read")) {
    const std::optional<qint64> userId = json::asInt(data.value(QLatin1String("user_id")));
    const std::optional<qint64> last = json::asInt(data.value(QLatin1String("last_read_message_id")));
    if (!userId || !last || (me && *userId == *me)) return {};
    return {Kind::Read, last};
  }
  return {};
}

}  // namespace zelvo::feed
