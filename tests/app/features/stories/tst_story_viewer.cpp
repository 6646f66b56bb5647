// The story player on a manual clock against the local service: taps, keys
// and the timer; what holds it; likes that outlive a page; replies, the
// viewers list and deleting.
#include <QSignalSpy>
#include <QtTest>

#include "core/widgets/overlays/overlays.h"
#include "features/stories/application/story_viewer_state.h"
#include "features/stories/data/stories_feed.h"
#include "features/stories/data/stories_repository.h"
#include "local_service/state/stories_store.h"
#include "story_test_clock.h"
#include "support/await_task.h"
#include "support/signed_in_test.h"

using namespace zelvo;
using namespace std::chrono_literals;
using local_service::LocalService;
using local_service::StoriesStore;
using test::awaitTask;

namespace {

// The ids of the stories reported viewed, in order.
QList<qint64> reported(const LocalService& service) {
  QList<qint64> ids;
  for (const auto& r : service.requests())
    if (r.method == "POST" && r.path.endsWith("/view")) ids << r.path.section('/', -2, -2).toLongLong();
  return ids;
}

QList<qint64> sorted(QList<qint64> ids) {
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A fault for one request of one story only (not its view report).
QString storyPath(qint64 id, const char* what) { return QStringLiteral("/api/v1/stories/%1/%2").arg(id).arg(what); }

int countOf(const LocalService& service, const QByteArray& method, const QString& suffix) {
  int n = 0;
  for (const auto& r : service.requests())
    if (r.method == method && r.path.endsWith(suffix)) ++n;
  return n;
}

}  // namespace

class StoryViewerTest : public QObject, test::SignedInTest {
  Q_OBJECT

  std::shared_ptr<test::ManualStoryClock> _clock;
  QList<StoryGroup> _feed;

  StoriesStore& store() { return *StoriesStore::of(*_service); }

  // The group of an author in the signed-in user's feed.
  StoryGroup groupOf(qint64 authorId) {
    for (const StoryGroup& g : _feed)
      if (g.user.id == authorId) return g;
    qFatal("no group of author %lld", authorId);
  }
  std::unique_ptr<StoryGroupPlayer> play(const StoryGroup& group, StoryViewerState* viewer = nullptr) {
    auto player = std::make_unique<StoryGroupPlayer>();
    player->useContainer(_client->container.get());
    player->setViewer(viewer);
    player->setGroup(group);
    player->begin();
    return player;
  }
  void settle() { QTest::qWait(50); }
  void waitForRequests(int n) { QTRY_VERIFY(_service->requestCount() >= n); }

 private slots:
  void init() {
    QVERIFY(startService());
    _clock = std::make_shared<test::ManualStoryClock>();
    QVERIFY(signIn(1, [this](ProviderContainer& c) {
      c.overrideValue<StoryClock>(storyClockProvider, _clock);
    }));
    const auto feed = awaitTask(_client->container->read(storiesRepositoryProvider).feed());
    QVERIFY(feed.ok());
    _feed = *feed.value;
    _service->clearLog();
  }
  void cleanup() {
    Overlays::instance()->dismissAll();
    stopAll();
  }

