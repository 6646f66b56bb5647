/*
 * Checks the labels that TimeFormat gives a moment: a short one for lists, a longer one for day
 * headings and a plain clock time for messages, plus the same-day test beneath such grouping. Most
 * cases pass the present moment in explicitly, while one replaces the clock instead. Expected
 * values depend on the Berlin time zone, which main() sets before the tests run, so this program
 * has its own main().
 */
#include <QTest>
#include <ctime>

#include "core/util/time_format.h"

using namespace zelvo;

namespace {

// No time zone is given, so QDateTime takes the fields as local time.
QDateTime local(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

}  // namespace

// Local time is Europe/Berlin throughout (set before any QDateTime is made):
// 2024 changes the clocks on 31 March (a 23-hour day) and 27 October (25 hours).
class TimeFormatTest : public QObject {
  Q_OBJECT

 private slots:
  // The column "list" is what forList gives for time as seen at now, and "day" is what dayLabel
  // gives.
  void labels_data() {
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("day");

    QTest::newRow("earlier today") << local(2024, 6, 15, 12, 0) << local(2024, 6, 15, 9, 5) << "09:05"
                                   << "Сегодня";
    QTest::newRow("five to midnight, before it") << local(2024, 6, 15, 23, 58) << local(2024, 6, 15, 23, 55)
                                                 << "23:55" << "Сегодня";
    // Six minutes have passed, but midnight lies between, so the calendar date decides and not the
    // elapsed time.
    QTest::newRow("five to midnight, after it") << local(2024, 6, 16, 0, 1) << local(2024, 6, 15, 23, 55)
                                                << "Вчера" << "Вчера";
    QTest::newRow("two days ago") << local(2024, 6, 15, 12, 0) << local(2024, 6, 13, 10, 0) << "13 июн."
                                  << "13 июня";
    QTest::newRow("May takes the genitive") << local(2024, 6, 15, 12, 0) << local(2024, 5, 5, 10, 0) << "5 мая"
                                            << "5 мая";
    QTest::newRow("new year's eve on 1 January") << local(2025, 1, 1, 10, 0) << local(2024, 12, 31, 22, 0)
                                                 << "Вчера" << "Вчера";
    // Two days back there is no word left for the day, and since the year differs both labels now
    // carry it.
    QTest::newRow("new year's eve on 2 January") << local(2025, 1, 2, 10, 0) << local(2024, 12, 31, 22, 0)
                                                 << "31.12.24" << "31 декабря 2024";
    // A time ahead of the clock gets its date; there is no word for tomorrow.
    QTest::newRow("clock ahead, tomorrow") << local(2024, 6, 15, 12, 0) << local(2024, 6, 16, 9, 0) << "16 июн."
                                           << "16 июня";
    QTest::newRow("clock ahead, next year") << local(2024, 12, 31, 23, 0) << local(2025, 1, 1, 0, 30)
                                            << "01.01.25" << "1 января 2025";
    // The clocks went forward in between, so just 23 hours 20 minutes passed, yet this is
    // yesterday. Counting whole 24-hour spans would give today.
    QTest::newRow("23-hour day, yesterday") << local(2024, 4, 1, 0, 30) << local(2024, 3, 31, 0, 10) << "Вчера"
                                            << "Вчера";
    QTest::newRow("23-hour day, today") << local(2024, 3, 31, 23, 50) << local(2024, 3, 31, 0, 10) << "00:10"
                                        << "Сегодня";
    QTest::newRow("25-hour day, yesterday") << local(2024, 10, 28, 0, 30) << local(2024, 10, 27, 23, 30)
                                            << "Вчера" << "Вчера";
    QTest::newRow("25-hour day, two days") << local(2024, 10, 28, 23, 59) << local(2024, 10, 26, 0, 1) << "26 окт."
                                           << "26 октября";
    // 22:30 UTC on the 15th is 00:30 on the 16th in Berlin summer time, two hours ahead, so both
    // the time and the day shift.
    QTest::newRow("a UTC time is shown in local time")
        << local(2024, 6, 16, 12, 0) << QDateTime(QDate(2024, 6, 15), QTime(22, 30), Qt::UTC) << "00:30"
        << "Сегодня";
    // An invalid QDateTime gives empty labels, not a made-up date.
    QTest::newRow("no time") << local(2024, 6, 15, 12, 0) << QDateTime() << "" << "";
  }

  void labels() {
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, time);
    QFETCH(QString, list);
    QFETCH(QString, day);
    QCOMPARE(TimeFormat::forList(time, now), list);
    QCOMPARE(TimeFormat::dayLabel(time, now), day);
  }

  void injectableClock() {
    // From here on the calls without a second argument take this fixed moment as now.
    TimeFormat::setClock([] { return local(2024, 6, 16, 0, 1); });
    QCOMPARE(TimeFormat::forList(local(2024, 6, 15, 23, 55)), QStringLiteral("Вчера"));
    QCOMPARE(TimeFormat::dayLabel(local(2024, 6, 16, 0, 0)), QStringLiteral("Сегодня"));
    // An empty function brings the system clock back. The clock is shared by the whole class, so
    // leaving the fixed one in place would carry it into later tests.
    TimeFormat::setClock({});
    // The two clock readings are made one after the other, so a few seconds of difference are
    // allowed.
    QVERIFY(qAbs(TimeFormat::now().secsTo(QDateTime::currentDateTime())) < 5);
  }

  void messageTimeIgnoresTheDay_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("expected");
    QTest::newRow("morning") << local(2020, 1, 2, 9, 5) << "09:05";
    QTest::newRow("evening") << local(2024, 6, 15, 21, 40) << "21:40";
    // Berlin is one hour ahead of UTC in winter.
    QTest::newRow("utc") << QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC) << "01:00";
  }

  void messageTimeIgnoresTheDay() {
    QFETCH(QDateTime, time);
    QFETCH(QString, expected);
    QCOMPARE(TimeFormat::forMessage(time), expected);
  }

  void sameDay_data() {
    QTest::addColumn<QDateTime>("a");
    QTest::addColumn<QDateTime>("b");
    QTest::addColumn<bool>("expected");
    QTest::newRow("same day") << local(2024, 6, 15, 0, 0) << local(2024, 6, 15, 23, 59) << true;
    QTest::newRow("across midnight") << local(2024, 6, 15, 23, 59) << local(2024, 6, 16, 0, 0) << false;
    QTest::newRow("same date a year apart") << local(2023, 6, 15, 12, 0) << local(2024, 6, 15, 12, 0) << false;
    // Both fall on 15 June in UTC, but in Berlin they are 23:30 on the 15th and 00:30 on the 16th.
    QTest::newRow("utc on one day, local on two")
        << QDateTime(QDate(2024, 6, 15), QTime(21, 30), Qt::UTC) << QDateTime(QDate(2024, 6, 15), QTime(22, 30), Qt::UTC)
        << false;
    // A full 24 hours lie between the two, because one hour of that day comes twice, and still the
    // date is the same.
    QTest::newRow("the 25-hour day") << local(2024, 10, 27, 0, 30) << local(2024, 10, 27, 23, 30) << true;
  }

  void sameDay() {
    QFETCH(QDateTime, a);
    QFETCH(QDateTime, b);
    QFETCH(bool, expected);
    QCOMPARE(TimeFormat::sameDay(a, b), expected);
  }
};

int main(int argc, char** argv) {
  qputenv("TZ", "Europe/Berlin");
  // Makes the C library take up the new TZ value now, ahead of the first local time conversion.
  tzset();
  QCoreApplication app(argc, argv);
  TimeFormatTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_time_format.moc"
