// Reports against the local service: the reasons, what a report sends, the
// refusals, and the dialog in the running client with its snack bar only
// while the opener is still shown.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QtTest>

#include "core/widgets/overlays/overlays.h"
#include "features/auth/application/auth_controller.h"
#include "features/reports/data/report_repository.h"
#include "features/reports/presentation/report_dialog.h"
#include "local_service/local_service.h"
#include "support/await_task.h"
#include "support/client_window.h"
#include "support/signed_in_test.h"

using namespace zelvo;

namespace {

constexpr const char* kReasons = "/api/v1/reports/reasons";
constexpr const char* kReports = "/api/v1/reports";

}  // namespace

// Each data row runs between its own init and cleanup, so the service's request log and scripted
// replies start afresh every time. The model cases go through dialog(), which hands back a model
// whose reasons have settled. dialogAndSnack instead drops the signed-in client and drives a real
// window.
class TestReportDialog : public QObject, test::SignedInTest {
  Q_OBJECT

  std::unique_ptr<ReportDialogModel> dialog(qint64 userId, std::optional<qint64> messageId = {}) {
    // Ids go in as double, which holds whole numbers exactly up to 2^53. The message id is set
    // just when there is one, so a report from a profile carries no message_id.
    auto model = std::make_unique<ReportDialogModel>(_client->container->readShared(reportRepositoryProvider));
    model->setUserId(double(userId));
    model->setUserName("Борис Петров");
    if (messageId) model->setMessageIdValue(double(*messageId));
    model->start();
    // QTRY_VERIFY leaves the enclosing function with a bare return when it fails, which won't
    // compile in a function returning a pointer. The lambda gives it a void function to leave.
    // After a timeout the test is marked failed, yet dialog() still returns the model.
    [&] { QTRY_VERIFY(model->reasonsStatus() != "loading"); }();
    return model;
  }
  // Sent reports (the prefix also matches the reasons).
  int reportsSent() {
    int n = 0;
    // The path is compared whole and the method must be POST, so fetching the reasons adds nothing
    // to the count.
    for (const auto& r : _service->requests()) n += r.method == "POST" && r.path == kReports;
    return n;
  }
  // Takes the first message by that user in the order the service lists its conversations. 0 means
  // the user has written none, which is why body() checks for a value above 0 first.
  qint64 messageOf(qint64 userId) {
    for (qint64 cid : _service->state().conversations.conversationIds()) {
      const auto* c = _service->state().conversations.conversation(cid);
      for (const auto& m : c->messages)
        if (m->userId == userId) return m->id;
    }
    return 0;
  }

 private slots:
  void init() { QVERIFY(startSignedIn(1)); }
  void cleanup() { stopAll(); }

