/*
 * Runs the sidebar header in a real window against a local service, acting through clicks on named
 * items and reading back item properties and provider state. Time is split over two manual clocks:
 * the client's drives the delay before search text is committed, the realtime one drives the
 * socket client's timers. A test queues the replies it needs, opens the window and then acts;
 * story feeds are queued before opening because the header fetches them by itself. Teardown runs
 * from the overlays to the window and then to the client and service.
 */
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

#include "app/core/widgets/kit_window.h"
#include "core/realtime/realtime_service.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/application/realtime_connection.h"
#include "features/search/application/sidebar_search.h"
#include "features/stories/data/stories_feed.h"
#include "local_service/realtime/realtime_server.h"
#include "support/plain_text.h"
#include "support/signed_in_test.h"

using namespace zelvo;
using namespace std::chrono_literals;
using local_service::RealtimeServer;
using test::KitWindow;

namespace {

// Used both to queue replies and to count requests. Longer paths such as /api/v1/stories/6/view
// match it as well.
constexpr const char* kStories = "/api/v1/stories";
constexpr const char* kSaved = "/api/v1/conversations/saved";

// The header as the chat list places it, with an open action that records
// what it was given.
const QByteArray kHeader = R"(
    property var opened: null
    SidebarHeader {
        objectName: "header"
        width: 360
        openAction: function(conversation) { parent.opened = conversation }
    }
)";

}  // namespace

// Each test opens its own window after init() has signed user 1 in, so the header finds a working
// container from its first binding on.
class SidebarHeaderTest : public QObject, test::SignedInTest {
  Q_OBJECT

  std::shared_ptr<test::ManualClock> _realtimeClock;
  // Owned here and reset in cleanup() before stopAll(), since its items use the client's
  // providers.
  std::unique_ptr<KitWindow> _window;

  // The body is QML source. The returned reference holds until the next open() or cleanup().
  KitWindow& open(const QByteArray& body = kHeader) {
    _window = std::make_unique<KitWindow>(QSize(900, 700), body);
    return *_window;
  }
  QQuickItem* item(const char* name) { return _window->find(name); }
  // QTRY_VERIFY2 leaves with a bare return on failure, which would not compile in a function
  // returning a pointer, so a lambda takes it. After a timeout the test is marked failed but goes
  // on, and the result may be null or a hidden item.
  QQuickItem* shown(const char* name) {
    QQuickItem* found = nullptr;
    [&] { QTRY_VERIFY2((found = item(name)) && found->isVisible(), name); }();
    return found;
  }
  // Sends a real mouse click to the item's centre in scene coordinates. Whatever lies on top there
  // receives it, so an item under an open layer cannot be reached this way.
  void click(const char* name) {
    QQuickItem* target = shown(name);
    // shown() has already recorded the failure; this just avoids a null dereference.
    if (!target) return;
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(&_window->window, Qt::LeftButton, {}, centre.toPoint());
  }
  // Replaces the whole text of the field in one step and sends no key events.
  void type(const QString& text) { item("sidebarSearchField")->setProperty("text", text); }
  // Finds the state object among the header's direct children by its meta-object class name, which
  // includes the namespace. Renaming or moving the class makes this return null, and searchOpen()
  // would then dereference it.
  QObject* headerState() {
    for (QObject* child : item("header")->children())
      if (child->inherits("zelvo::SidebarHeaderState")) return child;
    return nullptr;
  }
  bool searchOpen() { return headerState()->property("searchOpen").toBool(); }
  // The text the search works with, as opposed to what stands in the field; the two differ while a
  // commit is pending.
  QString committed() { return _client->container->read(sidebarSearchProvider).text(); }
  bool contactsMode() { return _client->container->read(sidebarContactsProvider).active(); }

