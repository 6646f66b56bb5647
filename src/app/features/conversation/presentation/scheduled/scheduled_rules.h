#pragma once

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace zelvo {

// What the scheduled-messages screen reads of the service's items and offers
// when scheduling; no model or network here.
namespace scheduled_rules {
// The first, initial and last date and the initial time the schedule flow
// offers when started at `now`: now, now + 1 h, now + 365 days.
struct Offer {
  QDate firstDate;
  QDate initialDate;
  QDate lastDate;
  int hour = 0;
  int minute = 0;
};
Offer offerAt(const QDateTime& now);
// The local send time of a picked date and time, seconds zero.
QDateTime sendTime(const QDate& date, int hour, int minute);
// The list form of TimeFormat::forList, with " в HH:mm" for a day other than
// today (the list form alone hides the hour).
QString timeLabel(const QDateTime& time, const QDateTime& now);
// "Отправится …" of an item, or "—" without a readable "scheduled_at".
QString subtitle(const QJsonObject& item, const QDateTime& now);
// "Отправить …", the text dialog's title.
QString dialogTitle(const QDateTime& sendTime, const QDateTime& now);
// The item's integer "id", if it has one.
std::optional<qint64> itemId(const QJsonObject& item);
}  // namespace scheduled_rules

}  // namespace zelvo