  // Steps on a group of three stories: "L"/"R" taps in the left third or
  // the rest, "<"/">" arrow keys ("+" a key repeat), "k" another key, "T" the
  // six seconds running out. The index after them, the stories reported
  // (by index) and how often the group was done.
  void steps_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<int>>("reports");
    QTest::addColumn<int>("done");
    QTest::addColumn<QString>("consumed");
    QTest::newRow("left tap on the first restarts, no report") << "L" << 0 << QList<int>{0} << 0 << "";
    QTest::newRow("right tap moves and reports") << "R" << 1 << QList<int>{0, 1} << 0 << "";
    QTest::newRow("back reports again") << "RL" << 0 << QList<int>{0, 1, 0} << 0 << "";
    QTest::newRow("the timer moves on") << "T" << 1 << QList<int>{0, 1} << 0 << "";
    QTest::newRow("the end of the last story is done") << "RRT" << 2 << QList<int>{0, 1, 2} << 1 << "";
    QTest::newRow("right key on the last acts as the end") << "RR>" << 2 << QList<int>{0, 1, 2} << 1 << "y";
    QTest::newRow("held key does not repeat") << ">+++" << 1 << QList<int>{0, 1} << 0 << "ynnn";
    QTest::newRow("left key on the first restarts") << "<" << 0 << QList<int>{0} << 0 << "y";
    QTest::newRow("other keys pass on") << "kk" << 0 << QList<int>{0} << 0 << "nn";
  }
  void steps() {
    QFETCH(QString, steps);
    QFETCH(int, index);
    QFETCH(QList<int>, reports);
    QFETCH(int, done);
    QFETCH(QString, consumed);
    const StoryGroup group = groupOf(2);
    QCOMPARE(group.stories.size(), 3);
    auto player = play(group);
    QSignalSpy doneSpy(player.get(), &StoryGroupPlayer::done);
    QString taken;
    int lastKey = Qt::Key_Right;
    for (const QChar step : steps) {
      switch (step.unicode()) {
        case 'L': _clock->advance(2s); player->tapReleased(100, 360); break;
        case 'R': player->tapReleased(121, 360); break;
        case 'T': _clock->advance(6s); break;
        case '<': lastKey = Qt::Key_Left; taken += player->keyPressed(Qt::Key_Left, false) ? "y" : "n"; break;
        case '>': lastKey = Qt::Key_Right; taken += player->keyPressed(Qt::Key_Right, false) ? "y" : "n"; break;
        case '+': taken += player->keyPressed(lastKey, true) ? "y" : "n"; break;
        case 'k': taken += player->keyPressed(Qt::Key_Space, false) ? "y" : "n"; break;
      }
    }
    QCOMPARE(player->index(), index);
    QCOMPARE(doneSpy.count(), done);
    QCOMPARE(taken, consumed);
    QList<qint64> expected;
    for (int i : reports) expected << group.stories[i].id;
    // Reports travel on their own connections: compared without their order.
    QTRY_COMPARE(sorted(reported(*_service)), sorted(expected));
    if (steps == "L" || steps == "<") QCOMPARE(player->progress(), 0.0);
  }

  // Overlapping holders: the sheet opened during a long press keeps the
  // timer stopped until both are gone; it runs on from where it stopped.
  void holdersOverlap() {
    auto player = play(groupOf(2));
    _clock->advance(2000ms);
    player->hold("press");
    player->hold("viewers");
    _clock->advance(30s);
    QCOMPARE(player->index(), 0);
    QCOMPARE(player->progress(), 2000.0 / 6000.0);
    player->release("press");
    _clock->advance(30s);
    QCOMPARE(player->index(), 0);
    QVERIFY(!player->running());
    player->release("viewers");
    QVERIFY(player->running());
    QCOMPARE(player->remainingMs(), 4000);
    _clock->advance(3999ms);
    QCOMPARE(player->index(), 0);
    _clock->advance(1ms);
    QCOMPARE(player->index(), 1);
    QCOMPARE(player->progress(), 0.0);
    // A hold released twice or unknown changes nothing.
    player->release("press");
    player->hold("reply");
    player->hold("reply");
    player->release("reply");
    QVERIFY(player->running());
  }

