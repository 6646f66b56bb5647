// libFuzzer target: arbitrary bytes as a message page reply (parsed, then
// merged every way into a fixed feed) and as realtime event data (classified
// for every event name, then applied). Any crash, sanitizer report, escaping
// exception, an id twice in a feed or a removed id coming back is a bug.
// Built by scripts/fuzz.sh.
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "features/conversation/application/feed_merge.h"
#include "features/conversation/data/message_page.h"

using namespace zelvo;

namespace {

// Newest first, with a hole (ids 20 to 11) as a jumped feed may have.
QList<Message> fixedFeed() {
  QList<Message> out;
  for (qint64 id : {50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40, 10, 9, 8, 7, 3, 2, 1}) {
    Message m;
    m.id = id;
    m.body = QStringLiteral("m");
    out.append(m);
  }
  return out;
}

void check(const QList<Message>& list, const QSet<qint64>& removed, const QSet<qint64>& before) {
  QSet<qint64> seen;
  for (const Message& m : list) {
    if (seen.contains(m.id)) std::abort();               // an id twice
    if (removed.contains(m.id) && !before.contains(m.id)) std::abort();  // a removed id came back
    seen.insert(m.id);
  }
}

QSet<qint64> idsOf(const QList<Message>& list) {
  QSet<qint64> s;
  for (const Message& m : list) s.insert(m.id);
  return s;
}

void mergePage(const MessagePage& page) {
  const QSet<qint64> removed{48, 9, 60, 61};
  const QList<Message> base = feed::withoutRemoved(fixedFeed(), removed);
  const QSet<qint64> before = idsOf(base);

  QList<Message> a = base;
  feed::SyncResult r = feed::mergeLatestInto(a, page, removed);
  check(a, removed, before);
  if (!r.reached && a.size() != base.size()) std::abort();  // a gap never gains messages in front
  const feed::SyncResult value = feed::mergeLatest(base, page, removed);
  if (value.messages.size() != a.size()) std::abort();

  QList<Message> b = base;
  feed::appendOlderInto(b, page.messages, removed);
  check(b, removed, before);

  QList<Message> c = base;
  feed::replaceCopiesInto(c, page.messages);
  if (c.size() != base.size()) std::abort();
  check(c, removed, before);

  QList<Message> d = base;
  for (const Message& m : page.messages) feed::placeInto(d, m);
  check(d, {}, {});

  QList<Message> e;
  e = feed::withoutRemoved(page.messages, removed);
  check(e, removed, {});
  QList<Message> empty;
  feed::mergeLatestInto(empty, page, removed);
  check(empty, removed, {});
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
