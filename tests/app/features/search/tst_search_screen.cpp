/*
 * Runs the search screen in a window of its own, signed in as user 1 against the local service,
 * and finds its items by object name. A test queues a prepared reply where it needs known rows,
 * changes the field's text, moves the client's clock and then waits for items to appear.
 * Navigation is read from the router's location.
 */
#include <QQuickItem>
#include <QtTest>

#include "app/core/widgets/kit_window.h"
#include "core/navigation/router.h"
#include "support/plain_text.h"
#include "support/signed_in_test.h"

using namespace zelvo;
using namespace std::chrono_literals;
using test::KitWindow;

namespace {

constexpr const char* kSearch = "/api/v1/search";

// Names with markup in them, as another user could choose.
const QByteArray kMarkupReply = R"({"users":[{"id":2,"name":"<b>Борис</b>","username":"boris"},{"id":3,"name":"Вера"}],
    "conversations":[{"id":7,"type":"channel","name":"<img src='http://x/y.png'>Новости"},
                     {"id":9,"type":"private","name":"Анна"}]})";

}  // namespace

class SearchScreenTest : public QObject, test::SignedInTest {
  Q_OBJECT

  std::unique_ptr<KitWindow> _window;

  QQuickItem* item(const char* name) { return _window->find(name); }
  bool isShown(const char* name) {
    QQuickItem* found = item(name);
    return found && found->isVisible();
  }
  // Writes the property directly instead of sending keys, then moves the client's clock so that
  // the test need not wait in real time. The field must exist, as the found item is used
  // unchecked.
  void type(const QString& text) {
    item("searchScreenField")->setProperty("text", text);
    _client->clock->advance(350ms);
  }
  // The click goes to the window, so the item's centre is first mapped to scene coordinates. A
  // failed check returns from this helper only, not from the calling test.
  void click(const char* name) {
    QQuickItem* target = item(name);
    QVERIFY2(target && target->isVisible(), name);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(&_window->window, Qt::LeftButton, {}, centre.toPoint());
  }

 private slots:
  void init() {
    QVERIFY(startSignedIn(1));
    _window = std::make_unique<KitWindow>(QSize(600, 700), "SearchScreen { anchors.fill: parent }");
  }
  void cleanup() {
    // The window goes first, so that no screen is left using the session while it is being
    // stopped.
    _window.reset();
    stopAll();
  }

  void startsWithTheHintAndTheFocus() {
    QTRY_VERIFY(item("searchScreenField")->hasActiveFocus());
    QVERIFY(isShown("searchScreenHint"));
    QVERIFY(!isShown("searchScreenSpinner"));
    QVERIFY(!isShown("searchScreenList"));
  }

  void resultsInTwoSections() {
    // Despite the call's name this queues a successful reply: status 200 with the given body.
    _service->failNextRaw(200, kMarkupReply, "application/json", kSearch);
    item("searchScreenField")->setProperty("text", "н");
    // The spinner must be up before the clock moves, which is why this test does not use type().
    QVERIFY(isShown("searchScreenSpinner"));
    _client->clock->advance(350ms);
    QTRY_VERIFY(isShown("searchScreenList"));
    QVERIFY(!isShown("searchScreenHint"));
    QTRY_VERIFY(isShown("searchScreenRow0"));
    test::assertPlainTextEverywhere(_window->root.get());
  }

  void nothingFound() {
    type("нет такого имени");
    QTRY_VERIFY(isShown("searchScreenNothing"));
    QVERIFY(!isShown("searchScreenList"));
    type("");
    // Checked without waiting: clearing the field must bring the hint back at once.
    QVERIFY(isShown("searchScreenHint"));
    QVERIFY(!isShown("searchScreenNothing"));
  }

  // A conversation opens as a page of its own; a person through their
  // private chat.
  void rowsOpenTheirConversation() {
    Router& router = _client->container->read(routerProvider);
    // Gives the location a known start. The window holds just the search screen, so its rows can
    // still be clicked after the route has changed.
    router.go("/search");
    _service->failNextRaw(200, kMarkupReply, "application/json", kSearch);
    type("н");
    QTRY_VERIFY(isShown("searchScreenRow0"));
    click("searchScreenRow0");
    QTRY_COMPARE(router.location(), QString("/chats/7"));
    // Conversations come before people, although the reply lists users first: row 0 is
    // conversation 7, row 2 is user 2.
    click("searchScreenRow2");  // Борис
    QTRY_VERIFY(router.location() != QString("/chats/7"));
    const auto opened = _service->lastRequest("/api/v1/conversations/private");
    QVERIFY(opened);
    QCOMPARE(opened->json().value("user_id").toInteger(), qint64(2));
    QVERIFY(router.location().startsWith("/chats/"));
  }
};

QTEST_MAIN(SearchScreenTest)
#include "tst_search_screen.moc"
