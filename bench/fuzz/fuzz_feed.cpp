// libFuzzer target: arbitrary bytes as a message page reply (parsed, taken
// as the feed takes a page, then merged every way into a fixed feed) and as
// realtime event data (classified for every event name, then applied). Any
// crash, sanitizer report or escaping exception is a bug, and so is a feed
// out of newest-first order, an id twice, a removed id coming back, a
// message of another conversation, a held message the newest page no longer
// lists surviving in the span it covers, or one it lists missing there.
// Built by scripts/fuzz.sh.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "features/conversation/application/feed_merge.h"
#include "features/conversation/data/message_page.h"

using namespace zelvo;

namespace {

constexpr qint64 kConversation = 1;  // the seeds' conversation
constexpr qsizetype kLimit = 30;

// Newest first, with a hole (ids 20 to 11) as a jumped feed may have.
QList<Message> fixedFeed() {
  QList<Message> out;
  for (qint64 id : {50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40, 10, 9, 8, 7, 3, 2, 1}) {
    Message m;
    m.id = id;
    m.conversationId = kConversation;
    m.body = QStringLiteral("m");
    out.append(m);
  }
  return out;
}

void check(const QList<Message>& list, const QSet<qint64>& removed, const QSet<qint64>& before) {
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (i > 0 && list[i - 1].id <= list[i].id) std::abort();  // out of order, or an id twice
    if (removed.contains(list[i].id) && !before.contains(list[i].id)) std::abort();  // a removed id came back
  }
}

void checkOwn(const QList<Message>& list) {
  for (const Message& m : list)
    if (m.conversationId != kConversation) std::abort();  // another conversation's message
}

QSet<qint64> idsOf(const QList<Message>& list) {
  QSet<qint64> s;
  for (const Message& m : list) s.insert(m.id);
  return s;
}

// The newest page merged into base: the invariants of the result.
void checkLatest(const QList<Message>& base, const MessagePage& page, const QSet<qint64>& removed,
                 const QSet<qint64>& keep, bool own) {
  const QSet<qint64> before = idsOf(base);
  QList<Message> list = base;
  const feed::SyncResult r = feed::mergeLatestInto(list, page, removed, keep);
  check(list, removed, before);
  if (own) checkOwn(list);
  if (feed::mergeLatest(base, page, removed, keep).messages.size() != list.size()) std::abort();
  if (!r.reached && list.size() != base.size()) std::abort();  // a gap never gains messages in front
  // The bottom follows: whatever sits above the newest message kept is new.
  qsizetype lead = 0;
  while (lead < list.size() && !before.contains(list[lead].id)) ++lead;
  if (r.newer != lead || r.hadNewer != (lead > 0)) std::abort();
  if (!r.reached || base.isEmpty() || r.whole) return;
  // From the page's oldest message (not below the held list) up, the list is
  // what the page lists, and what was kept.
  QSet<qint64> listed;
  qint64 oldest = std::numeric_limits<qint64>::max();
  for (const Message& m : page.messages) {
    if (removed.contains(m.id)) continue;
    listed.insert(m.id);
    oldest = std::min(oldest, m.id);
  }
  if (listed.isEmpty()) return;
  const qint64 lo = std::max(oldest, base.last().id);
  const QSet<qint64> now = idsOf(list);
  for (const Message& m : base)
    if (m.id >= lo && !listed.contains(m.id) && !keep.contains(m.id) && now.contains(m.id)) std::abort();
  for (qint64 id : listed)
    if (id >= lo && !now.contains(id)) std::abort();
}

void mergePage(const MessagePage& raw) {
  const QSet<qint64> removed{48, 9, 60, 61};
  const QSet<qint64> keep{50, 41, 3};
  const QList<Message> base = feed::withoutRemoved(fixedFeed(), removed);
  const QSet<qint64> before = idsOf(base);

  const MessagePage page = feed::pageOf(raw, kConversation, kLimit);
  check(page.messages, {}, {});
  checkOwn(page.messages);
  if (page.messages.size() > kLimit) std::abort();
  if (raw.messages.size() > 0 && page.hasMore < raw.hasMore) std::abort();

  // The page as the feed takes it, and as it came (the rules alone must
  // still keep order and single copies).
  for (const MessagePage* p : {&page, &raw}) {
    const bool own = p == &page;
    checkLatest(base, *p, removed, {}, own);
    checkLatest(base, *p, removed, keep, own);
    checkLatest({}, *p, removed, {}, own);

    QList<Message> b = base;
    feed::appendOlderInto(b, p->messages, removed);
    check(b, removed, before);
    if (own) checkOwn(b);
    for (qsizetype i = 0; i < base.size(); ++i)
      if (b[i].id != base[i].id) std::abort();  // older ones only behind

    QList<Message> c = base;
    feed::replaceCopiesInto(c, p->messages);
    if (c.size() != base.size()) std::abort();
    check(c, removed, before);

    QList<Message> s = base;
    feed::replaceSpanInto(s, p->messages, removed, keep);
    check(s, removed, before);
    if (own) checkOwn(s);
    // The held list's ends stay where they were.
    if (!s.isEmpty() && (s.first().id > base.first().id || s.last().id < base.last().id)) std::abort();

    QList<Message> d = base;
    for (const Message& m : p->messages) feed::placeInto(d, m);
    check(d, {}, {});

    check(feed::withoutRemoved(feed::pageOf(*p, kConversation).messages, removed), removed, {});
  }
}

void applyEvent(const QJsonObject& data) {
  static const QString names[] = {QStringLiteral("MessageSent"), QStringLiteral("MessageUpdated"),
                                  QStringLiteral("MessageDeleted"), QStringLiteral("UserTyping"),
                                  QStringLiteral("read"), QStringLiteral("call")};
  for (const QString& name : names) {
    for (std::optional<qint64> me : {std::optional<qint64>(), std::optional<qint64>(1)}) {
      const feed::EventAction action = feed::classify(name, data, me);
      using Kind = feed::EventAction::Kind;
      if ((action.kind == Kind::Remove || action.kind == Kind::Read) && !action.id) std::abort();
      if (action.kind == Kind::Remove) {
        QList<Message> list = fixedFeed();
        feed::removeInto(list, *action.id);
        for (const Message& m : list)
          if (m.id == *action.id) std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QJsonDocument doc = QJsonDocument::fromJson(bytes);
  const QJsonObject object = doc.object();
  if (std::optional<MessagePage> page = MessagePage::fromJson(object)) mergePage(*page);
  applyEvent(object);
  // Event data usually arrives nested once more.
  applyEvent(object.value(QLatin1String("data")).toObject());
  return 0;
}