  // Both fields have to be present and be strings; a missing key, a number or a null gives an
  // empty optional instead of a half-filled reason.
  void reasonFromJson_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("parses");
    QTest::newRow("both") << QByteArray(R"({"value":"spam","label":"Спам"})") << true;
    QTest::newRow("no label") << QByteArray(R"({"value":"spam"})") << false;
    QTest::newRow("value a number") << QByteArray(R"({"value":1,"label":"Спам"})") << false;
    QTest::newRow("null value") << QByteArray(R"({"value":null,"label":"Спам"})") << false;
  }
  void reasonFromJson() {
    QFETCH(QByteArray, json);
    QTEST(ReportReason::fromJson(QJsonDocument::fromJson(json).object()).has_value(), "parses");
  }

  // The service's reasons in its order, asked for once; an empty list leaves
  // "Отправить" off; a failed or malformed list is not asked for again.
  void reasons() {
    auto model = dialog(2);
    QCOMPARE(model->reasonsStatus(), QString("loaded"));
    const QVariantList list = model->reasonsList();
    QCOMPARE(list.size(), 6);
    QCOMPARE(list.first().toMap().value("label").toString(), QString("Спам"));
    QCOMPARE(list.last().toMap().value("value").toString(), QString("other"));
    model->start();
    QCOMPARE(_service->requestCount(kReasons), 1);
    QVERIFY(!model->canSend());
    // A value that isn't among the loaded reasons doesn't count as a choice, so sending stays off.
    model->choose("no-such-reason");
    QVERIFY(!model->canSend());
    model->choose("spam");
    QVERIFY(model->canSend());

    // The reply is scripted before dialog() because dialog() starts the fetch at once.
    _service->failNext(200, QJsonObject{{"data", QJsonArray{}}}, kReasons);
    auto empty = dialog(2);
    QCOMPARE(empty->reasonsStatus(), QString("loaded"));
    QVERIFY(empty->reasonsList().isEmpty());
    QVERIFY(!empty->canSend());
    empty->submit("");
    QCOMPARE(reportsSent(), 0);

    _service->failNext(500, {}, kReasons);
    auto failed = dialog(2);
    QCOMPARE(failed->reasonsStatus(), QString("failed"));
    _service->malformedNext(kReasons);
    auto malformed = dialog(2);
    QCOMPARE(malformed->reasonsStatus(), QString("failed"));
    // Four models, one request each: loaded, empty, failed and malformed. A retry after either
    // failure would raise the count above 4.
    QCOMPARE(_service->requestCount(kReasons), 4);
  }

  // QJsonObject::keys() returns sorted names, so the expected lists are alphabetical. A comment of
  // blanks is left out of the body altogether; reading the absent key gives "", which is what
  // sentComment holds for those rows.
  void body_data() {
    QTest::addColumn<bool>("withMessage");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("sentComment");
    QTest::newRow("from the profile, blank comment") << false << "   \n " << QStringList{"reason", "user_id"} << "";
    QTest::newRow("from the message menu") << true << "" << QStringList{"message_id", "reason", "user_id"} << "";
    QTest::newRow("comment trimmed") << false << "  спамит в личке \n" << QStringList{"comment", "reason", "user_id"}
                                     << "спамит в личке";
  }
  void body() {
    QFETCH(bool, withMessage);
    QFETCH(QString, comment);
    const qint64 message = messageOf(2);
    QVERIFY(message > 0);
    auto model = dialog(2, withMessage ? std::optional<qint64>(message) : std::nullopt);
    QCOMPARE(model->headline(), withMessage ? QString("Жалоба на Борис Петров и его сообщение.")
                                            : QString("Жалоба на Борис Петров."));
    model->choose("abuse");
    QSignalSpy sent(model.get(), &ReportDialogModel::sent);
    model->submit(comment);
    // Sending begins inside submit(), before control returns to the event loop, and canSend()
    // drops with it. That closes the gap in which a second click could send the report twice.
    QVERIFY(model->sending());
    QVERIFY(!model->canSend());
    QTRY_COMPARE(sent.count(), 1);
    const QJsonObject body = _service->lastRequest(kReports)->json();
    QStringList keys = body.keys();
    QTEST(keys, "keys");
    QCOMPARE(body.value("user_id").toInteger(), qint64(2));
    QCOMPARE(body.value("reason").toString(), QString("abuse"));
    if (withMessage) QCOMPARE(body.value("message_id").toInteger(), message);
    QTEST(body.value("comment").toString(), "sentComment");
  }

  // A refusal shows under the comment; the reason stays and a second send works.
  void refused() {
    auto model = dialog(2);
    model->choose("spam");
    // Scripted after dialog() has fetched the reasons: their path begins with the same text as the
    // reports path, and the refusal is meant for the report.
    _service->failNext(429, {}, kReports);
    model->submit("x");
    QTRY_VERIFY(!model->sending());
    QCOMPARE(model->error(), QString("Слишком много запросов. Попробуйте позже."));
    QCOMPARE(model->chosen(), QString("spam"));
    QSignalSpy sent(model.get(), &ReportDialogModel::sent);
    model->submit("x");
    // The old error goes as soon as the second attempt starts, without waiting for its reply.
    QCOMPARE(model->error(), QString());
    QTRY_COMPARE(sent.count(), 1);
  }

  // In the running client: "Отмена" and a tap outside send nothing and say
  // nothing; a sent report says so only while the opener is shown.
  void dialogAndSnack_data() {
    QTest::addColumn<QString>("ending");
    QTest::newRow("sent") << "sent";
    QTest::newRow("sent after the opener went") << "opener gone";
    QTest::newRow("cancel") << "cancel";
    QTest::newRow("outside") << "outside";
  }
  void dialogAndSnack() {
    QFETCH(QString, ending);
    // The window below brings its own container, so the fixture's client goes first; both use the
    // same service.
    _client.reset();
    test::ClientWindow client(*_service, QSize(1100, 760));
    QVERIFY(client.started);
    AuthController& auth = client.container.read(authControllerProvider);
    QTRY_VERIFY(auth.state().status != AuthStatus::Unknown);
    auth.login("anna@zelvo.local", QString::fromLatin1(local_service::State::kDemoPassword));
    QTRY_COMPARE_WITH_TIMEOUT(client.router().location(), QString("/chats"), 10000);
    // A bare item stands in for whatever opened the dialog. The QPointer passed on turns null when
    // the item is deleted, which lets the "opener gone" row play out.
    auto* opener = new QQuickItem(client.window.contentItem());
    const int snacks = Overlays::instance()->snackSerial();
    showReportDialog(QPointer<QQuickItem>(opener), 2, "Борис Петров", messageOf(2));
    QQuickItem* dlg = nullptr;
    QTRY_VERIFY((dlg = client.find("reportDialog")) && dlg->isVisible());
    QTRY_VERIFY(client.find("reportReason_spam") && client.find("reportReason_spam")->isVisible());
    // Clicks land at coordinates worked out at that moment, so the dialog has to be at rest before
    // the first one.
    QTest::qWait(300);
    auto click = [&](QQuickItem* item) {
      const QPointF c = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
      QTest::mouseClick(&client.window, Qt::LeftButton, {}, c.toPoint());
    };
    QVERIFY(!client.find("reportSend")->isEnabled());
    click(client.find("reportReason_spam"));
    QTRY_VERIFY(client.find("reportSend")->isEnabled());
    // Deleted before the click, so the report goes out and its reply arrives with no opener left.
    if (ending == "opener gone") delete opener;
    if (ending == "sent" || ending == "opener gone") click(client.find("reportSend"));
    if (ending == "cancel") click(client.find("reportCancel"));
    // In a window of 1100 by 760 this point lies near the lower left corner, away from the dialog.
    if (ending == "outside") QTest::mouseClick(&client.window, Qt::LeftButton, {}, QPoint(10, 700));
    QTRY_COMPARE(Overlays::instance()->count(), 0);
    // A stray request or snack bar would come slightly late; the pause gives it time to show
    // before its absence is checked.
    QTest::qWait(50);
    const bool reported = ending == "sent" || ending == "opener gone";
    QCOMPARE(reportsSent(), reported ? 1 : 0);
    if (ending == "sent") {
      QCOMPARE(Overlays::instance()->snackText(), QString("Жалоба отправлена. Мы её рассмотрим."));
      QCOMPARE(_service->lastRequest(kReports)->json().value("message_id").toInteger(), messageOf(2));
    } else {
      // The serial is compared, not the text: an unchanged number means no snack bar was raised
      // since before the dialog opened.
      QCOMPARE(Overlays::instance()->snackSerial(), snacks);
    }
    if (ending != "opener gone") delete opener;
  }
};

QTEST_MAIN(TestReportDialog)
#include "tst_report_dialog.moc"
