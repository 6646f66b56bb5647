/*
 * Backs a date and time picker with two models. The date model is a month grid of fixed size whose
 * cells are computed from _month whenever they are read, so moving to another month only changes
 * _month and announces the cells. The allowed range and the selected day are kept apart from the
 * month on view, so browsing does not alter the selection. The time model holds an hour and a
 * minute, both kept in range.
 */
#include "features/conversation/presentation/scheduled/date_time_picker.h"

#include <QLocale>

#include "core/util/time_format.h"

namespace zelvo {

namespace {

// Built once and shared. The language is fixed here, so titles do not follow the system locale.
const QLocale& russian() {
  static const QLocale locale(QLocale::Russian, QLocale::Russia);
  return locale;
}

}  // namespace

DatePickerModel::DatePickerModel(QObject* parent) : QAbstractListModel(parent) {
  const QDate today = TimeFormat::now().date();
  _first = today;
  // Until configure is called, the range runs from today to 365 days ahead.
  _last = today.addDays(365);
  _selected = today;
  _month = QDate(today.year(), today.month(), 1);
}

int DatePickerModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kCells; }

// dayOfWeek is 1 for Monday to 7 for Sunday. For May 2024 the first is a Wednesday, 3, so the grid
// starts 2 days earlier, on Monday 29 April, and cell 2 is 1 May.
QDate DatePickerModel::cellDate(int cell) const {
  // Six weeks starting with the Monday on or before the first of the month.
  const QDate start = _month.addDays(1 - _month.dayOfWeek());
  return start.addDays(cell);
}

QVariant DatePickerModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= kCells) return {};
  const QDate d = cellDate(index.row());
  switch (role) {
    case DayRole: return d.day();
    case InMonthRole: return d.month() == _month.month();
    // Days of the neighboring months fill the grid's edges but are disabled even when in range.
    // Comparing month numbers is enough, as six weeks cannot reach the same month of another year.
    case EnabledRole: return selectable(d) && d.month() == _month.month();
    case SelectedRole: return d == _selected;
    case TodayRole: return d == TimeFormat::now().date();
    case DateRole: return d.toString(Qt::ISODate);
  }
  return {};
}

QHash<int, QByteArray> DatePickerModel::roleNames() const {
  return {{DayRole, "day"},         {InMonthRole, "inMonth"}, {EnabledRole, "enabled"},
          {SelectedRole, "selected"}, {TodayRole, "today"},   {DateRole, "date"}};
}

// A bad or reversed range is ignored and the earlier state stays. The check must come before
// std::clamp, which requires first <= last. An initial day outside the range moves to the nearer
// end, and an invalid one becomes first.
void DatePickerModel::configure(const QDate& first, const QDate& initial, const QDate& last) {
  if (!first.isValid() || !last.isValid() || last < first) return;
  _first = first;
  _last = last;
  _selected = std::clamp(initial.isValid() ? initial : first, first, last);
  showMonth(_selected);
}

// Text that does not parse gives an invalid date, which configure handles: a bad initial falls
// back to first, a bad end of the range drops the call.
void DatePickerModel::configureText(const QString& first, const QString& initial, const QString& last) {
  configure(QDate::fromString(first, Qt::ISODate), QDate::fromString(initial, Qt::ISODate),
            QDate::fromString(last, Qt::ISODate));
}

void DatePickerModel::showMonth(const QDate& day) {
  // Kept on the first of the month; cellDate and the month comparisons rely on that.
  _month = QDate(day.year(), day.month(), 1);
  // The grid keeps its 42 cells; only their contents change.
  emit dataChanged(index(0), index(kCells - 1));
  emit changed();
}

// Compares whole months: with a range from 20 May, June can go back to May, but May cannot go back
// to April.
bool DatePickerModel::canGoBack() const { return _month > QDate(_first.year(), _first.month(), 1); }
bool DatePickerModel::canGoForward() const { return _month < QDate(_last.year(), _last.month(), 1); }

void DatePickerModel::previousMonth() {
  if (canGoBack()) showMonth(_month.addMonths(-1));
}

void DatePickerModel::nextMonth() {
  if (canGoForward()) showMonth(_month.addMonths(1));
}

void DatePickerModel::select(int cell) {
  if (cell < 0 || cell >= kCells) return;
  const QDate d = cellDate(cell);
  // Applies the same conditions as EnabledRole, so a tap on a disabled cell has no effect.
  if (!selectable(d) || d.month() != _month.month() || d == _selected) return;
  _selected = d;
  // Covers the whole grid, because the old selection has to be cleared as well and may not be in
  // this month at all.
  emit dataChanged(index(0), index(kCells - 1), {SelectedRole});
  emit changed();
}

QString DatePickerModel::monthTitle() const {
  // The standalone form is the nominative "май", raised to "Май" for the title. The date label
  // below takes the form used beside a day, "5 мая 2024".
  QString name = russian().standaloneMonthName(_month.month(), QLocale::LongFormat);
  if (!name.isEmpty()) name[0] = name.at(0).toUpper();
  return name + QLatin1Char(' ') + QString::number(_month.year());
}

QString DatePickerModel::selectedLabel() const { return russian().toString(_selected, QStringLiteral("d MMMM yyyy")); }

void TimePickerModel::setHour(int hour) {
  // Clamps instead of wrapping: 24 becomes 23, not 0.
  hour = std::clamp(hour, 0, 23);
  if (hour == _hour) return;
  _hour = hour;
  emit changed();
}

void TimePickerModel::setMinute(int minute) {
  minute = std::clamp(minute, 0, 59);
  if (minute == _minute) return;
  _minute = minute;
  emit changed();
}

// Pads to two places, so 7 becomes "07" and 7:05 reads "07:05".
QString TimePickerModel::twoDigits(int value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); }

QString TimePickerModel::text() const { return twoDigits(_hour) + QLatin1Char(':') + twoDigits(_minute); }

}  // namespace zelvo