 private slots:
  void init() {
    QVERIFY(startService());
    _realtimeClock = std::make_shared<test::ManualClock>();
    // A lambda cannot capture a member by value, hence the local copy. The captured shared pointer
    // keeps the clock alive for as long as the override needs it.
    auto clock = _realtimeClock;
    // The override goes in while signing in, so the realtime service is built with the manual
    // clock from the start.
    QVERIFY(signIn(1, [clock](ProviderContainer& c) {
      c.overrideWith<RealtimeService>(realtimeServiceProvider, [clock](ProviderContainer& c) {
        PusherClientOptions options;
        options.timers = clock;
        // A constant in place of random draws keeps delays derived from it the same in every run.
        options.random = [] { return 0.5; };
        return std::make_shared<RealtimeService>(c.readShared(apiClientProvider), options);
      });
    }));
  }
  void cleanup() {
    // Entries end with their closing transition: none may outlive the window.
    if (Overlays* overlays = Overlays::instance()) {
      // This only starts the closing, so the count has to be polled down to zero.
      overlays->dismissAll();
      QTRY_COMPARE(overlays->count(), 0);
    }
    _window.reset();
    stopAll();
  }

  // Only the last text of a burst is committed, trimmed, 300 ms after it.
  void typingCommitsOnceAfterTheLastKey() {
    open();
    click("sidebarSearchButton");
    QTRY_VERIFY(searchOpen());
    QTRY_VERIFY(item("sidebarSearchField")->hasActiveFocus());
    // Attached after the search has opened, so that only commits caused by typing are counted.
    QSignalSpy commits(&_client->container->read(sidebarSearchProvider), &SidebarSearchText::changed);
    type(" a");
    _client->clock->advance(100ms);
    type(" ab ");
    // The second text came at 100 ms, so the clock now stands at 399 ms. A timer left from the
    // first text would have fired at 300 ms; the restarted one is due at 400 ms.
    _client->clock->advance(299ms);
    QCOMPARE(commits.count(), 0);
    _client->clock->advance(1ms);
    QCOMPARE(commits.count(), 1);
    QCOMPARE(committed(), QString("ab"));
    // Emptying the field by hand commits the empty text and leaves it open.
    type("");
    _client->clock->advance(300ms);
    QCOMPARE(committed(), QString());
    QVERIFY(searchOpen());
  }

  void closingCommitsNothingMore() {
    open();
    click("sidebarSearchButton");
    type("бо");
    _client->clock->advance(300ms);
    QCOMPARE(committed(), QString("бо"));
    type("бор");
    // "бор" is left pending with 200 ms to go when the search is closed.
    _client->clock->advance(100ms);
    click("sidebarCloseSearchButton");
    // Checked without advancing the clock: closing commits the empty text at once instead of
    // waiting out the delay.
    QCOMPARE(committed(), QString());
    QCOMPARE(item("sidebarSearchField")->property("text").toString(), QString());
    QVERIFY(!searchOpen());
    // Well past the 200 ms that were left, so a timer that survived the closing would bring "бор"
    // back here.
    _client->clock->advance(1s);
    QCOMPARE(committed(), QString());
    // Closed, the layer lets every click through to the bar.
    QTRY_COMPARE(item("sidebarSearchLayer")->opacity(), 0.0);
    QVERIFY(!item("sidebarSearchLayer")->isEnabled());
  }

  void contactsModeClosesTheSearch() {
    open();
    click("sidebarSearchButton");
    type("бо");
    _client->clock->advance(300ms);
    click("sidebarCloseSearchButton");
    // Opened a second time, to show that an earlier close does not keep later text from being
    // committed.
    click("sidebarSearchButton");
    type("ве");
    _client->clock->advance(300ms);
    QCOMPARE(committed(), QString("ве"));
    QVERIFY(searchOpen());
    // The contacts button lies under the open search layer: the header's
    // action is what the button runs.
    QMetaObject::invokeMethod(headerState(), "toggleContacts");
    QVERIFY(contactsMode());
    QVERIFY(!searchOpen());
    QCOMPARE(committed(), QString());
    QCOMPARE(item("sidebarSearchField")->property("text").toString(), QString());
    QCOMPARE(item("sidebarContactsButton")->property("color").value<QColor>(), ThemeController::instance()->primary());
    // Off again: the search stays closed.
    click("sidebarContactsButton");
    QVERIFY(!contactsMode());
    QVERIFY(!searchOpen());
    // isValid() is asked of the QVariant, so this expects the colour to be undefined, not some
    // other colour.
    QVERIFY(!item("sidebarContactsButton")->property("color").isValid());
  }

