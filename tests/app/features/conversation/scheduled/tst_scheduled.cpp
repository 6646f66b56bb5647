// Scheduled messages: the offer of the schedule flow, the send time in UTC,
// the label forms, the flow's cancellations, and the list's cancel.

#include <QtTest>
#include <ctime>

#include "core/util/time_format.h"
#include "app/features/conversation/feed_fixture.h"
#include "features/conversation/presentation/scheduled/date_time_picker.h"
#include "features/conversation/presentation/scheduled/scheduled_messages.h"

using namespace zelvo;
using namespace zelvo::test;

// Checks scheduling a message from the offered time to the list entry and its cancellation. The
// pure rules for offer, send time, labels and ids are called with fixed dates; the model tests run
// against the fixture's local service. The model goes from date to time to text and back to idle,
// and a completed flow sends the message and reloads the list. Failures arrive as signals with a
// text, while the awaited task itself still ends well. Expected times rest on the UTC+3 zone that
// main sets before anything else runs.
class TestScheduled : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(fx.start()); }
  void cleanup() {
    TimeFormat::setClock({});
    fx.stop();
  }

  void offerAtHalfPastEleven();
  void lastDateAYearOn();
  void sendTimeIsUtcWithZeroSeconds();
  void labels_data();
  void labels();
  void itemIds_data();
  void itemIds();
  void datePickerKeepsRange();
  void eachCancellationSendsNothing_data();
  void eachCancellationSendsNothing();
  void scheduleThenCancel();
  void refusedScheduleShowsServiceText();
  void failedCancelKeepsList();
  void itemsWithoutIdCannotBeCancelled();

 private:
  qint64 chat() { return fx.makeGroup(0); }
  // Counts just the POSTs to this conversation's list. The method must be compared too, because
  // loading the list uses the same path.
  int posts(qint64 cid) const {
    int n = 0;
    for (const auto& r : fx.service->requests())
      if (r.method == "POST" && r.path == QStringLiteral("/api/v1/conversations/%1/scheduled").arg(cid)) ++n;
    return n;
  }
  // Builds a time in the process's local zone, which main fixes at UTC+3.
  static QDateTime local(const QDate& d, int h, int m) { return QDateTime(d, QTime(h, m), Qt::LocalTime); }

  FeedFixture fx;
};

void TestScheduled::offerAtHalfPastEleven() {
  const QDate day(2026, 3, 14);
  const auto offer = scheduled_rules::offerAt(local(day, 23, 30));
  QCOMPARE(offer.firstDate, day);
  // The offer lies one hour ahead: 23:30 becomes 00:30, which belongs to the next day. The first
  // selectable date stays today, so initial and first date differ here.
  QCOMPARE(offer.initialDate, day.addDays(1));
  QCOMPARE(offer.hour, 0);
  QCOMPARE(offer.minute, 30);
}

void TestScheduled::lastDateAYearOn() {
  // No 29 February lies between these dates, so 365 days end on the same day of the next year.
  QCOMPARE(scheduled_rules::offerAt(local(QDate(2026, 3, 14), 10, 0)).lastDate, QDate(2027, 3, 14));
  // A leap year: 365 days, not the same date.
  QCOMPARE(scheduled_rules::offerAt(local(QDate(2028, 1, 10), 10, 0)).lastDate, QDate(2029, 1, 9));
}

void TestScheduled::sendTimeIsUtcWithZeroSeconds() {
  // This program runs at UTC+3.
  const QDate tomorrow = QDate::currentDate().addDays(1);
  // 20:30 at UTC+3 is 17:30 UTC on the same date. A time before 03:00 would move the UTC date back
  // by a day, and the expected string below could not reuse tomorrow's date.
  const QDateTime s = scheduled_rules::sendTime(tomorrow, 20, 30);
  QCOMPARE(s.time().second(), 0);
  QVERIFY(awaitTask(fx.repository->scheduleMessage(chat(), QStringLiteral("Привет"), s)).ok());
  // Reads the newest recorded request, so it must follow the awaited call directly, with no other
  // request in between.
  const QJsonObject body = QJsonDocument::fromJson(fx.service->requests().last().body).object();
  QCOMPARE(body.value(QLatin1String("scheduled_at")).toString(),
           tomorrow.toString(Qt::ISODate) + QStringLiteral("T17:30:00.000Z"));
}