  // The like state the service returned lasts for the viewer's life:
  // stepping back shows it, the next tap toggles from it, and the page shown
  // again starts with it.
  void likeOutlivesThePage() {
    StoryViewerState viewer;
    const StoryGroup group = groupOf(3);
    QVERIFY(group.stories[0].liked);
    auto player = play(group, &viewer);
    QVERIFY(player->liked());
    QSignalSpy changed(player.get(), &StoryGroupPlayer::likedChanged);
    player->toggleLike();
    QVERIFY(player->liked());  // nothing before the answer
    QTRY_VERIFY(!player->liked());
    player->next();
    QVERIFY(!player->liked());
    player->prev();
    QVERIFY(!player->liked());
    player->toggleLike();
    QTRY_VERIFY(player->liked());
    player->toggleLike();
    QTRY_VERIFY(!player->liked());
    player.reset();
    auto again = play(group, &viewer);
    QVERIFY(!again->liked());
    QVERIFY(!store().story(group.stories[0].id)->likers.contains(1));

    // A failure changes nothing and says nothing.
    const int serial = Overlays::instance()->snackSerial();
    _service->failNext(500, {}, storyPath(group.stories[0].id, "like"));
    again->toggleLike();
    waitForRequests(1);
    settle();
    QVERIFY(!again->liked());
    QCOMPARE(Overlays::instance()->snackSerial(), serial);
  }

  // An answer that comes after the page went: nothing is shown, and the
  // viewer keeps what the service now holds.
  void likeAfterThePageWent() {
    StoryViewerState viewer;
    const StoryGroup group = groupOf(2);
    QVERIFY(!group.stories[0].liked);
    auto player = play(group, &viewer);
    _service->delayNext(100, storyPath(group.stories[0].id, "like"));
    player->toggleLike();
    player.reset();
    QTRY_VERIFY(viewer.likedOf(group.stories[0]));
    QVERIFY(store().story(group.stories[0].id)->likers.contains(1));
  }

