// The conversation in the whole application: when what it shows counts as
// read, the ways back from a pushed conversation page, and its menus closing.
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "core/navigation/router.h"
#include "core/realtime/realtime_service.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_controller.h"
#include "features/chats/application/chats_providers.h"
#include "features/conversation/application/messages_controller.h"
#include "local_service/local_service.h"
#include "local_service/realtime/realtime_server.h"
#include "local_service/state/conversation_store.h"
#include "local_service/state/messaging.h"
#include "support/home_window_test.h"
#include "support/quick_find.h"
#include "support/shots.h"

using namespace zelvo;

namespace {

// The tests drive the whole client against a local service with clicks, keys and container state,
// then compare the router, the overlays, the feed and the service's request log. Window width
// picks the layout: at 1200 the conversation sits in a pane beside the list and select opens it,
// at 700 it is a pushed page and pushConversation does. The setup before each test starts just the
// service, so a test can add groups before openHome starts the client. feedOf, select and
// pushConversation need that client and come after it.
constexpr qint64 kMe = 1;
constexpr qint64 kPeer = 2;

}  // namespace

class ConversationPathsTest : public QObject, test::HomeWindowTest {
  Q_OBJECT

  local_service::ConversationStore& store() { return _service->state().conversations; }
  // Reads the controller out of the running client's container, so the tests see the same feed the
  // screen shows.
  MessagesController& feedOf(qint64 cid) { return _client->container.read(messagesControllerProvider, cid); }

  void openHome(QSize size) {
    HomeWindowTest::openHome(size);
    // The window has to be active, because a message arriving in an inactive one does not count as
    // read.
    QVERIFY(_client->activate());
    settleNavigator();
  }

  void save(const QString& name) { QVERIFY(test::keepShot(_client->window, name)); }

  // The read marks posted for a conversation up to a message.
  bool readPosted(qint64 cid, qint64 messageId) {
    const QString path = QStringLiteral("/api/v1/conversations/%1/read").arg(cid);
    // A mark at or past the message counts, since reading up to a later message covers the earlier
    // ones: for message 41 a post with 43 matches and one with 40 does not. A body without the
    // field reads as 0 and matches no real id.
    for (const auto& r : _service->requests())
      if (r.method == "POST" && r.path == path &&
          qint64(r.json().value("last_read_message_id").toDouble()) >= messageId)
        return true;
    return false;
  }

  // The result is dereferenced unchecked, so the service's starting data must hold this chat.
  qint64 privateChat() { return store().privateBetween(kMe, kPeer)->id; }

  qint64 makeGroup(const QString& name) {
    local_service::DemoConversation c;
    c.type = QStringLiteral("group");
    c.name = name;
    local_service::DemoConversation& made = store().addConversation(c);
    store().addMember(made, kMe, QStringLiteral("owner"));
    store().addMember(made, kPeer);
    // Messages 0 and 2 are mine, 1 and 3 the peer's.
    for (int i = 0; i < 4; ++i)
      local_service::testing::postAs(*_service, i % 2 ? kPeer : kMe, made.id, QStringLiteral("Сообщение %1").arg(i));
    return made.id;
  }