void TestScheduled::labels_data() {
  QTest::addColumn<QString>("at");  // as the service sends it; this program runs at UTC+3
  QTest::addColumn<QString>("subtitle");
  const QString now = QStringLiteral("2026-06-10T12:00:00");
  QTest::newRow("today") << "2026-06-10T06:00:00.000Z" << "Отправится 09:00";
  QTest::newRow("later this year") << "2026-12-15T06:00:00.000Z" << "Отправится 15 дек. в 09:00";
  // Midnight UTC is 03:00 local on the same day. A different year switches the label to the
  // numeric date with a two-digit year.
  QTest::newRow("next year") << "2027-01-01T00:00:00.000Z" << "Отправится 01.01.27 в 03:00";
  QTest::newRow("absent") << "" << "—";
  QTest::newRow("unparsable") << "soon" << "—";
}

void TestScheduled::labels() {
  QFETCH(QString, at);
  // The current time is passed in, so which label form applies does not depend on the day the test
  // runs.
  const QDateTime now = local(QDate(2026, 6, 10), 12, 0);
  QJsonObject item{{"id", 1}, {"body", "x"}};
  // An empty cell leaves the key out altogether, so the "absent" row tests a missing field and not
  // an empty string.
  if (!at.isEmpty()) item.insert(QStringLiteral("scheduled_at"), at);
  QTEST(scheduled_rules::subtitle(item, now), "subtitle");
  // The dialog's title has the same forms.
  QCOMPARE(scheduled_rules::dialogTitle(local(QDate(2026, 6, 10), 21, 5), now), QStringLiteral("Отправить 21:05"));
  // The day after the reference date already gets the day and month; the time alone is for the
  // same day.
  QCOMPARE(scheduled_rules::dialogTitle(local(QDate(2026, 6, 11), 9, 0), now),
           QStringLiteral("Отправить 11 июн. в 09:00"));
}

void TestScheduled::itemIds_data() {
  QTest::addColumn<QByteArray>("item");
  QTest::addColumn<QString>("id");  // empty: none, so the row offers no cancel
  QTest::newRow("integer") << QByteArray(R"({"id":5})") << "5";
  QTest::newRow("fraction") << QByteArray(R"({"id":6.5})") << "";
  QTest::newRow("text") << QByteArray(R"({"id":"7"})") << "";
  // The number is whole but larger than a signed 64-bit integer can hold, so it must be refused
  // and not cut to some other id.
  QTest::newRow("beyond 64 bits") << QByteArray(R"({"id":89223372036854775808})") << "";
  QTest::newRow("absent") << QByteArray("{}") << "";
}

void TestScheduled::itemIds() {
  QFETCH(QByteArray, item);
  const auto id = scheduled_rules::itemId(QJsonDocument::fromJson(item).object());
  // No id and an empty text stand for the same thing here, which lets one string column cover both
  // outcomes.
  QTEST(id ? QString::number(*id) : QString(), "id");
}

