/*
 * Backs the date and time pickers with two QML types. The date model takes a range and a start
 * date in configure() or configureText(), shows one month at a time and answers for its cells
 * through list roles. Both models announce changes through a single changed() signal, so one
 * emission makes QML read all bound properties of that model again.
 */
#pragma once

#include <QAbstractListModel>
#include <QDate>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zelvo {

// A month grid for the date picker: 42 cells (six weeks from Monday), a
// selectable range and one selected date. Dates travel as "yyyy-MM-dd".
class DatePickerModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY changed)
  Q_PROPERTY(QString selectedDate READ selectedText NOTIFY changed)
  Q_PROPERTY(QString selectedLabel READ selectedLabel NOTIFY changed)
  Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
  Q_PROPERTY(bool canGoForward READ canGoForward NOTIFY changed)
 public:
  // A month can touch six weeks: 31 days starting on a Sunday need 6 leading cells plus 31, which
  // is 37 and more than five rows of seven.
  static constexpr int kCells = 42;
  enum Role { DayRole = Qt::UserRole + 1, InMonthRole, EnabledRole, SelectedRole, TodayRole, DateRole };

  explicit DatePickerModel(QObject* parent = nullptr);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void configure(const QDate& first, const QDate& initial, const QDate& last);
  Q_INVOKABLE void configureText(const QString& first, const QString& initial, const QString& last);
  Q_INVOKABLE void previousMonth();
  Q_INVOKABLE void nextMonth();
  Q_INVOKABLE void select(int cell);

  QDate cellDate(int cell) const;
  QDate selected() const { return _selected; }
  QString selectedText() const { return _selected.toString(Qt::ISODate); }
  QString selectedLabel() const;
  QString monthTitle() const;
  bool canGoBack() const;
  bool canGoForward() const;

 signals:
  void changed();

 private:
  void showMonth(const QDate& anyDayOfMonth);
  // Both ends count as selectable. While the range is unset its ends are null dates, which sort
  // before real days, so no real day passes.
  bool selectable(const QDate& d) const { return d >= _first && d <= _last; }

  QDate _first;
  QDate _last;
  QDate _selected;
  QDate _month;  // the first of the shown month
};

// The time picker's hour and minute.
class TimePickerModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int hour READ hour WRITE setHour NOTIFY changed)
  Q_PROPERTY(int minute READ minute WRITE setMinute NOTIFY changed)
  Q_PROPERTY(QString text READ text NOTIFY changed)
 public:
  using QObject::QObject;
  int hour() const { return _hour; }
  int minute() const { return _minute; }
  void setHour(int hour);
  void setMinute(int minute);
  QString text() const;
  static QString twoDigits(int value);

 signals:
  void changed();

 private:
  int _hour = 0;
  int _minute = 0;
};

}  // namespace zelvo