  QQuickItem* menuRow(const QString& value) {
    QQuickItem* found = nullptr;
    // The rows of a menu share one objectName, so the action's value inside the row's map tells
    // them apart. The walk is depth first and stops at the first visible match; the result is null
    // when no such row is shown.
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
      if (found) return;
      if (i->objectName() == QLatin1String("popoverRow") && i->isVisible() &&
          i->property("row").toMap().value("value").toString() == value)
        found = i;
      for (QQuickItem* k : i->childItems()) walk(k);
    };
    walk(_client->window.contentItem());
    return found;
  }

  void select(qint64 cid) {
    _client->container.read(selectedConversationProvider).set(cid);
    // The id is compared as a double, the form in which a QML number property gives it back.
    QTRY_VERIFY(paneScreen() && paneScreen()->property("conversationId").toDouble() == double(cid));
    QTRY_VERIFY_WITH_TIMEOUT(feedOf(cid).hasData(), 10000);
    // What the service sends from here on reaches the feed.
    QTRY_VERIFY_WITH_TIMEOUT(
        local_service::RealtimeServer::of(*_service)->isSubscribed(RealtimeService::conversationChannel(cid)), 10000);
  }

  // A conversation pushed as a page of its own on a narrow window.
  void pushConversation(qint64 cid) {
    // The list must be on screen with this chat's row in it, as the page is opened by a click on
    // that row.
    click(shown(QStringLiteral("chatRow_%1").arg(cid)));
    QTRY_COMPARE(router().location(), QStringLiteral("/chats/%1").arg(cid));
    // Lets the page transition finish, so that later clicks land on the page where it comes to
    // rest.
    settleNavigator();
    QTRY_VERIFY_WITH_TIMEOUT(feedOf(cid).hasData(), 10000);
  }

 private slots:
  void initTestCase() {
    prepareApplication();
    ThemeController::instance()->setMode(ThemeMode::Light, false);
  }
  void init() { QVERIFY(startService()); }
  void cleanup() { stopAll(); }

  // ---- the read rule

  void readRule_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("shown") << "shown";
    QTest::newRow("selected, window inactive") << "inactive";
    QTest::newRow("another chat selected") << "other";
    QTest::newRow("window minimised") << "minimised";
  }
  void readRule() {
    QFETCH(QString, situation);
    // Made before the client starts, so the chat list has it from its first load.
    const qint64 other = makeGroup(QStringLiteral("Другая группа"));
    openHome(QSize(1200, 760));
    const qint64 cid = privateChat();
    select(cid);

    // Declared outside the branches because it must stay shown while the message arrives and is
    // hidden further down. In the other situations it is never shown.
    QWindow elsewhere;
    if (situation == "inactive") {
      elsewhere.resize(200, 200);
      elsewhere.show();
      elsewhere.requestActivate();
      QTRY_VERIFY(!_client->window.isActive());
    } else if (situation == "other") {
      select(other);
    } else if (situation == "minimised") {
      _client->window.showMinimized();
      QTRY_COMPARE(_client->window.visibility(), QWindow::Minimized);
    }

    const qint64 id = local_service::testing::postAs(*_service, kPeer, cid, QStringLiteral("Ты тут?"))->id;
    // The feed keeps the newest message first. Waiting until it has this one, in every situation,
    // makes the later check mean something: a missing read mark is then not just a message that
    // has yet to arrive.
    QTRY_VERIFY_WITH_TIMEOUT(!feedOf(cid).state().messages.isEmpty() && feedOf(cid).state().messages.first().id == id,
                             10000);
    if (situation == "shown") {
      QTRY_VERIFY(readPosted(cid, id));
      // The list's badge follows at once, whatever a list reload brought.
      QTRY_COMPARE(chats().state().find(cid)->unreadCount, 0);
      return;
    }
    // An absence cannot be polled for, so a wrong read mark gets 300 ms to show up in the log.
    QTest::qWait(300);
    QVERIFY2(!readPosted(cid, id), "read while not on screen");

    // Shown again: now it counts as read.
    if (situation == "inactive") {
      elsewhere.hide();
      QVERIFY(_client->activate());
    } else if (situation == "other") {
      select(cid);
    } else {
      _client->window.showNormal();
      QVERIFY(_client->activate());
    }
    // No further message is posted, so the mark must come from the conversation being shown again.
    QTRY_VERIFY_WITH_TIMEOUT(readPosted(cid, id), 5000);
  }

  // ---- back from a pushed conversation

  void narrowBack_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("arrow") << "arrow";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("Alt+Left") << "alt-left";
    QTest::newRow("mouse back button") << "back-button";
    QTest::newRow("widening") << "widen";
  }
  void narrowBack() {
    QFETCH(QString, how);
    openHome(QSize(700, 720));
    const qint64 cid = privateChat();
    pushConversation(cid);
    QQuickItem* back = shown("conversationBack");
    save("narrow-conversation-" + how);
    // One case is enough for the dark picture. The theme controller is shared by the whole
    // process, so light is restored before going on.
    if (how == "arrow") {
      ThemeController::instance()->setMode(ThemeMode::Dark, false);
      QTest::qWait(50);
      save("narrow-conversation-dark");
      ThemeController::instance()->setMode(ThemeMode::Light, false);
    }

    if (how == "arrow") {
      click(back);
    } else if (how == "escape") {
      QTest::keyClick(&_client->window, Qt::Key_Escape);
    } else if (how == "alt-left") {
      QTest::keyClick(&_client->window, Qt::Key_Left, Qt::AltModifier);
    } else if (how == "back-button") {
      // The press falls on the title bar, away from the arrow, so it is the mouse button itself
      // that leads back.
      click(shown("conversationTitleBar"), Qt::BackButton);
    } else {
      // Crossing to the two-column width takes the page off the router and hands its conversation
      // to the selection.
      _client->window.resize(1200, 720);
    }
    QTRY_COMPARE(router().location(), QString("/chats"));
    // One entry means the page was popped; pushing "/chats" on top of it would give the same
    // location but a deeper stack.
    QCOMPARE(router().stack().size(), 1);
    settleNavigator();
    if (how == "widen") {
      // The two columns, with that conversation beside the list.
      QCOMPARE(_client->container.read(selectedConversationProvider).value(), std::optional<qint64>(cid));
      QTRY_VERIFY(paneScreen() && paneScreen()->property("conversationId").toDouble() == double(cid));
      // Passes when there is no arrow in the window, none inside the pane, or one in the pane that
      // is hidden.
      QVERIFY(!item("conversationBack") || !paneScreen()->findChild<QQuickItem*>("conversationBack") ||
              !paneScreen()->findChild<QQuickItem*>("conversationBack")->isVisible());
      save("widened-home");
    } else {
      QVERIFY(shown("chatListView"));
    }
  }

  // An open menu takes Escape itself; the page stays.
  void escapeClosesTheMenuFirst() {
    openHome(QSize(700, 720));
    const qint64 cid = privateChat();
    pushConversation(cid);
    QQuickItem* bubble = shown("messageBubble");
    click(bubble, Qt::RightButton);
    QTRY_COMPARE(Overlays::instance()->count(), 1);
    QTest::keyClick(&_client->window, Qt::Key_Escape);
    QTRY_COMPARE(Overlays::instance()->count(), 0);
    // The same key leaves the page when no menu is open, as the "Escape" case of narrowBack shows,
    // so this proves that one press did not do both.
    QCOMPARE(router().location(), QStringLiteral("/chats/%1").arg(cid));
  }

  // ---- the message menu closes after its action

  void menuClosesAfterAction_data() {
    // An empty value stands for pressing Escape, one starting with "popoverReaction" is an object
    // name to click, and anything else is looked up by menuRow.
    QTest::addColumn<QString>("row");  // the action's value, or a reaction's objectName
    QTest::addColumn<int>("left");     // overlays open afterwards
    QTest::newRow("reaction") << "popoverReaction_0" << 0;
    QTest::newRow("copy") << "copy" << 0;
    QTest::newRow("pin") << "pin" << 0;
    QTest::newRow("edit") << "edit" << 0;
    QTest::newRow("forward") << "forward" << 1;  // its sheet instead
    QTest::newRow("Escape") << "" << 0;
  }
  void menuClosesAfterAction() {
    QFETCH(QString, row);
    QFETCH(int, left);
    const qint64 cid = makeGroup(QStringLiteral("Меню"));
    openHome(QSize(1200, 760));
    select(cid);
    // The newest message is the peer's; own ones offer editing.
    local_service::testing::postAs(*_service, kMe, cid, QStringLiteral("Моё сообщение"));
    // Taking first() is fine here because select has waited for the feed's data and the group was
    // made with four messages.
    QTRY_VERIFY_WITH_TIMEOUT(feedOf(cid).state().messages.first().body == QStringLiteral("Моё сообщение"), 10000);
    QTest::qWait(100);
    QList<QQuickItem*> bubbles;
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* i) {
      if (i->objectName() == QLatin1String("messageBubble") && i->isVisible()) bubbles << i;
      for (QQuickItem* k : i->childItems()) collect(k);
    };
    collect(paneScreen());
    // This must hold before max_element, whose result on an empty list could not be dereferenced.
    QVERIFY(!bubbles.isEmpty());
    // The lowest bubble on screen is the newest.
    QQuickItem* newest = *std::max_element(bubbles.begin(), bubbles.end(), [](QQuickItem* a, QQuickItem* b) {
      // Each bubble's own y is relative to its parent, so the tops are compared in scene
      // coordinates.
      return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y();
    });
    click(newest, Qt::RightButton);
    QTRY_COMPARE(Overlays::instance()->count(), 1);
    save("message-menu");
    if (row.isEmpty()) {
      QTest::keyClick(&_client->window, Qt::Key_Escape);
    } else if (row.startsWith("popoverReaction")) {
      click(shown(row));
    } else {
      click(menuRow(row));
    }
    // Forwarding leaves one overlay, its sheet, so the count alone would not show that the menu
    // went; the popover card is checked as well.
    QTRY_COMPARE(Overlays::instance()->count(), left);
    // Nothing of the menu is left to take a click.
    QVERIFY(!item("popoverCard") || !item("popoverCard")->isVisible());
  }

  // The scheduled message's pickers: a card as tall as its content, in both themes.
  void pickerCardsFitTheirContent_data() {
    QTest::addColumn<QString>("picker");
    QTest::addColumn<QString>("theme");
    // Two pickers in two themes make four rows, named like "ScheduledDatePicker dark".
    for (const char* p : {"ScheduledDatePicker", "ScheduledTimePicker"})
      for (const char* t : {"light", "dark"}) QTest::newRow(qPrintable(QString("%1 %2").arg(p, t))) << p << t;
  }
  void pickerCardsFitTheirContent() {
    QFETCH(QString, picker);
    QFETCH(QString, theme);
    openHome(QSize(1100, 800));
    // After the start, which applies the stored theme.
    ThemeController::instance()->setMode(theme == "dark" ? ThemeMode::Dark : ThemeMode::Light, false);
    QQmlComponent component(&_client->engine);
    // The picker's type name is written into a line of QML, so the value in the data table must be
    // a type the Zelvo module offers.
    component.setData(QByteArray("import Zelvo\n") + picker.toUtf8() + " {}\n", QUrl());
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    Overlays::instance()->open(OverlayKind::Modal, &component, {{"fitContent", true}, {"maxWidth", 360}});
    QQuickItem* card = shown("modalCard");
    QTest::qWait(400);  // the card's opening
    save(QStringLiteral("picker-%1-%2").arg(picker, theme));
    // The window is 800 high, so the limit is 560: a card stretched over the window fails here,
    // and one collapsed to almost nothing fails the 150 check below.
    QVERIFY2(card->height() < 0.7 * 800, qPrintable(QString::number(card->height())));
    QVERIFY(card->height() > 150);
    Overlays::instance()->dismissAll();
    // The component lives on this function's stack, so the overlay built from it is waited out
    // before the function ends.
    QTRY_COMPARE(Overlays::instance()->count(), 0);
    ThemeController::instance()->setMode(ThemeMode::Light, false);
  }

  // The sticker sheet's first tab keeps the kit's inner padding from the
  // card's edge, in both themes and widths.
  void stickerTabsClearOfTheEdge_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("theme");
    for (int w : {1100, 700})
      for (const char* t : {"light", "dark"}) QTest::newRow(qPrintable(QString("%1 %2").arg(w).arg(t))) << w << t;
  }
  void stickerTabsClearOfTheEdge() {
    QFETCH(int, width);
    QFETCH(QString, theme);
    openHome(QSize(width, 760));
    ThemeController::instance()->setMode(theme == "dark" ? ThemeMode::Dark : ThemeMode::Light, false);
    QQmlComponent component(&_client->engine);
    // The sheet needs a conversation, and its id is written into the QML text as a decimal number.
    component.setData(QByteArray("import Zelvo\nStickerPickerSheet { conversationId: ") +
                          QByteArray::number(privateChat()) + " }\n",
                      QUrl());
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    Overlays::instance()->open(OverlayKind::Sheet, &component, {{"isScrollControlled", true}});
    QQuickItem* sheet = shown("stickerPickerSheet");
    QQuickItem* tab = shown("stickerPackTab_0");
    QTest::qWait(400);  // the sheet's opening
    save(QStringLiteral("sticker-sheet-%1-%2").arg(width).arg(theme));
    // Mapping the tab's origin into the sheet adds up the offsets of all the items between them,
    // so the inset is the distance a user sees, wherever the padding is set.
    const qreal inset = tab->mapToItem(sheet, QPointF(0, 0)).x();
    QVERIFY2(inset >= 12, qPrintable(QString::number(inset)));
    Overlays::instance()->dismissAll();
    QTRY_COMPARE(Overlays::instance()->count(), 0);
    // Tests that follow in this process expect the light theme that initTestCase set.
    ThemeController::instance()->setMode(ThemeMode::Light, false);
  }
};

QTEST_MAIN(ConversationPathsTest)
#include "tst_conversation_paths.moc"
