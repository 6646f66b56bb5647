/*
 * Drives the state behind the user search sheet with typed text, a clock moved by hand and the
 * local service. Text goes in through textChanged, the clock is stepped past the typing pause, and
 * the reply then comes back over the real event loop, so the tests wait for searchDone or for the
 * row count. The sheet is built on the signed-in client's repository and clock, so cleanup
 * destroys it before stopAll.
 */
#include <QSignalSpy>
#include <QtTest>

#include "features/groups/presentation/user_search_sheet.h"
#include "features/search/data/search_repository.h"
#include "local_service/local_service.h"
#include "support/signed_in_test.h"

using namespace zelvo;
using namespace std::chrono_literals;

namespace {

constexpr const char* kSearch = "/api/v1/search";

QStringList names(const UserSearchModel& model) {
  QStringList out;
  for (const UserSearchRow& r : model.rows()) out << r.user.name;
  return out;
}

}  // namespace

class UserSearchSheetTest : public QObject, test::SignedInTest {
  Q_OBJECT

  std::unique_ptr<UserSearchSheetState> _sheet;

  // Stands for one finished query: 350 ms is just the pause that debounce() measures. Returns
  // before the reply arrives.
  void type(const QString& text) {
    _sheet->textChanged(text);
    _client->clock->advance(350ms);
  }

 private slots:
  void init() {
    QVERIFY(startSignedIn(1));
    _sheet = std::make_unique<UserSearchSheetState>(UserSearchSheetState::Deps{
        _client->container->readShared(searchRepositoryProvider), _client->clock});
  }
  void cleanup() {
    _sheet.reset();
    stopAll();
  }

  // Short queries make no request; one request per pause.
  void debounce() {
    _sheet->textChanged("б");
    _sheet->textChanged("бо");
    _sheet->textChanged("бор");
    // The clock stands still during the three edits, so 349 ms is one short for all of them.
    _client->clock->advance(349ms);
    QCOMPARE(_service->requestCount(kSearch), 0);
    QSignalSpy done(_sheet.get(), &UserSearchSheetState::searchDone);
    _client->clock->advance(1ms);
    QVERIFY(done.wait(test::deadline(5000)));
    QCOMPARE(_service->requestCount(kSearch), 1);
    QCOMPARE(_service->lastRequest(kSearch)->queryValue("q"), QString("бор"));
    QCOMPARE(names(*_sheet->model()), QStringList{"Борис Петров"});
    // Three characters, but one letter once trimmed: the rows go and no request is made.
    type(" б ");
    QCOMPARE(_service->requestCount(kSearch), 1);
    QCOMPARE(_sheet->model()->rowCount(), 0);
  }

  // A slow reply is dropped when the sheet closed, the query was cleared or a
  // newer search came meanwhile; a failure keeps what is shown.
  void staleRepliesIgnored_data() {
    QTest::addColumn<QString>("then");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("closed") << "close" << QStringList{};
    QTest::newRow("cleared") << "clear" << QStringList{};
    QTest::newRow("overtaken") << "newer" << QStringList{"Вера Кузнецова"};
  }
  void staleRepliesIgnored() {
    QFETCH(QString, then);
    QFETCH(QStringList, shown);
    QSignalSpy done(_sheet.get(), &UserSearchSheetState::searchDone);
    _service->delayNext(600, kSearch);
    type("бор");
    // The service must hold the first search before the next action, or that action would meet
    // only the typing pause.
    QTRY_COMPARE(_service->requestCount(kSearch), 1);
    if (then == "close") _sheet->close();
    if (then == "clear") type("");
    if (then == "newer") type("вера");
    // Every reply has come back: the slow one last.
    QTRY_COMPARE(done.count(), then == "newer" ? 2 : 1);
    // The last signal belongs to the delayed search; false says its reply was not applied.
    QCOMPARE(done.last().at(0).toBool(), false);
    QCOMPARE(names(*_sheet->model()), shown);
  }

  void failureKeepsResults() {
    type("бор");
    QTRY_COMPARE(_sheet->model()->rowCount(), 1);
    _service->failNext(500, {}, kSearch);
    QSignalSpy done(_sheet.get(), &UserSearchSheetState::searchDone);
    type("вера");
    QVERIFY(done.wait(test::deadline(5000)));
    QCOMPARE(names(*_sheet->model()), QStringList{"Борис Петров"});
  }

  void pickAfterCloseGivesNothing() {
    type("бор");
    QTRY_COMPARE(_sheet->model()->rowCount(), 1);
    QCOMPARE(_sheet->pick(0).value("id").toDouble(), 2.0);
    QCOMPARE(_sheet->pick(0).value("name").toString(), QString("Борис Петров"));
    _sheet->close();
    QVERIFY(_sheet->pick(0).isEmpty());
    QVERIFY(_sheet->pick(5).isEmpty());
  }
};

QTEST_MAIN(UserSearchSheetTest)
#include "tst_user_search_sheet.moc"