  void reply_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("cleared");
    QTest::addColumn<QString>("snack");
    QTest::newRow("sent") << "  Классно!  " << 0 << true << "Ответ отправлен в личку";
    QTest::newRow("blank sends nothing") << "   \n" << 0 << false << "";
    QTest::newRow("failure") << "Привет" << 500 << true << "Не удалось отправить ответ";
  }
  void reply() {
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(bool, cleared);
    QFETCH(QString, snack);
    const StoryGroup group = groupOf(2);
    auto player = play(group);
    player->hold("reply");
    if (status) _service->failNext(status, {}, storyPath(group.stories[0].id, "reply"));
    const int serial = Overlays::instance()->snackSerial();
    QCOMPARE(player->sendReply(text), cleared);
    // Sending runs the timer on; a blank keeps the field focused and held.
    QCOMPARE(player->running(), cleared);
    if (snack.isEmpty()) {
      settle();
      QCOMPARE(countOf(*_service, "POST", "/reply"), 0);
      QCOMPARE(Overlays::instance()->snackSerial(), serial);
      return;
    }
    QTRY_COMPARE(Overlays::instance()->snackSerial(), serial + 1);
    QCOMPARE(Overlays::instance()->snackText(), snack);
    if (status) return;
    // It is in the private chat with the author, trimmed.
    const auto r = _service->requests();
    const auto sent = std::find_if(r.begin(), r.end(), [](const auto& q) { return q.path.endsWith("/reply"); });
    QCOMPARE(sent->json().value("text").toString(), QString("Классно!"));
    const auto& chat = _service->state().conversations.ensurePrivate(1, 2);
    QCOMPARE(chat.messages.last()->body, QString("Классно!"));
  }

  void viewers_data() {
    QTest::addColumn<int>("storyIndex");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("rows");
    QTest::newRow("watched by two") << 0 << 0 << "list" << "" << 2;
    QTest::newRow("nobody yet") << 1 << 0 << "empty" << "Пока нет просмотров" << 0;
    QTest::newRow("failure") << 0 << 500 << "failed" << "Не удалось загрузить" << 0;
  }
  void viewers() {
    QFETCH(int, storyIndex);
    QFETCH(int, status);
    QFETCH(QString, state);
    QFETCH(QString, message);
    QFETCH(int, rows);
    const StoryGroup own = groupOf(1);
    auto player = play(own);
    QVERIFY(player->own());
    if (storyIndex == 0) QCOMPARE(player->viewsTooltip(), QString("Просмотры (2)"));
    if (status) _service->failNext(status, {}, storyPath(own.stories[storyIndex].id, "viewers"));
    StoryViewersList list;
    list.useContainer(_client->container.get());
    list.setStoryId(own.stories[storyIndex].id);
    list.load();
    QCOMPARE(list.status(), QString("loading"));
    QTRY_COMPARE(list.status(), state);
    QCOMPARE(list.message(), message);
    QCOMPARE(list.rows().size(), rows);
    if (rows) QCOMPARE(list.rows()[0].toMap().value("initials").toString().size(), 1);
  }

  // The fetch goes with the sheet.
  void viewersDroppedWithTheSheet() {
    _service->delayNext(150, storyPath(groupOf(1).stories[0].id, "viewers"));
    auto list = std::make_unique<StoryViewersList>();
    list->useContainer(_client->container.get());
    list->setStoryId(groupOf(1).stories[0].id);
    list->load();
    list.reset();
    QTRY_COMPARE(countOf(*_service, "GET", "/viewers"), 1);
    QTest::qWait(250);
  }

  // "Удалить" closes the viewer whatever the answer; a page gone meanwhile
  // closes nothing.
  void deleting_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("pageStays");
    QTest::addColumn<int>("closes");
    QTest::newRow("deleted") << 0 << true << 1;
    QTest::newRow("failed") << 500 << true << 1;
    QTest::newRow("page gone") << 0 << false << 0;
  }
  void deleting() {
    QFETCH(int, status);
    QFETCH(bool, pageStays);
    QFETCH(int, closes);
    const StoryGroup own = groupOf(1);
    auto player = play(own);
    QSignalSpy closed(player.get(), &StoryGroupPlayer::closeRequested);
    QTRY_COMPARE(countOf(*_service, "POST", "/view"), 1);
    const QString path = QStringLiteral("/api/v1/stories/%1").arg(own.stories[0].id);
    if (status) _service->failNext(status, {}, path);
    else _service->delayNext(100, path);
    player->hold("delete");
    player->deleteStory();
    player->deleteStory();  // a second press while it runs
    if (!pageStays) player.reset();
    QTRY_COMPARE(countOf(*_service, "DELETE", QString::number(own.stories[0].id)), 1);
    if (closes) QTRY_COMPARE(closed.count(), closes);
    QTest::qWait(200);
    if (player) QCOMPARE(closed.count(), closes);
    QCOMPARE(store().story(own.stories[0].id) == nullptr, status == 0);
  }

  // Closing the viewer fetches the feed again, once however often it is
  // closed; and own stories have no like.
  void closingFetchesTheFeedOnce() {
    StoriesFeed& feed = _client->container->read(storiesProvider);
    QTRY_VERIFY(!feed.loading());
    _service->clearLog();
    {
      StoryViewerState viewer;
      viewer.setGroups(feed.groupsValue());
      QVERIFY(viewer.startPage() == 0);
      viewer.markClosed();
      viewer.markClosed();
    }
    QTRY_VERIFY(!feed.loading());
    settle();
    QCOMPARE(_service->requestCount("/api/v1/stories"), 1);
  }

  // Only groups with stories are played; a chosen group without any has no page.
  void pagesSkipEmptyGroups() {
    StoryViewerState viewer;
    QVariantList groups;
    StoryGroup empty;
    empty.user = User{5, "Пусто"};
    groups << QVariant::fromValue(groupOf(2)) << QVariant::fromValue(empty) << QVariant::fromValue(groupOf(3));
    viewer.setGroups(groups);
    viewer.setInitialIndex(2);
    QCOMPARE(viewer.pages().size(), 2);
    QCOMPARE(viewer.startPage(), 1);
    QVERIFY(viewer.hasPageAfter(0));
    QVERIFY(!viewer.hasPageAfter(1));
    viewer.setInitialIndex(1);
    QCOMPARE(viewer.startPage(), -1);
  }
};

QTEST_MAIN(StoryViewerTest)
#include "tst_story_viewer.moc"
