// The installed packs behind the picker, the packs screen's list and
// toggles, and the picker's send report, against the local service.

#include <QtTest>

#include "core/network/api_exception.h"
#include "app/features/conversation/feed_fixture.h"
#include "features/stickers/presentation/sticker_packs_feed.h"
#include "features/stickers/presentation/sticker_packs_screen.h"
#include "features/conversation/presentation/composer/sticker_picker.h"
#include "local_service/state/sticker_store.h"
#include "support/signed_in_client.h"

using namespace zelvo;
using namespace zelvo::test;

// The fixture is started and stopped around each test. A test that needs the picker's feed makes
// one with makeFeed(), which replaces the feed of an earlier test.
class TestStickerPacks : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(fx.start()); }
  void cleanup() { fx.stop(); }

  void pickerLoadsOnceAndKeeps();
  void failedFetchIsFetchedAgainNextTime();
  void addedPackGivesNewTab();
  void packWithoutInstalledPosts();
  void failedToggleKeepsList_data();
  void failedToggleKeepsList();
  void failedLoadShowsNoPacks();
  void screenGoneMidLoad();
  void sessionGoneMidToggle();
  void sendFailureReportedAfterClosing();

 private:
  // The class keeps ownership; the returned pointer is good until the next call.
  StickerPacksFeed* makeFeed() {
    feed = std::make_unique<StickerPacksFeed>(fx.stickers);
    return feed.get();
  }
  // The early return matters: a feed that has already finished would send no further signal, and
  // the wait would run to its deadline. One change ends the wait, whatever state it brings, so
  // callers check the status afterwards.
  bool waitFeed() {
    if (!feed->loading()) return true;
    QSignalSpy spy(feed.get(), &StickerPacksFeed::changed);
    return spy.wait(test::deadline(10000));
  }
  int gets(const QString& path) const {
    int n = 0;
    for (const auto& r : fx.service->requests())
      if (r.method == "GET" && r.path == path) ++n;
    return n;
  }

  FeedFixture fx;
  std::unique_ptr<StickerPacksFeed> feed;
};

// A new feed already says "loading" before watch() is called. Once it has data, a further watch()
// neither leaves the "data" state nor sends a request, so the count stays at 1.
void TestStickerPacks::pickerLoadsOnceAndKeeps() {
  makeFeed();
  QCOMPARE(feed->status(), QStringLiteral("loading"));
  feed->watch();
  QCOMPARE(feed->status(), QStringLiteral("loading"));
  QVERIFY(waitFeed());
  QCOMPARE(feed->status(), QStringLiteral("data"));
  QCOMPARE(feed->packs().size(), 2);
  QCOMPARE(feed->packsModel()->data(feed->packsModel()->index(1), StickerPackListModel::NameRole).toString(),
           QStringLiteral("Анимации"));
  // A later picker shows the same list at once.
  feed->watch();
  QCOMPARE(feed->status(), QStringLiteral("data"));
  QCOMPARE(gets(QStringLiteral("/api/v1/stickers")), 1);
}

// An error is not kept the way data is: the next watch() goes back to "loading" and fetches again.
// The last watch() finds data and sends nothing, which leaves two requests, the failed one and the
// good one.
void TestStickerPacks::failedFetchIsFetchedAgainNextTime() {
  fx.service->failNext(500, QJsonObject{{"message", "Сбой"}}, QStringLiteral("/api/v1/stickers"));
  makeFeed()->watch();
  QVERIFY(waitFeed());
  QCOMPARE(feed->status(), QStringLiteral("error"));
  feed->watch();
  QCOMPARE(feed->status(), QStringLiteral("loading"));
  QVERIFY(waitFeed());
  QCOMPARE(feed->status(), QStringLiteral("data"));
  QCOMPARE(feed->packs().size(), 2);
  feed->watch();
  QCOMPARE(gets(QStringLiteral("/api/v1/stickers")), 2);
}

