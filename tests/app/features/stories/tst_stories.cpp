/*
 * Checks how the stories reply is read, how the feed loads, refetches and is dropped at sign-out,
 * and how the strip turns groups into rings. The reading and layout tests work on plain values;
 * the live ones sign in themselves, since only the service is started before each test. A live
 * test that needs a known feed queues its reply first, because the first use of the feed's
 * provider starts the fetch, and then waits for loading to end. Feeds are written as short strings
 * and rows are turned back into strings, so that a whole strip can be compared at once.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include "features/stories/presentation/stories_strip.h"
#include "features/stories/data/stories_feed.h"
#include "features/stories/data/stories_repository.h"
#include "support/await_task.h"
#include "support/signed_in_test.h"

using namespace zelvo;
using test::awaitTask;

namespace {

constexpr const char* kStories = "/api/v1/stories";

QJsonObject object(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

// A feed: each entry "<user id>:<name>:<stories>:<unseen 0/1>".
QByteArray feedJson(const QStringList& groups) {
  QJsonArray data;
  // Raised before use and never reset between groups, so ids are unique in the feed: "2:Борис:1:0"
  // and "3:Вера:2:1" give story 101, then 102 and 103.
  qint64 storyId = 100;
  for (const QString& g : groups) {
    // All four fields must be there, and a name cannot hold a colon. A blank name is kept as it
    // is.
    const QStringList f = g.split(':');
    QJsonArray stories;
    for (int i = 0; i < f[2].toInt(); ++i) stories.append(QJsonObject{{"id", ++storyId}, {"kind", "image"}});
    data.append(QJsonObject{{"user", QJsonObject{{"id", f[0].toLongLong()}, {"name", f[1]}}},
                            {"has_unseen", f[3] == "1"},
                            {"stories", stories}});
  }
  return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact);
}

QList<StoryGroup> feedOf(const QStringList& groups) {
  // Uses the reader for service replies, so the layout tests get groups as a feed would give them.
  // The result is dereferenced unchecked: the entries must form a readable feed.
  return *StoryGroup::listFromReply(object(feedJson(groups)));
}

// "own*o:А:0" — kind, "*" when the ring is coloured, "o" for the own palette,
// the initials (or the bubble's text) and the group index.
QStringList describe(const QList<StoryRingRow>& rows) {
  QStringList out;
  for (const StoryRingRow& r : rows) {
    // The bubble stands for several authors, so only its text, such as "+2", is compared.
    if (r.kind == "more") {
      out << r.text;
      continue;
    }
    out << r.kind + (r.active ? "*" : "") + (r.own ? "o" : "") + ":" + r.initials + ":" + QString::number(r.groupIndex);
  }
  return out;
}

}  // namespace

class StoriesTest : public QObject, test::SignedInTest {
  Q_OBJECT

  // What signing in asked of the service is not the test's.
  bool freshlySignedIn(qint64 userId) {
    if (!signIn(userId)) return false;
    _service->clearLog();
    return true;
  }

 private slots:
  void init() { QVERIFY(startService()); }
  void cleanup() { stopAll(); }

  void storyFromJson_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("elements");
    QTest::newRow("defaults") << QByteArray(R"({"id":1})") << true << "photo" << 0;
    QTest::newRow("nulls") << QByteArray(R"({"id":1,"kind":null,"elements":null,"liked":null})") << true << "photo" << 0;
    // Of the three entries, the number and the null are dropped and the one object stays.
    QTest::newRow("only objects kept") << QByteArray(R"({"id":1,"kind":"image","elements":[1,{"type":"text"},null]})")
                                       << true << "image" << 1;
    // Where a story does not parse, the remaining columns are fillers: the test returns before it
    // reads them.
    QTest::newRow("no id") << QByteArray(R"({"kind":"image"})") << false << "" << 0;
    // Only the id fails a story; another odd field takes its default.
    QTest::newRow("kind as number") << QByteArray(R"({"id":1,"kind":5})") << true << "photo" << 0;
    QTest::newRow("liked as text") << QByteArray(R"({"id":1,"liked":"yes"})") << true << "photo" << 0;
    QTest::newRow("elements as object") << QByteArray(R"({"id":1,"elements":{"type":"text"}})") << true << "photo" << 0;
  }
  void storyFromJson() {
    QFETCH(QByteArray, json);
    QFETCH(bool, parses);
    QFETCH(QString, kind);
    QFETCH(int, elements);
    const std::optional<Story> story = Story::fromJson(object(json));
    QCOMPARE(story.has_value(), parses);
    if (!story) return;
    QCOMPARE(story->kind, kind);
    QCOMPARE(story->elements.size(), elements);
    // Holds for all rows, because none has a true boolean here: a missing, null or text value
    // counts as not liked.
    QVERIFY(!story->liked);
  }

  void groupFromJson_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<bool>("unseen");
    QTest::addColumn<int>("stories");
    QTest::newRow("defaults") << QByteArray(R"({"user":{"id":2,"name":"Б"}})") << true << false << 0;
    QTest::newRow("full") << QByteArray(R"({"user":{"id":2,"name":"Б"},"has_unseen":true,"stories":[{"id":5}]})")
                          << true << true << 1;
    QTest::newRow("no user") << QByteArray(R"({"stories":[]})") << false << false << 0;
    // An id given as text is not taken for a number. Without a readable user the group has no
    // author, so the whole group fails.
    QTest::newRow("user unreadable") << QByteArray(R"({"user":{"id":"2","name":"Б"}})") << false << false << 0;
    // A story that cannot be read is left out; the group stands.
    QTest::newRow("story not an object") << QByteArray(R"({"user":{"id":2,"name":"Б"},"stories":[5,{"id":6}]})")
                                         << true << false << 1;
    QTest::newRow("story without id") << QByteArray(R"({"user":{"id":2,"name":"Б"},"stories":[{}]})") << true
                                      << false << 0;
  }
  void groupFromJson() {
    QFETCH(QByteArray, json);
    QFETCH(bool, parses);
    QFETCH(bool, unseen);
    QFETCH(int, stories);
    const std::optional<StoryGroup> group = StoryGroup::fromJson(object(json));
    QCOMPARE(group.has_value(), parses);
    if (!group) return;
    QCOMPARE(group->hasUnseen, unseen);
    QCOMPARE(group->stories.size(), stories);
  }

  void demoFeedLoads() {
    QVERIFY(freshlySignedIn(1));
    StoriesFeed& feed = _client->container->read(storiesProvider);
    // The read has only started the fetch; the reply comes later, through the event loop.
    QVERIFY(feed.loading());
    QTRY_VERIFY(!feed.loading());
    QVERIFY2(!feed.failed(), qPrintable(feed.error().value_or(QString())));
    QVERIFY(!feed.groups().isEmpty());
    QCOMPARE(_service->requestCount(kStories), 1);
  }

  // A story without a readable id is left out, one with an odd field keeps
  // the rest of itself: the strip shows every other story.
  void malformedStoryCostsOnlyItself() {
    QVERIFY(freshlySignedIn(1));
    // The first group keeps stories 1 and 3 and loses "x". The second is dropped, as its user's id
    // is text. The third stays although its name is a number and its unseen mark is text. That
    // leaves two groups, of users 2 and 6.
    _service->failNextRaw(200,
                          R"({"data":[{"user":{"id":2,"name":"Б"},"stories":[{"id":1},{"id":"x"},{"id":3,"liked":"no"}]},
                                      {"user":{"id":"4"},"stories":[{"id":5}]},
                                      {"user":{"id":6,"name":7},"has_unseen":"yes","stories":[{"id":8}]}]})",
                          "application/json", kStories);
    StoriesFeed& feed = _client->container->read(storiesProvider);
    QTRY_VERIFY(!feed.loading());
    QVERIFY(!feed.failed());
    QCOMPARE(feed.groups().size(), 2);
    QCOMPARE(feed.groups()[0].stories.size(), 2);
    QCOMPARE(feed.groups()[0].stories[1].id, 3);
    QCOMPARE(feed.groups()[1].user.id, 6);
  }

  // A feed reply that is no list still fails it.
  void feedWithoutAListFails() {
    QVERIFY(freshlySignedIn(1));
    _service->failNextRaw(200, R"({"data":{"user":{"id":2}}})", "application/json", kStories);
    StoriesFeed& feed = _client->container->read(storiesProvider);
    QTRY_VERIFY(!feed.loading());
    QVERIFY(feed.failed());
    QVERIFY(feed.groups().isEmpty());
  }

  // Fetched once; again only after an invalidation, keeping the list meanwhile.
  void invalidationFetchesAgain() {
    QVERIFY(freshlySignedIn(1));
    _service->failNextRaw(200, feedJson({"2:Борис:1:1"}), "application/json", kStories);
    StoriesFeed& feed = _client->container->read(storiesProvider);
    QTRY_VERIFY(!feed.loading());
    // A second read gives the feed that is already there, so the request count stays at 1.
    _client->container->read(storiesProvider);
    QCOMPARE(_service->requestCount(kStories), 1);
    // Queued before the invalidation, which starts the new fetch at once.
    _service->failNextRaw(200, feedJson({"2:Борис:1:0", "3:Вера:2:1"}), "application/json", kStories);
    feed.invalidate();
    QVERIFY(feed.loading());
    // Still the old list, with Борис alone, until the second reply has been read.
    QCOMPARE(feed.groups().size(), 1);
    QTRY_VERIFY(!feed.loading());
    QCOMPARE(_service->requestCount(kStories), 2);
    QCOMPARE(feed.groups().size(), 2);
    QVERIFY(!feed.groups()[0].hasUnseen);
  }

  // For each feed, "cluster" is the short row of rings and "overlay" the full one. Both begin with
  // the user's own ring. An index of -1 means that no group stands behind the ring.
  void stripOrderAndRings_data() {
    QTest::addColumn<QStringList>("feed");
    QTest::addColumn<qint64>("me");
    QTest::addColumn<QStringList>("cluster");
    QTest::addColumn<QStringList>("overlay");
    // The cluster shows at most two other authors. Four others leave two over, hence "+2", while
    // the overlay lists all four.
    QTest::newRow("own and four others")
        << QStringList{"1:Анна:2:1", "2:Борис:1:1", "3:Вера:1:0", "4:Гриша:1:1", "5:Даша:1:0"} << qint64(1)
        << QStringList{"own*o:А:0", "author*:Б:1", "author:В:2", "+2"}
        << QStringList{"own*o:А:0", "author*:Б:1", "author:В:2", "author*:Г:3", "author:Д:4"};
    // The spaces before the name are skipped and the letter's case is kept, so "  борис" gives
    // "б".
    QTest::newRow("one other, no own stories")
        << QStringList{"2:  борис:1:1"} << qint64(1) << QStringList{"owno:А:-1", "author*:б:0"}
        << QStringList{"owno:А:-1", "author*:б:0"};
    QTest::newRow("no stories at all") << QStringList{} << qint64(1) << QStringList{"owno:А:-1"}
                                       << QStringList{"owno:А:-1"};
    // The own ring moves to the front, but its index stays the group's place in the feed, 2, since
    // it is used to find the group. The ring is coloured although the group has nothing unseen:
    // for the own ring, having stories is enough.
    QTest::newRow("own group listed last") << QStringList{"2:Борис:1:0", "3:Вера:1:1", "1:Анна:1:0"} << qint64(1)
                                           << QStringList{"own*o:А:2", "author:Б:0", "author*:В:1"}
                                           << QStringList{"own*o:А:2", "author:Б:0", "author*:В:1"};
    // The unseen mark does not help an empty own group: the ring stays grey with index -1. The
    // group still takes up place 0 in the feed, so Борис keeps index 1.
    QTest::newRow("own group without stories counts as none")
        << QStringList{"1:Анна:0:1", "2:Борис:1:1"} << qint64(1) << QStringList{"owno:А:-1", "author*:Б:1"}
        << QStringList{"owno:А:-1", "author*:Б:1"};
    QTest::newRow("only seen stories: grey, still listed")
        << QStringList{"2:Борис:3:0"} << qint64(1) << QStringList{"owno:А:-1", "author:Б:0"}
        << QStringList{"owno:А:-1", "author:Б:0"};
    QTest::newRow("blank author name") << QStringList{"2: :1:1"} << qint64(1) << QStringList{"owno:А:-1", "author*:?:0"}
                                       << QStringList{"owno:А:-1", "author*:?:0"};
    // Without a user, the group of user 1 is an author like the others, and the own ring shows "?"
    // for want of a name.
    QTest::newRow("nobody signed in") << QStringList{"1:Анна:1:1", "2:Борис:1:0"} << qint64(0)
                                      << QStringList{"owno:?:-1", "author*:А:0", "author:Б:1"}
                                      << QStringList{"owno:?:-1", "author*:А:0", "author:Б:1"};
  }
  void stripOrderAndRings() {
    QFETCH(QStringList, feed);
    QFETCH(qint64, me);
    QFETCH(QStringList, cluster);
    QFETCH(QStringList, overlay);
    std::optional<User> user;
    // Only 1 stands for a signed-in user; the rows with 0 leave it empty. The two-word name still
    // gives a single letter, "А".
    if (me == 1) user = User{1, "Анна Смирнова"};
    const QList<StoryGroup> groups = feedOf(feed);
    const QList<StoryRingRow> clusterRows = StoriesStripState::clusterRows(groups, user);
    QCOMPARE(describe(clusterRows), cluster);
    QCOMPARE(describe(StoriesStripState::overlayRows(groups, user)), overlay);
    // Rings lie 21 apart: 0, 21, 42, and 63 for the bubble.
    for (int i = 0; i < clusterRows.size(); ++i) QCOMPARE(clusterRows[i].x, i * 21.0);
  }

  // The first item takes 32 and each further one adds the step of 21: three give 32 + 2 * 21 = 74,
  // four give 95. The bubble counts as an item.
  void clusterWidth_data() {
    QTest::addColumn<int>("items");
    QTest::addColumn<qreal>("width");
    QTest::newRow("own alone") << 1 << 32.0;
    QTest::newRow("own and two") << 3 << 74.0;
    QTest::newRow("with bubble") << 4 << 95.0;
  }
  void clusterWidth() {
    QFETCH(int, items);
    QFETCH(qreal, width);
    QCOMPARE(StoriesStripState::clusterWidthFor(items), width);
  }

  // The live strip: what the own avatar opens, and rings that follow the feed.
  void stripFollowsTheFeed() {
    QVERIFY(freshlySignedIn(1));
    _service->failNextRaw(200, feedJson({"2:Борис:1:1", "1:Анна:0:0"}), "application/json", kStories);
    StoriesStripState strip;
    QTRY_VERIFY(!_client->container->read(storiesProvider).loading());
    // The strip follows the feed and may lag behind it, so its rows are waited for separately.
    QTRY_COMPARE(strip.cluster()->count(), 2);
    // The own group is in the feed but has no stories, so the own avatar opens the editor. The
    // group is still counted in groups() below.
    QVERIFY(!strip.hasOwn());
    QCOMPARE(strip.ownAction().value("screen").toString(), QString("editor"));
    QCOMPARE(strip.groups().size(), 2);

    // A published story: the own ring lights up, at its place in the feed.
    QSignalSpy inserted(strip.overlay(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(strip.overlay(), &QAbstractItemModel::rowsRemoved);
    _service->failNextRaw(200, feedJson({"2:Борис:1:0", "1:Анна:1:1", "3:Вера:1:1"}), "application/json", kStories);
    _client->container->read(storiesProvider).invalidate();
    QTRY_VERIFY(strip.hasOwn());
    QCOMPARE(strip.ownAction().value("screen").toString(), QString("viewer"));
    // The viewer is given the group's place in the feed, 1, not the ring's place in the strip,
    // which is 0.
    QCOMPARE(strip.ownAction().value("index").toInt(), 1);
    QCOMPARE(describe(strip.overlay()->rows()), (QStringList{"own*o:А:1", "author:Б:0", "author*:В:2"}));
    // Row by row: Вера came, nobody went.
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(removed.count(), 0);
    // Three rings now: 32 + 2 * 21.
    QCOMPARE(strip.clusterWidth(), 74.0);
  }

  // The next user never sees the last one's feed.
  void signingOutDropsTheFeed() {
    QVERIFY(freshlySignedIn(1));
    StoriesStripState strip;
    QTRY_VERIFY(!_client->container->read(storiesProvider).loading());
    // Other authors must be on show first, or the fall to one ring would prove nothing.
    QTRY_VERIFY(strip.cluster()->count() > 1);
    QVERIFY(awaitTask(_client->auth().logout()).ok());
    QTRY_COMPARE(strip.cluster()->count(), 1);
    // What remains is the own ring with neither a name nor stories.
    QCOMPARE(describe(strip.cluster()->rows()), QStringList{"owno:?:-1"});
    QTRY_VERIFY(!_client->container->exists(storiesProvider));
    // Read again once the feed's provider is gone: dropping it must leave the strip as it was.
    QCOMPARE(strip.cluster()->count(), 1);
  }
};

QTEST_MAIN(StoriesTest)
#include "tst_stories.moc"