  void theConnectionDotFollowsTheSocket() {
    RealtimeServer* server = RealtimeServer::of(*_service);
    open();
    QQuickItem* dot = shown("sidebarConnectionDot");
    QCOMPARE(dot->property("connected").toBool(), false);
    QCOMPARE(dot->property("tooltip").toString(), QString("Подключение…"));
    // The value is dropped: the read is made for its effect, after which the socket connects and
    // subscribes to the user's channel.
    _client->container->read(realtimeConnectionProvider);
    QTRY_VERIFY(server->isSubscribed(RealtimeService::userChannel(1)));
    QTRY_VERIFY(dot->property("connected").toBool());
    QCOMPARE(dot->property("tooltip").toString(), QString("Подключено"));
    server->dropAllSockets();
    // Reconnecting waits on the realtime clock, which stands still here, so the disconnected state
    // lasts long enough to be checked.
    QTRY_VERIFY(!dot->property("connected").toBool());
    QCOMPARE(dot->property("tooltip").toString(), QString("Подключение…"));
    // Moves the reconnect timer past its delay; the connection itself then takes real time, hence
    // the polling below.
    _realtimeClock->advance(3000ms);
    QTRY_VERIFY(dot->property("connected").toBool());
  }

  void savedOpensThroughTheOpenAction() {
    open();
    click("sidebarSavedButton");
    // The property starts as null and is set by openAction, so a value here shows that the action
    // ran.
    QTRY_VERIFY(!_window->root->property("opened").isNull());
    const QVariant opened = _window->root->property("opened");
    QVERIFY(opened.canConvert<Conversation>());
    const Conversation saved = opened.value<Conversation>();
    QVERIFY(saved.id > 0);
    QVERIFY(saved.isPrivate());
    // A private conversation without another member is what marks this one out from an ordinary
    // dialogue.
    QVERIFY(!saved.otherMember);
  }