void TestStickerPacks::addedPackGivesNewTab() {
  makeFeed()->watch();
  QVERIFY(waitFeed());
  StickerPacksScreenModel screen;
  int invalidations = 0;
  // The callback is the link between the two models: a successful toggle on the screen makes the
  // picker's feed fetch its packs again.
  screen.attach(fx.stickers, [&] {
    ++invalidations;
    feed->invalidate();
  });
  QVERIFY(screen.loading());
  QVERIFY(awaitTask(screen.load()).ok());
  QVERIFY(!screen.loading());
  QCOMPARE(screen.count(), 3);
  const QModelIndex third = screen.index(2);
  const QString slug = screen.data(third, StickerPacksScreenModel::SlugRole).toString();
  // The space, the ampersand and the slash in this slug would each change the address if they were
  // sent as they are.
  QCOMPARE(slug, QStringLiteral("cats & dogs/2"));
  QCOMPARE(screen.data(third, StickerPacksScreenModel::ActionTextRole).toString(), QStringLiteral("Добавить"));
  QCOMPARE(screen.data(third, StickerPacksScreenModel::CountTextRole).toString(), QStringLiteral("4 стикеров"));

  // Both spies are set before the toggle, because the feed's refetch runs apart from the awaited
  // task and may finish before it.
  QSignalSpy tabs(feed->packsModel(), &QAbstractItemModel::rowsInserted);
  QSignalSpy fed(feed.get(), &StickerPacksFeed::changed);
  QVERIFY(awaitTask(screen.toggleAndReload(slug)).ok());
  QCOMPARE(invalidations, 1);
  // The slug went as one segment and reached the install route.
  bool oneSegment = false;
  for (const auto& r : fx.service->requests())
    if (r.method == "POST" && r.rawPath == "/api/v1/sticker-packs/cats%20%26%20dogs%2F2/install") oneSegment = true;
  QVERIFY(oneSegment);
  QVERIFY(local_service::StickerStore::of(*fx.service)->isInstalled(FeedFixture::kMe, slug));
  QCOMPARE(screen.data(screen.index(2), StickerPacksScreenModel::ActionTextRole).toString(), QStringLiteral("Удалить"));
  // The feed may have changed already while the toggle was awaited; waiting for another signal
  // would then time out.
  if (fed.isEmpty()) QVERIFY(fed.wait(test::deadline(10000)));
  QCOMPARE(feed->packs().size(), 3);
  // One insertion for one new pack: the tabs already there are kept and not built anew.
  QCOMPARE(tabs.count(), 1);
  QCOMPARE(feed->packs().last().name, QStringLiteral("Коты и собаки"));

  // And removing it goes by DELETE, with the Cyrillic slug too.
  QVERIFY(awaitTask(screen.toggleAndReload(QStringLiteral("анимации"))).ok());
  QVERIFY(!local_service::StickerStore::of(*fx.service)->isInstalled(FeedFixture::kMe, QStringLiteral("анимации")));
}

void TestStickerPacks::packWithoutInstalledPosts() {
  // The pack in this reply has no "installed" field. It must count as not installed, so the button
  // offers to add it and the toggle sends a POST.
  fx.service->failNextRaw(200, R"({"data":[{"slug":"zelvo-basic","name":"Один","stickers_count":1}]})",
                          "application/json", QStringLiteral("/api/v1/sticker-packs"));
  // zelvo-basic is installed by default: remove it first so that the POST shows.
  local_service::StickerStore::of(*fx.service)->uninstall(FeedFixture::kMe, QStringLiteral("zelvo-basic"));
  StickerPacksScreenModel screen;
  // There is no callback here, and the successful toggle below has to cope with that.
  screen.attach(fx.stickers, {});
  QVERIFY(awaitTask(screen.load()).ok());
  QCOMPARE(screen.count(), 1);
  QCOMPARE(screen.data(screen.index(0), StickerPacksScreenModel::ActionTextRole).toString(), QStringLiteral("Добавить"));
  QCOMPARE(screen.data(screen.index(0), StickerPacksScreenModel::CountTextRole).toString(), QStringLiteral("1 стикеров"));
  QVERIFY(awaitTask(screen.toggleAndReload(QStringLiteral("zelvo-basic"))).ok());
  // The toggle is followed by a reload of the list, so the last request is that GET and the POST
  // stands one before it.
  QCOMPARE(fx.service->requests().at(fx.service->requests().size() - 2).method, QByteArray("POST"));
  QVERIFY(local_service::StickerStore::of(*fx.service)->isInstalled(FeedFixture::kMe, QStringLiteral("zelvo-basic")));
}

void TestStickerPacks::failedToggleKeepsList_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::addColumn<QString>("shown");
  QTest::newRow("service message") << QByteArray(R"({"message":"Набор недоступен."})") << "Набор недоступен.";
  // An error without a text still is the client's error, with its own text.
  QTest::newRow("no message") << QByteArray("not json") << ApiException::genericText();
}