void TestScheduled::datePickerKeepsRange() {
  DatePickerModel picker;
  // The arguments are the first date, the initially selected one and the last one. The selected
  // day differs from the first so that a refused selection can be told from a jump to the start of
  // the range.
  picker.configure(QDate(2026, 12, 16), QDate(2026, 12, 17), QDate(2027, 12, 16));
  QCOMPARE(picker.selected(), QDate(2026, 12, 17));
  QVERIFY(!picker.canGoBack());
  QCOMPARE(picker.monthTitle(), QStringLiteral("Декабрь 2026"));
  // 2026-12-01 is a Tuesday: the grid starts on Monday 30 November.
  QCOMPARE(picker.cellDate(0), QDate(2026, 11, 30));
  // Cells count from 30 November at 0, so 1 December is cell 1 and 15 December is cell 15. It is
  // visible in the grid but one day before the range, and the selection must not move.
  picker.select(1 + 14);  // 15 December: before the first date
  QCOMPARE(picker.selected(), QDate(2026, 12, 17));
  // December 2027 is 12 steps away; the other 8 calls must have no effect, because the last date
  // lies in that month.
  for (int i = 0; i < 20; ++i) picker.nextMonth();
  QCOMPARE(picker.monthTitle(), QStringLiteral("Декабрь 2027"));
  QVERIFY(!picker.canGoForward());
}

void TestScheduled::eachCancellationSendsNothing_data() {
  QTest::addColumn<int>("stopAt");  // 0 date picker, 1 time picker, 2 dialog, 3 blank text, 4 empty text
  QTest::newRow("date picker dismissed") << 0;
  QTest::newRow("time picker dismissed") << 1;
  QTest::newRow("dialog cancelled") << 2;
  QTest::newRow("blank text") << 3;
  QTest::newRow("empty text") << 4;
}

void TestScheduled::eachCancellationSendsNothing() {
  QFETCH(int, stopAt);
  const qint64 cid = chat();
  ScheduledMessagesModel model;
  model.attach(fx.repository);
  model.setConversationIdValue(double(cid));
  model.begin();
  QCOMPARE(model.step(), QStringLiteral("date"));
  if (stopAt == 0) {
    model.dismiss();
  } else {
    // Takes the offered date, or today when the model has none, so that the flow moves on to the
    // time step.
    model.pickDate(model.initialDate().isValid() ? model.initialDate() : QDate::currentDate());
    QCOMPARE(model.step(), QStringLiteral("time"));
    if (stopAt == 1) {
      model.dismiss();
    } else {
      model.pickTime(model.initialHour(), model.initialMinute());
      QCOMPARE(model.step(), QStringLiteral("text"));
      if (stopAt == 2) model.dismiss();
      else model.submitText(stopAt == 3 ? QStringLiteral("  \n ") : QString());
    }
  }
  QCOMPARE(model.step(), QStringLiteral("idle"));
  // Lets queued work run first, so a request started late would still be counted.
  QCoreApplication::processEvents();
  QCOMPARE(posts(cid), 0);
}

void TestScheduled::scheduleThenCancel() {
  const qint64 cid = chat();
  ScheduledMessagesModel model;
  model.attach(fx.repository);
  model.setConversationIdValue(double(cid));
  // The model reports loading as soon as it has a conversation, before its first list has arrived.
  QVERIFY(model.loading());
  QVERIFY(awaitTask(model.load()).ok());
  QVERIFY(!model.loading());
  QCOMPARE(model.count(), 0);

  model.begin();
  model.pickDate(QDate::currentDate().addDays(1));
  model.pickTime(9, 0);
  // Compares the ending alone, as the date part depends on the day the test runs.
  QVERIFY(model.dialogTitle().endsWith(QStringLiteral(" в 09:00")));
  // The spy must exist before the text is submitted. Once the signal has come, the reloaded list
  // is expected to be in place, so the row is read without further waiting.
  QSignalSpy done(&model, &ScheduledMessagesModel::operationFinished);
  model.submitText(QStringLiteral("  Завтра утром  "));
  QVERIFY(done.wait(test::deadline(10000)));
  QCOMPARE(model.count(), 1);
  // The spaces around the submitted text are gone in the stored message.
  QCOMPARE(model.data(model.index(0), ScheduledMessagesModel::BodyRole).toString(), QStringLiteral("Завтра утром"));
  QVERIFY(model.data(model.index(0), ScheduledMessagesModel::SubtitleRole).toString().endsWith(QStringLiteral(" в 09:00")));
  QVERIFY(model.data(model.index(0), ScheduledMessagesModel::CanCancelRole).toBool());

  const qint64 id = qint64(model.data(model.index(0), ScheduledMessagesModel::ItemIdRole).toDouble());
  QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
  QVERIFY(awaitTask(model.cancelAndReload(id)).ok());
  QCOMPARE(model.count(), 0);
  // The reload after the cancellation takes out the one missing row with a single removal signal,
  // so a view can keep its other rows.
  QCOMPARE(removed.count(), 1);
}

