/*
 * Stateless functions that turn the service's items and the current time into dates and Russian
 * labels. Callers pass `now` in, so one call judges a time against a single moment.
 */
#include "features/conversation/presentation/scheduled/scheduled_rules.h"

#include "core/models/json_fields.h"
#include "core/util/time_format.h"

namespace zelvo {

namespace scheduled_rules {

Offer offerAt(const QDateTime& now) {
  const QDateTime local = now.toLocalTime();
  // At 23:30 this is 00:30 of the next day, so the initial date and the time must come from the
  // same sum.
  const QDateTime inAnHour = local.addSecs(3600);
  Offer o;
  o.firstDate = local.date();
  o.initialDate = inAnHour.date();
  // 31536000 s is 365 days of 86400 s, so across a leap day the last date falls one calendar day
  // short of a year.
  o.lastDate = local.addSecs(31536000).date();
  o.hour = inAnHour.time().hour();
  o.minute = inAnHour.time().minute();
  return o;
}

QDateTime sendTime(const QDate& date, int hour, int minute) {
  return QDateTime(date, QTime(hour, minute, 0), Qt::LocalTime);
}

QString timeLabel(const QDateTime& time, const QDateTime& now) {
  const QString list = TimeFormat::forList(time, now);
  if (TimeFormat::sameDay(time, now)) return list;
  return list + QStringLiteral(" в ") + TimeFormat::forMessage(time);
}

QString subtitle(const QJsonObject& item, const QDateTime& now) {
  const QJsonValue at = item.value(QLatin1String("scheduled_at"));
  // A missing, non-string or unparsable value ends as an invalid time and shows the dash.
  const QDateTime time = at.isString() ? QDateTime::fromString(at.toString(), Qt::ISODateWithMs) : QDateTime();
  if (!time.isValid()) return QStringLiteral("—");
  return QStringLiteral("Отправится ") + timeLabel(time, now);
}

QString dialogTitle(const QDateTime& sendTime, const QDateTime& now) {
  return QStringLiteral("Отправить ") + timeLabel(sendTime, now);
}

std::optional<qint64> itemId(const QJsonObject& item) {
  // Whole and within 64 bits; converting a larger number would be undefined.
  return json::asInt(item.value(QLatin1String("id")));
}

}  // namespace scheduled_rules

}  // namespace zelvo