// A refused toggle does not fail the awaited task. It is told through toggleFailed, with the text
// to show as the first argument, and neither the callback nor a reload follows.
void TestStickerPacks::failedToggleKeepsList() {
  QFETCH(QByteArray, body);
  StickerPacksScreenModel screen;
  int invalidations = 0;
  screen.attach(fx.stickers, [&] { ++invalidations; });
  QVERIFY(awaitTask(screen.load()).ok());
  // Taken after the first load, so that an equal count at the end proves that the refused toggle
  // did not reload the list.
  const int loadsBefore = gets(QStringLiteral("/api/v1/sticker-packs"));
  QSignalSpy failed(&screen, &StickerPacksScreenModel::toggleFailed);
  // The trailing slash aims the failure at the addresses of single packs, not at the list itself.
  fx.service->failNextRaw(422, body, "application/json", QStringLiteral("/api/v1/sticker-packs/"));
  QVERIFY(awaitTask(screen.toggleAndReload(QStringLiteral("zelvo-basic"))).ok());
  QCOMPARE(failed.count(), 1);
  QTEST(failed.at(0).at(0).toString(), "shown");
  QCOMPARE(invalidations, 0);
  QCOMPARE(gets(QStringLiteral("/api/v1/sticker-packs")), loadsBefore);
  QCOMPARE(screen.count(), 3);
}

// A failed load also ends its task normally: loading is over and the list is empty, so the screen
// is not left waiting.
void TestStickerPacks::failedLoadShowsNoPacks() {
  StickerPacksScreenModel screen;
  screen.attach(fx.stickers, {});
  fx.service->failNext(500, {}, QStringLiteral("/api/v1/sticker-packs"));
  QVERIFY(awaitTask(screen.load()).ok());
  QVERIFY(!screen.loading());
  QCOMPARE(screen.count(), 0);
}

void TestStickerPacks::screenGoneMidLoad() {
  auto screen = std::make_unique<StickerPacksScreenModel>();
  screen->attach(fx.stickers, {});
  // Does not own the screen; it turns null when the screen is destroyed, which the last check
  // relies on.
  QPointer<StickerPacksScreenModel> watch(screen.get());
  screen->start();
  screen.reset();
  // The reply arrives for a screen that no longer exists.
  QSignalSpy handled(fx.service.get(), &local_service::LocalService::requestHandled);
  QVERIFY(handled.count() > 0 || handled.wait(test::deadline(10000)));
  // The signal tells only that the service is done with the request. Running the pending events
  // lets the client's side take the reply while the screen is gone.
  QCoreApplication::processEvents();
  QVERIFY(!watch);
}

// The screen, on the application's container, and the session go while an
// install is on its way: the answer that comes later refetches nothing.
void TestStickerPacks::sessionGoneMidToggle() {
  auto client = std::make_unique<SignedInClient>(*fx.service, FeedFixture::kMe);
  QVERIFY(client->signedIn());
  // No attach() here: the screen finds what it needs through the signed-in client. No list is
  // loaded either, and a slug the screen has not seen is installed by the toggle.
  auto screen = std::make_unique<StickerPacksScreenModel>();
  fx.service->delayNext(600, QStringLiteral("/api/v1/sticker-packs/cats"));
  screen->toggle(QStringLiteral("cats & dogs/2"));
  // The request must have reached the service before the screen and the client go, or there would
  // be no answer on its way.
  QTRY_COMPARE(fx.service->requestCount(QStringLiteral("/api/v1/sticker-packs/cats")), 1);
  screen.reset();
  client.reset();
  // Clears the install request itself, so that any request counted below was sent after the client
  // had gone.
  fx.service->clearLog();
  // Longer than the 600 ms delay, which leaves 300 ms for a late refetch to show itself.
  QTest::qWait(900);
  QVERIFY(local_service::StickerStore::of(*fx.service)->isInstalled(FeedFixture::kMe, QStringLiteral("cats & dogs/2")));
  QCOMPARE(fx.service->requestCount(), 0);
}

// No picker is made: sendReported() works from the send function and the report callback alone, so
// a report does not need an open picker. A failed send still ends the task normally, and the text
// passed to the callback is what tells of it.
void TestStickerPacks::sendFailureReportedAfterClosing() {
  auto f = fx.feed(fx.makeGroup(1));
  QStringList reports;
  auto report = [&](const QString& text) { reports << text; };
  // A sticker id the service does not know: 404.
  MessagesController* controller = f.controller.get();
  QVERIFY(awaitTask(StickerPicker::sendReported([controller] { return controller->sendSticker(999999); }, report)).ok());
  QCOMPARE(reports, QStringList{QStringLiteral("Не удалось отправить стикер")});
  // A good one reports nothing.
  const qint64 sticker = local_service::StickerStore::of(*fx.service)->packs().first().stickers.first().id;
  QVERIFY(awaitTask(StickerPicker::sendReported([controller, sticker] { return controller->sendSticker(sticker); },
                                                report))
              .ok());
  QCOMPARE(reports.size(), 1);
}

// No window is needed, so the tests run on a core application.
QTEST_GUILESS_MAIN(TestStickerPacks)
#include "tst_sticker_packs.moc"