void TestScheduled::refusedScheduleShowsServiceText() {
  const qint64 cid = chat();
  ScheduledMessagesModel model;
  model.attach(fx.repository);
  model.setConversationIdValue(double(cid));
  QSignalSpy failed(&model, &ScheduledMessagesModel::scheduleFailed);
  // A time earlier today is sent as it is; the service refuses it.
  QVERIFY(awaitTask(model.scheduleAndReload(QStringLiteral("x"), QDateTime::currentDateTime().addSecs(-7200))).ok());
  QCOMPARE(failed.count(), 1);
  QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Это время уже прошло."));
}

void TestScheduled::failedCancelKeepsList() {
  const qint64 cid = chat();
  // Put straight into the service's state, due in two days, so the list has an entry that the
  // model did not create and must load.
  fx.conversations().scheduled.append(local_service::DemoScheduled{
      fx.service->state().nextId(), cid, FeedFixture::kMe, QStringLiteral("a"), QDateTime::currentDateTimeUtc().addDays(2)});
  ScheduledMessagesModel model;
  model.attach(fx.repository);
  model.setConversationIdValue(double(cid));
  QVERIFY(awaitTask(model.load()).ok());
  QCOMPARE(model.count(), 1);
  QSignalSpy failed(&model, &ScheduledMessagesModel::cancelFailed);
  // No listed entry has this id, so the cancellation fails. The signal brings a general text and
  // the existing row must survive.
  QVERIFY(awaitTask(model.cancelAndReload(424242)).ok());
  QCOMPARE(failed.count(), 1);
  QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("Не удалось отменить"));
  QCOMPARE(model.count(), 1);
}

void TestScheduled::itemsWithoutIdCannotBeCancelled() {
  const qint64 cid = chat();
  // Queues this body for the list's path ahead of the model, so the load receives it. Status 200
  // makes it a successful answer with odd items, not a failed request.
  fx.service->failNextRaw(200, R"({"data":[{"body":"без id"},{"id":"7","body":"текстом"},{"id":8}]})",
                          "application/json", QStringLiteral("/api/v1/conversations/%1/scheduled").arg(cid));
  ScheduledMessagesModel model;
  model.attach(fx.repository);
  model.setConversationIdValue(double(cid));
  QVERIFY(awaitTask(model.load()).ok());
  // Items without a usable id are still listed; they merely lose the offer to cancel. The third
  // has an id but no body and no time, so it can be cancelled and shows an empty text and a dash.
  QCOMPARE(model.count(), 3);
  QVERIFY(!model.data(model.index(0), ScheduledMessagesModel::CanCancelRole).toBool());
  QVERIFY(!model.data(model.index(1), ScheduledMessagesModel::CanCancelRole).toBool());
  QVERIFY(model.data(model.index(2), ScheduledMessagesModel::CanCancelRole).toBool());
  QCOMPARE(model.data(model.index(2), ScheduledMessagesModel::BodyRole).toString(), QString());
  QCOMPARE(model.data(model.index(2), ScheduledMessagesModel::SubtitleRole).toString(), QStringLiteral("—"));
}

// Written out by hand because the time zone has to be set before Qt or a test touches local time.
int main(int argc, char** argv) {
  // Moscow time all year: the UTC conversions below are fixed.
  qputenv("TZ", "MSK-3");
  // Makes the C library read the changed variable before local times are worked out.
  tzset();
  // The tests wait for service replies, and that needs an application object for the event loop.
  QCoreApplication app(argc, argv);
  TestScheduled test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_scheduled.moc"
