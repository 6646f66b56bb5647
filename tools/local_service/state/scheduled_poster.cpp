/*
 * Moves due entries from the conversation store's scheduled list into real messages. A single-shot
 * timer drives it: each firing posts what is due and then arms the timer for the soonest entry
 * left. The constructor does not start the timer, so nothing is posted on time until rearm() has
 * been called once.
 */
#include "local_service/state/scheduled_poster.h"

#include <algorithm>

#include "local_service/state/conversation_store.h"
#include "local_service/local_service.h"
#include "local_service/state/state.h"

namespace local_service {

namespace {

// Never wait longer at once; the timer then looks again.
constexpr qint64 kMaxWaitMs = 60 * 60 * 1000;

}  // namespace

ScheduledPoster::ScheduledPoster(LocalService& service) : QObject(&service), _service(service) {
  setObjectName(QStringLiteral("scheduledPoster"));
  _timer.setSingleShot(true);
  connect(&_timer, &QTimer::timeout, this, [this] {
    postDue();
    rearm();
  });
}

ScheduledPoster* ScheduledPoster::of(LocalService& service) {
  return service.findChild<ScheduledPoster*>(QStringLiteral("scheduledPoster"), Qt::FindDirectChildrenOnly);
}

// Due entries leave the list before the first one is posted, so each is handled once, even when
// its conversation is gone or its author may no longer post.
int ScheduledPoster::postDue(const QDateTime& now) {
  ConversationStore& store = _service.state().conversations;
  QList<DemoScheduled> due;
  store.scheduled.removeIf([&](const DemoScheduled& e) {
    if (!e.scheduledAt.isValid() || e.scheduledAt > now) return false;
    due.append(e);
    return true;
  });
  // The list need not be in time order; entries with equal times keep their list order.
  std::stable_sort(due.begin(), due.end(),
                   [](const DemoScheduled& a, const DemoScheduled& b) { return a.scheduledAt < b.scheduledAt; });
  int posted = 0;
  for (const DemoScheduled& e : due) {
    DemoConversation* c = store.conversation(e.conversationId);
    // The author may have left meanwhile: then the entry is dropped.
    if (!c || !store.canPost(*c, e.userId, c->isForum ? c->generalTopicId() : 0)) continue;
    DemoMessage m;
    m.conversationId = c->id;
    m.userId = e.userId;
    m.body = e.body;
    DemoMessage& saved = store.addMessage(std::move(m));
    messageCreated(_service, saved);
    ++posted;
  }
  return posted;
}

void ScheduledPoster::rearm() {
  QDateTime soonest;
  for (const DemoScheduled& e : _service.state().conversations.scheduled)
    if (e.scheduledAt.isValid() && (!soonest.isValid() || e.scheduledAt < soonest)) soonest = e.scheduledAt;
  if (!soonest.isValid()) {
    _timer.stop();
    return;
  }
  // An overdue entry gives a negative distance, raised to 0 so that the timer fires at once. An
  // entry three hours away gives 10,800,000 ms, cut to 3,600,000: the early firings find nothing
  // due and arm the timer again. The cap also keeps the value within int.
  const qint64 wait = std::clamp<qint64>(QDateTime::currentDateTimeUtc().msecsTo(soonest), 0, kMaxWaitMs);
  _timer.start(int(wait));
}

QJsonObject ScheduledPoster::entryJson(const DemoScheduled& entry) const {
  QJsonObject o{{"id", entry.id}, {"conversation_id", entry.conversationId}, {"body", entry.body}};
  if (entry.scheduledAt.isValid()) o["scheduled_at"] = entry.scheduledAt.toUTC().toString(Qt::ISODateWithMs);
  return o;
}

}  // namespace local_service
