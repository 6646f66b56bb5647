/*
 * Turns timestamps into Russian text by comparing local calendar dates, with "now" read through a
 * replaceable clock. The one-argument forms of forList and dayLabel read now() once and hand it
 * on, so a label is judged against a single moment even around midnight.
 */
#include "core/util/time_format.h"

#include <QLocale>

namespace zelvo {

namespace {

std::function<QDateTime()>& clock() {
  // Empty until setClock fills it; now() falls back to the system time while it is.
  static std::function<QDateTime()> c;
  return c;
}

const QLocale& russian() {
  static const QLocale locale(QLocale::Russian, QLocale::Russia);
  return locale;
}

}  // namespace

void TimeFormat::setClock(std::function<QDateTime()> c) { clock() = std::move(c); }

QDateTime TimeFormat::now() { return clock() ? clock()() : QDateTime::currentDateTime(); }

// 23:50 on the 4th seen at 00:10 on the 5th gives 1, though only twenty minutes lie between.
qint64 TimeFormat::dayDistance(const QDateTime& time, const QDateTime& now) {
  return time.toLocalTime().date().daysTo(now.toLocalTime().date());
}

QString TimeFormat::forList(const QDateTime& time) { return forList(time, now()); }

QString TimeFormat::forList(const QDateTime& time, const QDateTime& now) {
  if (!time.isValid()) return {};
  const QDateTime local = time.toLocalTime();
  const qint64 d = dayDistance(time, now);
  if (d == 0) return russian().toString(local, QStringLiteral("HH:mm"));
  if (d == 1) return QStringLiteral("Вчера");
  // Tested after "Вчера", so 31 December seen on 1 January still reads as yesterday. A day to come
  // has d below 0 and also ends up here.
  if (local.date().year() == now.toLocalTime().date().year())
    return russian().toString(local, QStringLiteral("d MMM"));
  return russian().toString(local, QStringLiteral("dd.MM.yy"));
}

QString TimeFormat::forMessage(const QDateTime& time) {
  if (!time.isValid()) return {};
  return russian().toString(time.toLocalTime(), QStringLiteral("HH:mm"));
}

QString TimeFormat::dayLabel(const QDateTime& time) { return dayLabel(time, now()); }

QString TimeFormat::dayLabel(const QDateTime& time, const QDateTime& now) {
  if (!time.isValid()) return {};
  const QDateTime local = time.toLocalTime();
  const qint64 d = dayDistance(time, now);
  if (d == 0) return QStringLiteral("Сегодня");
  if (d == 1) return QStringLiteral("Вчера");
  if (local.date().year() == now.toLocalTime().date().year())
    return russian().toString(local, QStringLiteral("d MMMM"));
  return russian().toString(local, QStringLiteral("d MMMM yyyy"));
}

bool TimeFormat::sameDay(const QDateTime& a, const QDateTime& b) {
  return a.toLocalTime().date() == b.toLocalTime().date();
}

}  // namespace zelvo
