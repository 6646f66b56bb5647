#pragma once

#include <QDateTime>
#include <functional>

namespace zelvo {

// The Russian time labels of the conversation list, the message bubbles and
// the day separators, in the computer's local time.
class TimeFormat {
 public:
  // "HH:mm" today, "Вчера" yesterday, "5 дек." earlier this year, else "05.12.24".
  static QString forList(const QDateTime& time);
  static QString forList(const QDateTime& time, const QDateTime& now);
  // "HH:mm" whatever the day.
  static QString forMessage(const QDateTime& time);
  // "Сегодня", "Вчера", "5 декабря", or "5 декабря 2024" in another year.
  static QString dayLabel(const QDateTime& time);
  static QString dayLabel(const QDateTime& time, const QDateTime& now);
  // Whether both fall on the same local calendar day.
  static bool sameDay(const QDateTime& a, const QDateTime& b);

  // Calendar days from the time's local day to now's: 1 is yesterday, below
  // 0 a day still to come. Counted in dates, so a 23- or 25-hour day across
  // a clock change still counts as one.
  static qint64 dayDistance(const QDateTime& time, const QDateTime& now);

  // The clock that "now" is read from; tests replace it. Empty restores the real one.
  static void setClock(std::function<QDateTime()> clock);
  static QDateTime now();
};

}  // namespace zelvo
