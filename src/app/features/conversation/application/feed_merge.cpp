#include "features/conversation/application/feed_merge.h"

#include <QHash>
#include <algorithm>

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

}  // namespace

SyncResult mergeLatestInto(QList<Message>& list, const MessagePage& page, const QSet<qint64>& removed) {
  SyncResult result;
  const qint64 newest = list.isEmpty() ? 0 : list.first().id;
  bool overlaps = false;
  for (const Message& m : page.messages)
    if (m.id <= newest) overlaps = true;
  // A full page of only newer messages may leave more between it and the
  // list: putting it in front would hide that gap.
  result.reached = list.isEmpty() || overlaps || !page.hasMore || page.messages.isEmpty();

  // Shown copies first, by id (the first copy of a repeated page id wins).
  QSet<qint64> seen;
  const IdBounds bounds = boundsOf(list);
  for (const Message& m : page.messages) {
    if (seen.contains(m.id)) continue;
    seen.insert(m.id);
    if (list.isEmpty() || m.id < bounds.min || m.id > bounds.max) continue;
    const qsizetype at = indexOf(list, m.id);
    if (at >= 0) list[at] = m;
  }
  if (!result.reached) return result;

  QList<Message> newer;
  QSet<qint64> placed;
  for (const Message& m : page.messages) {
    if (m.id <= newest || removed.contains(m.id) || placed.contains(m.id)) continue;
    if (!list.isEmpty() && m.id <= bounds.max && indexOf(list, m.id) >= 0) continue;  // an out-of-order list
    placed.insert(m.id);
    newer.append(m);
  }
  result.newer = int(newer.size());
  result.hadNewer = !newer.isEmpty();
  // Prepending uses the list's free room at its front: the held messages are
  // moved at most once, never copied.
  for (qsizetype i = newer.size() - 1; i >= 0; --i) list.prepend(std::move(newer[i]));
  return result;
}

SyncResult mergeLatest(const QList<Message>& current, const MessagePage& page, const QSet<qint64>& removed) {
  QList<Message> list = current;
  SyncResult result = mergeLatestInto(list, page, removed);
  result.messages = std::move(list);
  return result;
}

void appendOlderInto(QList<Message>& list, const QList<Message>& older, const QSet<qint64>& removed) {
  const IdBounds bounds = boundsOf(list);
  QSet<qint64> added;
  list.reserve(list.size() + older.size());
  const qsizetype held = list.size();
  for (const Message& m : older) {
    if (removed.contains(m.id) || added.contains(m.id)) continue;
    if (held && m.id >= bounds.min && m.id <= bounds.max) {
      bool found = false;
      for (qsizetype i = 0; i < held && !found; ++i) found = list[i].id == m.id;
      if (found) continue;
    }
    added.insert(m.id);
    list.append(m);
  }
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
