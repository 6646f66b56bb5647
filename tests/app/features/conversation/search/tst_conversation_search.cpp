/*
 * Runs a conversation search against a local service holding one group with three posts, and
 * checks when a request goes out, which reply counts and what a failure leaves behind. Typing
 * waits for a pause that fireDebounce() ends at once, so the tests need not sit through it. What
 * was sent is read from the service's log, what came of it from the search object.
 */
#include <QSignalSpy>
#include <QtTest>

#include "features/conversation/presentation/search/conversation_search.h"
#include "app/features/conversation/feed_fixture.h"

using namespace zelvo;

class TestConversationSearch : public QObject {
  Q_OBJECT

  test::FeedFixture _f;
  qint64 _cid = 0;
  QStringList _snacks;
  std::unique_ptr<ConversationSearch> _search;

  QString path() const { return QStringLiteral("/api/v1/conversations/%1/messages/search").arg(_cid); }
  int searches() const { return _f.service->requestCount(path()); }
  QString lastQuery() const {
    auto r = _f.service->lastRequest(path());
    return r ? r->query.toString(QUrl::FullyDecoded) : QStringLiteral("<none>");
  }

 private slots:
  void init() {
    QVERIFY(_f.start());
    _cid = _f.makeGroup(0);
    // "груша" stands in two posts and "слива" in one; the row counts 2 and 1 below rest on these
    // texts.
    _f.post(_cid, test::FeedFixture::kPeer, QStringLiteral("яблоко и груша"));
    _f.post(_cid, test::FeedFixture::kMe, QStringLiteral("просто груша"));
    _f.post(_cid, test::FeedFixture::kPeer, QStringLiteral("слива"));
    _snacks.clear();
    _search = std::make_unique<ConversationSearch>(_f.repository, _cid, [this](QString t) { _snacks << t; });
    _search->open();
    // Requests made during setup are dropped, so a test counts from zero.
    _f.service->clearLog();
  }
  void cleanup() {
    _search.reset();
    _f.stop();
  }

  void blankWithAllSendsNothing() {
    _search->setQuery("   ");
    _search->fireDebounce();
    QCOMPARE(searches(), 0);
    QVERIFY(!_search->done());
  }

  void emptyWithTypeSendsTypeOnly() {
    QSignalSpy settled(_search.get(), &ConversationSearch::settled);
    // A change of type searches without fireDebounce(); with no text, the query has no q part at
    // all.
    _search->setType("photo");
    QVERIFY(settled.wait(test::deadline(5000)));
    QCOMPARE(lastQuery(), QString("type=photo"));
    QVERIFY(_search->done());
    QVERIFY(_search->empty());
  }

  void onePausedRequestAndHits() {
    QSignalSpy settled(_search.get(), &ConversationSearch::settled);
    _search->setQuery("г");
    _search->setQuery("гр");
    _search->setQuery("груша");
    // Three edits share one pause, so one request goes out, with the last text.
    QVERIFY(_search->debouncePending());
    QCOMPARE(searches(), 0);
    _search->fireDebounce();
    QVERIFY(settled.wait(test::deadline(5000)));
    QCOMPARE(searches(), 1);
    QCOMPARE(lastQuery(), QString("q=груша"));
    QCOMPARE(_search->hits()->rowCount(), 2);
    const QModelIndex first = _search->hits()->index(0);
    QVERIFY(!_search->hits()->data(first, SearchHitsModel::AuthorRole).toString().isEmpty());
    const double id = _search->pick(0);
    QVERIFY(id > 0);
    QVERIFY(!_search->searching());
  }

  void closingVoidsALateReply() {
    _search->setQuery("груша");
    _search->fireDebounce();
    QVERIFY(_search->loading());
    _search->close();
    _search->open();
    QTest::qWait(200);  // the reply arrives and is dropped
    QVERIFY(!_search->done());
    QVERIFY(!_search->loading());
    QVERIFY(_search->empty());
    QCOMPARE(_search->text(), QString());
    QCOMPARE(_search->type(), QString("all"));
  }

  void newerSearchWins() {
    QSignalSpy settled(_search.get(), &ConversationSearch::settled);
    _search->setQuery("груша");
    _search->fireDebounce();
    _search->setQuery("слива");
    _search->fireDebounce();
    QVERIFY(settled.wait(test::deadline(5000)));
    // Gives the older reply time to arrive; were it accepted, two rows for "груша" would replace
    // the one for "слива".
    QTest::qWait(100);
    QCOMPARE(_search->hits()->rowCount(), 1);
    QCOMPARE(_search->hits()->data(_search->hits()->index(0), SearchHitsModel::PreviewRole).toString(),
             QString("слива"));
  }

  void clearedQueryVoidsAPendingReply() {
    _search->setQuery("груша");
    _search->fireDebounce();
    // An emptied query sends nothing new, yet it must still void the request in flight.
    _search->setQuery("");
    _search->fireDebounce();
    QTest::qWait(200);
    QVERIFY(!_search->done());
    QVERIFY(_search->empty());
  }

  void failureKeepsEarlierHits() {
    QSignalSpy settled(_search.get(), &ConversationSearch::settled);
    _search->setQuery("груша");
    _search->fireDebounce();
    QVERIFY(settled.wait(test::deadline(5000)));
    QCOMPARE(_search->hits()->rowCount(), 2);
    _f.service.reset();  // the service is gone
    // The held text is searched again with the new type, this time with nobody to answer.
    _search->setType("link");
    QVERIFY(settled.wait(test::deadline(10000)));
    QCOMPARE(_search->hits()->rowCount(), 2);
    QVERIFY(_search->done());
    QVERIFY(!_search->loading());
    QCOMPARE(_snacks, QStringList{"Не удалось выполнить поиск"});
  }
};

QTEST_GUILESS_MAIN(TestConversationSearch)
#include "tst_conversation_search.moc"
