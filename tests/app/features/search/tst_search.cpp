/*
 * Checks search from the request on the wire up to the rows on screen, against the local service.
 * The repository cases cover query encoding, reply parsing and the length bound. The sidebar cases
 * set a committed text, from which the container derives the current query; the full-page cases
 * feed text to a screen state that waits on the client's test clock. Replies are scripted on the
 * service before the text that triggers the request, and request counts show when a search did or
 * did not go out.
 */
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include "core/widgets/kit/input_bound.h"
#include "core/widgets/kit/input_limits.h"
#include "features/search/application/sidebar_search.h"
#include "features/search/data/search_repository.h"
#include "features/search/presentation/search_module.h"
#include "features/search/presentation/search_screen_state.h"
#include "support/await_task.h"
#include "support/signed_in_test.h"

using namespace zelvo;
using namespace std::chrono_literals;
using test::awaitTask;

namespace {

constexpr const char* kSearch = "/api/v1/search";

QList<qint64> userIds(const SearchResults& r) {
  QList<qint64> ids;
  for (const User& u : r.users) ids << u.id;
  return ids;
}

// Flattens each row to "kind:title:subtitle" so that order and content are compared in one go. A
// person without a username ends in a bare colon, as in "user:Вера:".
QStringList rowKinds(const SearchResultsModel& model) {
  QStringList kinds;
  for (const SearchRow& row : model.rows()) kinds << row.kind + ":" + row.title + ":" + row.subtitle;
  return kinds;
}

}  // namespace

class SearchTest : public QObject, test::SignedInTest {
  Q_OBJECT

  SearchRepository& repository() { return _client->container->read(searchRepositoryProvider); }
  // Tests write the text here and read the outcome from sidebar(); both come from the same
  // container, so setting one moves the other.
  SidebarSearchText& committed() { return _client->container->read(sidebarSearchProvider); }
  SidebarSearch& sidebar() { return _client->container->read(sidebarSearchResultsProvider); }

 private slots:
  void init() {
    QVERIFY(startSignedIn(1));
    // Requests made while signing in are wiped, so the log starts with what the test itself
    // causes.
    _service->clearLog();
  }
  void cleanup() { stopAll(); }

