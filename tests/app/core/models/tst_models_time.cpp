/*
 * Feeds parseIsoTime tables of ISO 8601 texts and checks the instant, the time spec or the refusal
 * that comes back. QtTest pairs each test slot with the _data slot of the same name and runs it
 * once per row, so a new case is usually just a new row. initTestCase() has to set the zone before
 * the other slots run, because the local-time expectations are built in the zone of the process.
 * The last pair compares with QDateTime's own ISO reader instead of fixed numbers.
 */
#include <QtTest>
#include <ctime>

#include "core/models/json_fields.h"

using zelvo::json::parseIsoTime;

// Times from the service: with "Z" or an offset an instant, without a zone
// the local wall clock. The local zone is pinned to one with a quarter-hour
// offset, so a zone mix-up cannot hide behind UTC.
class TestModelsTime : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Kathmandu is at +05:45, so 09:26:53 on the local clock is 03:41:53 UTC. tzset() makes the C
    // library pick up the changed variable.
    qputenv("TZ", "Asia/Kathmandu");
    tzset();
  }

  void instants_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("msecs");
    const qint64 base = 1741944413000;  // 2025-03-14T09:26:53Z
    QTest::newRow("Z") << "2025-03-14T09:26:53Z" << base;
    QTest::newRow("lower-case z") << "2025-03-14t09:26:53z" << base;
    QTest::newRow("milliseconds") << "2025-03-14T09:26:53.000Z" << base;
    QTest::newRow("one digit") << "2025-03-14T09:26:53.5Z" << base + 500;
    QTest::newRow("microseconds") << "2025-03-14T09:26:53.123456Z" << base + 123;
    // Digits beyond milliseconds are rounded, not cut: 53.123456 s gives 123 ms, while 53.9996 s
    // rounds to 1000 ms and carries into second 54.
    QTest::newRow("rounded up") << "2025-03-14T09:26:53.9996Z" << base + 1000;
    QTest::newRow("comma") << "2025-03-14T09:26:53,25Z" << base + 250;
    QTest::newRow("+03:00") << "2025-03-14T12:26:53+03:00" << base;
    QTest::newRow("+0300") << "2025-03-14T12:26:53+0300" << base;
    QTest::newRow("+03") << "2025-03-14T12:26:53+03" << base;
    QTest::newRow("-03:30") << "2025-03-14T05:56:53-03:30" << base;
    QTest::newRow("+00:00") << "2025-03-14T09:26:53+00:00" << base;
    // 01:26:53 on the 15th less 16 hours is 09:26:53 on the 14th, so applying the offset has to
    // move the date too.
    QTest::newRow("offset across midnight") << "2025-03-15T01:26:53+16:00" << base;
    QTest::newRow("blank separator") << "2025-03-14 09:26:53Z" << base;
    QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << qint64(1709164800000);
    QTest::newRow("epoch") << "1970-01-01T00:00:00Z" << qint64(0);
    // A negative count is a valid result, so it cannot double as an error mark.
    QTest::newRow("before epoch") << "1969-12-31T23:59:59Z" << qint64(-1000);
  }

  void instants() {
    QFETCH(QString, text);
    QFETCH(qint64, msecs);
    const std::optional<QDateTime> t = parseIsoTime(text);
    QVERIFY(t);
    QCOMPARE(t->toMSecsSinceEpoch(), msecs);
    // A text with an offset such as +03:00 also comes back as UTC: the offset is used up in the
    // conversion and not kept.
    QCOMPARE(t->timeSpec(), Qt::UTC);
  }

  void localTimes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected");
    QTest::newRow("seconds") << "2025-03-14T09:26:53"
                             << QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53), Qt::LocalTime);
    QTest::newRow("fraction") << "2025-03-14T09:26:53.250"
                              << QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53, 250), Qt::LocalTime);
    QTest::newRow("no seconds") << "2025-03-14T09:26"
                                << QDateTime(QDate(2025, 3, 14), QTime(9, 26), Qt::LocalTime);
    QTest::newRow("date only") << "2025-03-14"
                               << QDateTime(QDate(2025, 3, 14), QTime(0, 0), Qt::LocalTime);
  }

  void localTimes() {
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    const std::optional<QDateTime> t = parseIsoTime(text);
    QVERIFY(t);
    // An equal instant would not show that the result is marked as local time, so the spec is
    // compared as well.
    QCOMPARE(t->timeSpec(), Qt::LocalTime);
    QCOMPARE(t->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    QCOMPARE(t->time(), expected.time());
  }

  void invalid_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("word") << "yesterday";
    QTest::newRow("month 13") << "2025-13-14T09:26:53Z";
    // Well-formed digits are not enough; the date has to exist in the calendar.
    QTest::newRow("30 February") << "2025-02-30T00:00:00Z";
    QTest::newRow("29 February, no leap year") << "2025-02-29T00:00:00Z";
    QTest::newRow("minute 60") << "2025-03-14T09:60:00Z";
    QTest::newRow("second 60") << "2025-03-14T09:26:60Z";
    QTest::newRow("hour 25") << "2025-03-14T25:00:00Z";
    QTest::newRow("offset hour 25") << "2025-03-14T09:26:53+25:00";
    // Blanks around the text are not trimmed but make it invalid.
    QTest::newRow("trailing blank") << "2025-03-14T09:26:53Z ";
    QTest::newRow("leading blank") << " 2025-03-14T09:26:53Z";
    QTest::newRow("text after zone") << "2025-03-14T09:26:53Zx";
    QTest::newRow("no fraction digits") << "2025-03-14T09:26:53.Z";
    QTest::newRow("one-digit month") << "2025-3-14T09:26:53Z";
    // The second character is a capital letter O, not a zero.
    QTest::newRow("letters in the year") << "2O25-03-14T09:26:53Z";
  }

  void invalid() {
    QFETCH(QString, text);
    QVERIFY(!parseIsoTime(text));
  }

  // The hand-read form and Qt's own reader must agree wherever both apply.
  void agreesWithQt_data() {
    QTest::addColumn<QString>("text");
    for (const char* s :
         {"2025-03-14T09:26:53Z", "2025-03-14T09:26:53.999Z", "2025-03-14T09:26:53.0005Z",
          "2025-12-31T23:59:59.9996Z", "2025-03-14T09:26:53+05:45", "2025-03-14T09:26:53-11:00",
          "2000-02-29T12:00:00Z", "2025-03-14T09:26:53", "2025-06-30T23:59:59.123",
          "0001-01-01T00:00:00Z", "9999-12-31T23:59:59Z"})
      QTest::newRow(s) << QString(s);
  }

  void agreesWithQt() {
    QFETCH(QString, text);
    const QDateTime qt = QDateTime::fromString(text, Qt::ISODateWithMs);
    // Qt has to accept the text itself, or the comparison below would be against an invalid time.
    QVERIFY(qt.isValid());
    const std::optional<QDateTime> t = parseIsoTime(text);
    QVERIFY(t);
    QCOMPARE(t->toMSecsSinceEpoch(), qt.toMSecsSinceEpoch());
  }
};

QTEST_GUILESS_MAIN(TestModelsTime)
#include "tst_models_time.moc"