  void savedFailureShowsASnackBar_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("snack");
    QTest::newRow("service message") << "message" << "Сервис недоступен";
    QTest::newRow("unreadable reply") << "malformed" << "Не удалось открыть «Избранное»";
  }
  void savedFailureShowsASnackBar() {
    QFETCH(QString, fault);
    QFETCH(QString, snack);
    open();
    // The first fault is an error status with a message, which is shown as it is. The second is a
    // 200 whose "data" is a list where a conversation is expected, so the request succeeds but
    // cannot be read and the app's own text appears.
    if (fault == "message") _service->failNext(503, {{"message", "Сервис недоступен"}}, kSaved);
    else _service->failNextRaw(200, R"({"data":[]})", "application/json", kSaved);
    QSignalSpy snacks(Overlays::instance(), &Overlays::snackChanged);
    click("sidebarSavedButton");
    QTRY_COMPARE(Overlays::instance()->snackText(), snack);
    QVERIFY(_window->root->property("opened").isNull());
  }

  void settingsOpenInAModal() {
    open();
    click("sidebarSettingsButton");
    // Exactly one entry: the click must not open the screen twice.
    QTRY_COMPARE(Overlays::instance()->count(), 1);
    shown("SettingsScreen");
  }

  // The overlay: the own avatar opens the viewer at the own group's place in
  // the feed, "+" the editor; closing the viewer fetches the feed again.
  void storiesOverlayOpensTheViewerAndTheEditor() {
    // The own group, user 1, is deliberately second in the feed. Avatar 0 is the own one whatever
    // the feed's order, so the viewer has to open at index 1 and not at 0.
    _service->failNextRaw(
        200,
        R"({"data":[{"user":{"id":2,"name":"Борис"},"has_unseen":true,"stories":[{"id":5}]},
                    {"user":{"id":1,"name":"Анна"},"has_unseen":false,"stories":[{"id":6}]}]})",
        "application/json", kStories);
    open();
    // The cluster takes this width once the feed is in, so the check also serves as the wait
    // before the click.
    QTRY_COMPARE(shown("storiesCluster")->width(), 53.0);
    click("storiesClusterArea");
    shown("storiesOverlay");
    click("storiesOverlayAvatar0");
    QQuickItem* viewer = shown("StoryViewerScreen");
    QCOMPARE(viewer->property("initialIndex").toInt(), 1);
    QCOMPARE(viewer->property("groups").toList().size(), 2);
    QCOMPARE(item("storyViewerAuthor")->property("text").toString(), QString("Анна"));
    // The story shown is reported viewed; then only the feed counts.
    QTRY_COMPARE(_service->requestCount("/api/v1/stories/6/view"), 1);
    // The view report matches kStories too. Taken before that report had arrived, this count would
    // be one short and the comparison with before + 1 would fail.
    const int before = _service->requestCount(kStories);
    // Closes the viewer but not the stories overlay, which is not one of the Overlays entries.
    Overlays::instance()->dismissAll();
    QTRY_VERIFY(!item("StoryViewerScreen"));
    QTRY_COMPARE(_service->requestCount(kStories), before + 1);
    // The overlay stayed open behind it.
    QVERIFY(item("storiesOverlay"));
    click("storiesAddArea");
    shown("CreateStoryScreen");
    Overlays::instance()->dismissAll();
    QTRY_VERIFY(!item("CreateStoryScreen"));
    click("storiesCloseButton");
    QTRY_VERIFY(!item("storiesOverlay"));
  }

  // Other people's names are plain text, markup and all.
  void namesAreDrawnAsPlainText() {
    // The feed has no own group. Index 0 still belongs to the own avatar, so Борис is found at
    // index 1.
    _service->failNextRaw(
        200, R"({"data":[{"user":{"id":2,"name":"<b>Борис</b>"},"has_unseen":true,"stories":[{"id":5}]}]})",
        "application/json", kStories);
    open();
    QTRY_VERIFY(!_client->container->read(storiesProvider).loading());
    click("storiesClusterArea");
    shown("storiesOverlayItem1");
    test::assertPlainTextEverywhere(_window->root.get());
    QQuickItem* avatar = shown("storiesOverlayAvatar1");
    QTest::mouseMove(&_window->window, avatar->mapToScene(QPointF(10, 10)).toPoint());
    QObject* tip = nullptr;
    // The tooltip is looked up among the plain QObject children of the avatar's parent, because a
    // popup is not part of the item tree. For the same reason its content needs a text check of
    // its own.
    for (QObject* o : avatar->parent()->children())
      if (o->objectName() == "storiesOverlayTip1") tip = o;
    QVERIFY(tip);
    // Hovering may show the tip after a delay, so its visibility is polled.
    QTRY_VERIFY(tip->property("visible").toBool());
    auto* content = tip->property("contentItem").value<QQuickItem*>();
    QVERIFY(content);
    test::assertPlainTextEverywhere(content);
    // The tags must survive as literal characters, neither interpreted nor stripped.
    QCOMPARE(content->property("text").toString(), QString("<b>Борис</b>"));
  }

  // An own group without stories is no own group: the avatar opens the editor.
  void emptyOwnGroupOpensTheEditor() {
    // has_unseen is true although the list is empty, so the choice has to rest on the stories
    // themselves and not on that flag.
    _service->failNextRaw(200, R"({"data":[{"user":{"id":1,"name":"Анна"},"has_unseen":true,"stories":[]}]})",
                          "application/json", kStories);
    open();
    QTRY_VERIFY(!_client->container->read(storiesProvider).loading());
    click("storiesClusterArea");
    shown("storiesOverlay");
    click("storiesOverlayAvatar0");
    shown("CreateStoryScreen");
    // Both screens could be open at once, so finding the editor does not by itself rule out the
    // viewer.
    QVERIFY(!item("StoryViewerScreen"));
  }
};

// QTEST_MAIN creates the application object that the window needs, then runs the private slots as
// tests.
QTEST_MAIN(SidebarHeaderTest)
#include "tst_sidebar_header.moc"