  // Each text holds characters that mean something else in a URL. Unescaped, "a&b" would split
  // into two query items, "#y" would be cut off as a fragment, and "+" may be read back as a
  // space.
  void queryReachesTheServiceIntact_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("plus signs") << "c++";
    QTest::newRow("ampersand") << "a&b";
    QTest::newRow("equals and hash") << "x=1#y";
    QTest::newRow("percent") << "100%";
    QTest::newRow("space") << "Анна С";
    QTest::newRow("slash and question mark") << "a/b?c";
  }
  void queryReachesTheServiceIntact() {
    QFETCH(QString, text);
    QVERIFY(awaitTask(repository().search(text)).ok());
    const auto request = _service->lastRequest(kSearch);
    QVERIFY(request);
    QCOMPARE(request->path, QString(kSearch));
    // One item proves that nothing in the text was taken for a separator; the next check proves
    // that the text came back unchanged.
    QCOMPARE(request->query.queryItems().size(), 1);
    QCOMPARE(request->queryValue("q"), text);
  }

  // Both lists must sit at the top level as arrays: a missing, null or nested list spoils the
  // whole reply. A bad entry inside a list costs just that entry, so "one bad user" still ends
  // with one user out of two.
  void replyShapes_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("outcome");  // "ok:<users>:<conversations>", "reply" or "api"
    QTest::newRow("both lists") << 200
                                << QByteArray(R"({"users":[{"id":2,"name":"Борис"}],"conversations":[{"id":7,"type":"group","name":"Дизайн"}]})")
                                << "ok:1:1";
    QTest::newRow("both empty") << 200 << QByteArray(R"({"users":[],"conversations":[]})") << "ok:0:0";
    QTest::newRow("users missing") << 200 << QByteArray(R"({"conversations":[]})") << "reply";
    QTest::newRow("conversations null") << 200 << QByteArray(R"({"users":[],"conversations":null})") << "reply";
    QTest::newRow("under data") << 200 << QByteArray(R"({"data":{"users":[],"conversations":[]}})") << "reply";
    QTest::newRow("one bad user") << 200
                                  << QByteArray(R"({"users":[{"id":"2","name":"x"},{"id":3,"name":5}],"conversations":[]})")
                                  << "ok:1:0";
    QTest::newRow("server error") << 500 << QByteArray(R"({"message":"Сбой"})") << "api";
  }
  void replyShapes() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, outcome);
    // Despite its name, the call also serves replies with status 200; the status and body go out
    // as the row gives them.
    _service->failNextRaw(status, body, "application/json", kSearch);
    const auto result = awaitTask(repository().search("бо"));
    if (outcome.startsWith("ok:")) {
      QVERIFY(result.ok());
      // "ok:1:0" splits into "ok", "1" and "0": one user, no conversations. The result counts as
      // empty only when both numbers are 0.
      const QStringList n = outcome.split(':');
      QCOMPARE(result.value->users.size(), n[1].toInt());
      QCOMPARE(result.value->conversations.size(), n[2].toInt());
      QCOMPARE(result.value->isEmpty(), n[1] == "0" && n[2] == "0");
    } else if (outcome == "reply") {
      QVERIFY(result.errorAs<SearchReplyError>());
    } else {
      QCOMPARE(result.errorAs<ApiException>()->message(), QString("Сбой"));
    }
  }

  // The demo data answers Latin and Cyrillic, whatever the case.
  void demoNames_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("userId");
    QTest::newRow("Cyrillic, lower case") << "борис" << qint64(2);
    QTest::newRow("Latin, upper case") << "LENA" << qint64(10);
    QTest::newRow("username") << "zhanna" << qint64(7);
  }
  void demoNames() {
    QFETCH(QString, text);
    QFETCH(qint64, userId);
    const auto result = awaitTask(repository().search(text));
    QVERIFY(result.ok());
    // Checks for membership, not equality, since other people may match the same text.
    QVERIFY(userIds(*result.value).contains(userId));
  }

  void sidebarSearchesFromTwoCharacters() {
    // One letter, though two bytes in UTF-8: the limit of two counts characters, so no query is
    // made yet.
    committed().set("б");
    QVERIFY(!sidebar().searching());
    QVERIFY(!sidebar().current());
    committed().set("бо");
    QVERIFY(sidebar().searching());
    SearchQuery* query = sidebar().current();
    QCOMPARE(query->query(), QString("бо"));
    QVERIFY(query->loading());
    QTRY_COMPARE(query->state(), SearchQuery::Status::Ready);
    QVERIFY(userIds(query->results()).contains(2));
    QCOMPARE(_service->requestCount(kSearch), 1);
    // Clearing the text drops the current query and sends nothing, so the count stays at 1.
    committed().set("");
    QVERIFY(!sidebar().current());
    QCOMPARE(_service->requestCount(kSearch), 1);
  }

  // A slow reply to an older query never stands in for the newer one.
  void onlyTheNewestQueryShows() {
    SidebarSearch& search = sidebar();
    // The delay applies to the next search request, so it is set before "Бор" goes out and leaves
    // "Вера" unhindered.
    _service->delayNext(300, kSearch);
    committed().set("Бор");
    // Holding a share keeps the older query alive once the sidebar moves on. Without it the query
    // would be dropped, and its late reply could not be observed.
    std::shared_ptr<SearchQuery> older = _client->container->readShared(searchQueryProvider, QString("Бор"));
    QCOMPARE(search.current(), older.get());
    committed().set("Вера");
    SearchQuery* newer = search.current();
    QVERIFY(newer && newer != older.get());
    QTRY_COMPARE(newer->state(), SearchQuery::Status::Ready);
    // The older reply arrives after the newer one.
    QTRY_COMPARE(older->state(), SearchQuery::Status::Ready);
    QCOMPARE(search.current(), newer);
    QCOMPARE(search.current()->query(), QString("Вера"));
    // The newer results hold exactly user 3, so nothing from the "Бор" reply, which contains user
    // 2, has leaked in.
    QCOMPARE(userIds(newer->results()), QList<qint64>{3});
    QVERIFY(userIds(older->results()).contains(2));
  }

  // The results of a query that is no longer shown are dropped; typing it
  // again fetches it again.
  void aQueryTypedAgainIsFetchedAgain() {
    committed().set("бо");
    QTRY_VERIFY(!sidebar().current()->loading());
    committed().set("бор");
    QTRY_VERIFY(!sidebar().current()->loading());
    QCOMPARE(sidebar().current()->query(), QString("бор"));
    committed().set("бо");
    QTRY_VERIFY(!sidebar().current()->loading());
    // Three requests: "бо", "бор" and "бо" once more. A count of 2 would mean the first results
    // had been kept.
    QCOMPARE(_service->requestCount(kSearch), 3);
  }

  void failedSearchShowsAsFailed() {
    _service->failNext(500, {}, kSearch);
    committed().set("бо");
    QTRY_VERIFY(sidebar().current()->failed());
    QCOMPARE(sidebar().current()->status(), QString("error"));
    // A failure is not an empty result; otherwise the sidebar would claim that nobody matches.
    QVERIFY(!sidebar().current()->empty());
    // The service answered: the connection is not to blame.
    QCOMPARE(sidebar().current()->errorText(), SearchQuery::refusedHint());
  }

  void unreachableServiceBlamesTheConnection() {
    _service->stop();
    committed().set("бо");
    // Failing to connect may take longer than the default five seconds of QTRY_VERIFY, hence the
    // wider limit.
    QTRY_VERIFY_WITH_TIMEOUT(sidebar().current()->failed(), 20000);
    QCOMPARE(sidebar().current()->errorText(), SearchQuery::connectionHint());
  }

  // A pasted megabyte goes out as the first characters of the bound: the
  // request line stays small and the search runs.
  void longQueryIsSentBounded_data() {
    // The rows differ in how much a character grows on the wire. "a" stays one byte, "щ" becomes
    // six once percent-encoded, and a family emoji is 11 UTF-16 units and 25 bytes of UTF-8, so 75
    // when encoded.
    QTest::addColumn<QString>("text");
    QTest::newRow("a megabyte of letters") << QString(1024 * 1024, QLatin1Char('a'));
    QTest::newRow("a megabyte of Cyrillic") << QStringLiteral("щ").repeated(1024 * 1024);
    QTest::newRow("emoji of long clusters") << QStringLiteral("👩\u200d👩\u200d👧\u200d👦").repeated(100000);
  }
  void longQueryIsSentBounded() {
    QFETCH(QString, text);
    QVERIFY(awaitTask(repository().search(text)).ok());
    const auto request = _service->lastRequest(kSearch);
    QVERIFY(request);
    const QString sent = request->queryValue("q");
    QCOMPARE(sent, InputBound::leftCharacters(text, input_limits::kSearchQuery));
    // Measured in the encoded form, since that is what fills the request line.
    QVERIFY(request->query.toString(QUrl::FullyEncoded).size() < 64 * 1024);
  }

  // The text, the contacts mode and the results belong to the session.
  void signingOutEmptiesTheSidebarSearch() {
    // The module is given no container, yet it shows the text set through committed(): both look
    // at the same session state.
    SearchModule module;
    committed().set("бо");
    module.setContactsMode(true);
    QCOMPARE(module.query(), QString("бо"));
    QVERIFY(module.searching());
    QVERIFY(module.contactsMode());
    // The spies are attached before the logout, as the changes may be signalled while it is still
    // running.
    QSignalSpy queryChanged(&module, &SearchModule::queryChanged);
    QSignalSpy resultsChanged(&module, &SearchModule::resultsChanged);
    QVERIFY(awaitTask(_client->auth().logout()).ok());
    QTRY_VERIFY(queryChanged.count() > 0);
    QTRY_VERIFY(resultsChanged.count() > 0);
    QCOMPARE(module.query(), QString());
    QVERIFY(!module.searching());
    QVERIFY(!module.results());
    QVERIFY(!module.contactsMode());
  }

  void resultRows() {
    // The reply is scripted, so the text typed below matters only for being long enough to search.
    // Users come first in the reply, yet the rows must start with conversations.
    _service->failNextRaw(200,
                          R"({"users":[{"id":2,"name":"  борис","username":"boris"},{"id":3,"name":"Вера"}],
                              "conversations":[{"id":7,"type":"channel","name":"Новости"},
                                               {"id":8,"type":"group","name":"Дизайн"},
                                               {"id":9,"type":"private","name":"Анна"}]})",
                          "application/json", kSearch);
    committed().set("ан");
    QTRY_VERIFY(!sidebar().current()->loading());
    SearchResultsModel* model = sidebar().current()->model();
    // The subtitle of a conversation comes from its type, that of a person from the username.
    // Titles keep their leading spaces.
    QCOMPARE(rowKinds(*model), (QStringList{"conversation:Новости:Канал", "conversation:Дизайн:Группа",
                                            "conversation:Анна:Личный чат", "user:  борис:@boris", "user:Вера:"}));
    QCOMPARE(model->conversationCount(), 3);
    QCOMPARE(model->userCount(), 2);
    const QModelIndex first = model->index(0);
    // Three conversations take rows 0 to 2, so the first person is row 3 and opens the second
    // section.
    const QModelIndex person = model->index(3);
    QVERIFY(model->data(first, SearchResultsModel::FirstInSectionRole).toBool());
    QVERIFY(!model->data(model->index(1), SearchResultsModel::FirstInSectionRole).toBool());
    QVERIFY(model->data(person, SearchResultsModel::FirstInSectionRole).toBool());
    // Initials skip the leading spaces that the title keeps, and leave the letter in lower case.
    QCOMPARE(model->data(person, SearchResultsModel::InitialsRole).toString(), QString("б"));
    QCOMPARE(model->data(person, SearchResultsModel::SectionRole).toString(), QString("Люди"));
    QVERIFY(model->data(first, SearchResultsModel::ConversationRole).canConvert<Conversation>());
  }

  // The full-page search: 350 ms after the last change, one character is enough.
  void searchScreenDebounces() {
    // The second change at 200 ms restarts the wait, so the request is due at 550 ms. At 549 ms
    // nothing has gone out, although the first wait would have ended at 350 ms. The trailing space
    // of "ан " is trimmed before sending.
    SearchScreenState screen;
    screen.textChanged("а");
    // Loading shows from the first keystroke, while the wait is still running and no request
    // exists.
    QVERIFY(screen.loading());
    _client->clock->advance(200ms);
    screen.textChanged("ан ");
    _client->clock->advance(349ms);
    QCOMPARE(_service->requestCount(kSearch), 0);
    _client->clock->advance(1ms);
    QTRY_VERIFY(!screen.loading());
    QCOMPARE(_service->requestCount(kSearch), 1);
    QCOMPARE(_service->lastRequest(kSearch)->queryValue("q"), QString("ан"));
    QVERIFY(screen.hasResults());
    QVERIFY(screen.model()->count() > 0);
  }

  void searchScreenClearingShowsTheHint() {
    SearchScreenState screen;
    screen.textChanged("бо");
    _client->clock->advance(350ms);
    QTRY_VERIFY(!screen.loading());
    QVERIFY(screen.hasResults());
    screen.textChanged("ве");
    QVERIFY(screen.loading());
    // Blank text counts as cleared. It cancels the pending "ве" as well as removing the rows for
    // "бо"; a full second later the count is still 1.
    screen.textChanged("  ");
    QVERIFY(!screen.loading());
    QVERIFY(!screen.hasResults());
    QCOMPARE(screen.model()->count(), 0);
    _client->clock->advance(1s);
    QCOMPARE(_service->requestCount(kSearch), 1);
  }

  void searchScreenFailureKeepsWhatWasShown() {
    SearchScreenState screen;
    screen.textChanged("бо");
    _client->clock->advance(350ms);
    QTRY_VERIFY(!screen.loading());
    const int rows = screen.model()->count();
    QVERIFY(rows > 0);
    // Scripted after the first search has finished, so the failure meets "бор" and the rows of
    // "бо" are there to be kept.
    _service->failNext(500, {}, kSearch);
    screen.textChanged("бор");
    _client->clock->advance(350ms);
    QTRY_VERIFY(!screen.loading());
    QCOMPARE(_service->requestCount(kSearch), 2);
    QVERIFY(screen.hasResults());
    QCOMPARE(screen.model()->count(), rows);
  }

  void searchScreenEmptyResults() {
    SearchScreenState screen;
    screen.textChanged("нет такого имени");
    _client->clock->advance(350ms);
    QTRY_VERIFY(!screen.loading());
    // A finished search without matches still has results, just empty ones; that sets it apart
    // from the cleared screen, where hasResults() is false.
    QVERIFY(screen.hasResults());
    QVERIFY(screen.empty());
  }
};

QTEST_MAIN(SearchTest)
#include "tst_search.moc"
