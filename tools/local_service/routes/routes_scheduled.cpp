/*
 * Lets a user list, create and delete messages that are to be posted later, all kept in the
 * conversation store's one scheduled list. Installation adds demo entries and then arms a
 * ScheduledPoster, which the handlers share. Each change made to the list here is followed by
 * rearm(). Listing and deleting touch only the caller's own entries.
 */
#include <QJsonArray>
#include <algorithm>

#include "local_service/routes/extras_routes.h"
#include "local_service/state/scheduled_poster.h"

namespace local_service {

using namespace extras;

namespace {

// Adds four entries by user 1 to the private chat with user 2, or none when that chat does not
// exist.
void seedScheduled(LocalService& service) {
  State& state = service.state();
  ConversationStore& store = state.conversations;
  DemoConversation* chat = store.privateBetween(1, 2);
  if (!chat) return;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Seconds are dropped so that the first entry falls on a whole minute: started at 10:20:45, it
  // is due at 11:05:00.
  const QTime minute(now.time().hour(), now.time().minute());
  const QDateTime thisMinute(now.date(), minute, Qt::UTC);
  auto add = [&](const QString& body, const QDateTime& at) {
    store.scheduled.append(DemoScheduled{state.nextId(), chat->id, 1, body, at});
  };
  add(QStringLiteral("Не забудь: созвон сегодня"), thisMinute.addSecs(45 * 60));
  add(QStringLiteral("Забрать посылку 📦"), QDateTime(now.date().addDays(3), QTime(9, 0), Qt::UTC));
  add(QStringLiteral("С Новым годом!"), QDateTime(QDate(now.date().year() + 1, 1, 1), QTime(0, 0), Qt::UTC));
  // An invalid time stands for no time. The POST route refuses such entries, so only the seed adds
  // one here.
  add(QStringLiteral("Черновик без времени"), QDateTime());
}

}  // namespace

ZELVO_LOCAL_ROUTES(installScheduledRoutes) {
  auto* poster = new ScheduledPoster(service);
  seedScheduled(service);
  // Comes after seeding, so the first arming already finds the demo entries.
  poster->rearm();

  service.route("GET", "/api/v1/conversations/{id}/scheduled", [&service, poster](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    DemoConversation* c = readableConversation(service, request, *userId);
    if (!c) return conversationNotFound();
    // These point into the scheduled list and hold only while it is unchanged.
    QList<const DemoScheduled*> mine;
    for (const DemoScheduled& e : service.state().conversations.scheduled)
      if (e.conversationId == c->id && e.userId == *userId) mine.append(&e);
    // Soonest first; entries without a time last.
    std::stable_sort(mine.begin(), mine.end(), [](const DemoScheduled* a, const DemoScheduled* b) {
      // Validity is compared first because Qt orders an invalid time before valid ones, which
      // would put the undated entries on top.
      if (a->scheduledAt.isValid() != b->scheduledAt.isValid()) return a->scheduledAt.isValid();
      return a->scheduledAt < b->scheduledAt;
    });
    QJsonArray list;
    for (const DemoScheduled* e : mine) list.append(poster->entryJson(*e));
    return HttpResponse::data(list);
  });

  service.route("POST", "/api/v1/conversations/{id}/scheduled", [&service, poster](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    ConversationStore& store = service.state().conversations;
    DemoConversation* c = readableConversation(service, request, *userId);
    if (!c) return conversationNotFound();
    const QJsonObject json = request.json();
    const QJsonValue body = json.value(QLatin1String("body"));
    if (!body.isString() || body.toString().trimmed().isEmpty())
      return HttpResponse::error(422, "Введите текст сообщения.");
    const QJsonValue at = json.value(QLatin1String("scheduled_at"));
    // A missing value, a non-string and text that is not ISO 8601 all become an invalid time and
    // share one 422.
    const QDateTime when = at.isString() ? QDateTime::fromString(at.toString(), Qt::ISODateWithMs) : QDateTime();
    if (!when.isValid()) return HttpResponse::error(422, "Укажите время отправки.");
    // Minute precision: the current minute still counts as now.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime thisMinute(now.date(), QTime(now.time().hour(), now.time().minute()), Qt::UTC);
    // At 10:20:45 a time of 10:20:00 is still accepted, while 10:19:59 is refused.
    if (when < thisMinute) return HttpResponse::error(422, "Это время уже прошло.");
    // An entry carries no topic, so in a forum the right to post is checked for the general topic.
    if (!store.canPost(*c, *userId, c->isForum ? c->generalTopicId() : 0))
      return HttpResponse::error(403, "Недостаточно прав.");
    // The time is stored in UTC: 12:00 sent with offset +03:00 is kept as 09:00.
    DemoScheduled entry{service.state().nextId(), c->id, *userId, body.toString().trimmed(), when.toUTC()};
    store.scheduled.append(entry);
    poster->rearm();
    return HttpResponse::data(poster->entryJson(entry), 201);
  });

  service.route("DELETE", "/api/v1/scheduled/{id}", [&service, poster](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return unauthenticated();
    const auto id = pathId(request.params.value(0));
    // An unreadable id matches nothing, and another user's entry is left alone; both end in the
    // same 404 as an unknown id.
    const qsizetype removed = service.state().conversations.scheduled.removeIf(
        [&](const DemoScheduled& e) { return id && e.id == *id && e.userId == *userId; });
    if (removed == 0) return HttpResponse::error(404, "Отложенное сообщение не найдено.");
    poster->rearm();
    return HttpResponse::ok();
  });
}

}  // namespace local_service
