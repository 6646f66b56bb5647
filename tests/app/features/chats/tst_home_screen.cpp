/*
 * Drives the home window with mouse and keyboard against a local service and checks what the chat
 * list and the message feed show. Chats and messages that a slot needs are stored on the service
 * before openHome, so the first load brings them. The width decides where a click leads: in a wide
 * window the conversation opens in a pane beside the list and becomes the selected one, in a
 * narrow window the router pushes a page over the list. Loading and layout finish later, so most
 * checks wait on items, providers or the router's location.
 */
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "core/navigation/router.h"
#include "core/theme/app_fonts.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_controller.h"
#include "features/chats/application/chats_providers.h"
#include "features/chats/presentation/list/chat_list_model.h"
#include "features/search/application/sidebar_search.h"
#include "local_service/local_service.h"
#include "local_service/state/conversation_store.h"
#include "local_service/state/messaging.h"
#include "support/home_window_test.h"
#include "support/plain_text.h"
#include "support/quick_find.h"
#include "support/shots.h"

using namespace zelvo;

namespace {

// Given to failNext so that the queued failure hits the loading of the list and not some other
// request.
constexpr const char* kConversations = "/api/v1/conversations";

}  // namespace

// The helpers stand under a plain private section because Qt Test runs private slots as tests.
class HomeScreenTest : public QObject, test::HomeWindowTest {
  Q_OBJECT

 private:
  QQuickItem* row(qint64 id) { return shown(QStringLiteral("chatRow_%1").arg(id)); }

  // The first conversations of the list that have unread messages.
  QList<qint64> unreadIds(int n) {
    // Keeps the list's order and may return fewer than n, so callers check the size or the first
    // id before using it.
    QList<qint64> out;
    for (const Conversation& c : chats().state().conversations)
      if (c.unreadCount > 0 && out.size() < n) out.append(c.id);
    return out;
  }

  // -1 means the chat is not in the main list. A comparison with 0 therefore also proves that the
  // chat is still there.
  qint64 unreadOf(qint64 id) {
    const Conversation* c = chats().state().find(id);
    return c ? c->unreadCount : -1;
  }

  // The conversation screen shown: the pane's, or the page pushed over the list.
  QQuickItem* feedScreen() {
    // The pane comes first; the pushed page counts only while visible, since its item can exist
    // without being shown.
    if (QQuickItem* pane = paneScreen()) return pane;
    QQuickItem* page = item("ConversationScreen");
    return page && page->isVisible() ? page : nullptr;
  }

  QQuickItem* feedList() {
    QQuickItem* screen = feedScreen();
    return screen ? test::findItem(screen, "messageList") : nullptr;
  }

  // The row of the newest message, as the feed shows it.
  QQuickItem* newestRow() {
    QQuickItem* list = feedList();
    if (!list) return nullptr;
    // The content item also holds rows of other kinds and rows kept for reuse. Those must be
    // passed over, because a pooled row may still carry an old feedIndex of 0 and would be
    // measured in place of the real one.
    for (QQuickItem* k : list->property("contentItem").value<QQuickItem*>()->childItems())
      if (k->property("feedIndex").toInt() == 0 && !k->property("pooled").toBool() && k->isVisible() &&
          k->property("rowKind").toString() == "message")
        return k;
    return nullptr;
  }
  QString newestText() {
    QQuickItem* newest = newestRow();
    return newest ? newest->property("entry").toMap().value("body").toString() : QString();
  }

  // Whether the newest message is whole in the feed, its bottom on the
  // feed's bottom edge (why says where both are).
  bool newestIsWhole(QString* why) {
    QQuickItem* list = feedList();
    // The comma expression stores the reason and then returns false, so a test that runs out of
    // time can print why.
    if (!list) return (*why = "no feed"), false;
    QQuickItem* newest = newestRow();
    if (!newest) return (*why = "no newest row"), false;
    // Both rectangles are taken in scene coordinates. The row lives inside the scrolled content,
    // so its own position could not be compared with the feed's.
    const QRectF feed(list->mapToScene(QPointF(0, 0)), list->size());
    const QRectF row(newest->mapToScene(QPointF(0, 0)), newest->size());
    *why = QStringLiteral("feed %1..%2, newest %3..%4").arg(feed.top()).arg(feed.bottom()).arg(row.top()).arg(row.bottom());
    // The list's bottom margin lies between the newest and the edge.
    const bool onTheEdge = row.bottom() <= feed.bottom() + 0.5 && row.bottom() >= feed.bottom() - 12;
    // A message taller than the feed can't have its top in view, so only its bottom is checked.
    // With a feed at 100..700 the bottom may lie from 688 to 700.5.
    if (row.height() > feed.height()) return onTheEdge;
    // A row of 40 px or less does not count as whole, which keeps the wait going while a long
    // message has not got its height yet.
    return onTheEdge && row.height() > 40 && row.top() >= feed.top() - 0.5;
  }

  // The newest comes whole and stays so once everything has come (pictures, read marks).
  void expectNewestWhole(const QString& shot) {
    QString why;
    // The result is kept and verified only at the end, so the picture is also saved when the
    // newest message never came to rest.
    const bool came = QTest::qWaitFor([&] { return newestIsWhole(&why); }, test::deadline(10000));
    // Pictures and read marks that arrive late can change row heights, so the position is measured
    // a second time after a pause.
    QTest::qWait(400);
    const bool stays = newestIsWhole(&why);
    QVERIFY(test::keepShot(_client->window, shot));
    QVERIFY2(came, qPrintable(why));
    QVERIFY2(stays, qPrintable(why));
  }

  // Leaves the open chat: Escape off the pushed page, or another chat chosen beside the list.
  void leaveChat() {
    QVERIFY(_client->activate());
    // Any location other than "/chats" means that a page lies over the list, and Escape takes it
    // off. In a wide window the location stays "/chats" and there is nothing to pop.
    if (router().location() != QLatin1String("/chats")) {
      QTest::keyClick(&_client->window, Qt::Key_Escape);
      QTRY_COMPARE(router().location(), QString("/chats"));
    } else {
      // Opening a chat sets its unread count to 0, so the first unread chat is a different one
      // from the chat now open.
      const QList<qint64> others = unreadIds(1);
      QVERIFY(!others.isEmpty());
      click(row(others.first()));
      QTRY_VERIFY(paneScreen() && paneScreen()->property("conversationId").toLongLong() == others.first());
    }
    settleNavigator();
  }

  // Forty messages over three days in cid: long texts, photos, replies; the
  // newest a long text, a photo or a reply to a long text.
  void seedMixedChat(qint64 cid, const QString& newest) {
    // Times start three days back and go up by 90 minutes a message, so the fortieth lies 13.5
    // hours before now. The feed thus gets several day changes.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto long_text = [](int n, int words) {
      QString t = QStringLiteral("Сообщение %1:").arg(n);
      // Lines of fifteen words: one line at 1400 px, wrapped at 700.
      for (int i = 0; i < words; ++i) t += (i % 15 == 14) ? QStringLiteral(" предложение.\n") : QStringLiteral(" слово");
      return t;
    };
    auto photo = [](bool portrait) {
      local_service::DemoAttachment a;
      a.kind = QStringLiteral("image");
      // The two pictures differ in shape, and only the landscape one has a thumbnail address.
      a.url = QStringLiteral("/media/files/") + QString::fromLatin1(portrait ? "photo-tower.jpg" : "photo-lake.jpg");
      a.thumbUrl = portrait ? QString() : QStringLiteral("/media/files/photo-lake-thumb.jpg");
      a.originalName = portrait ? QStringLiteral("Башня.jpg") : QStringLiteral("Байкал.jpg");
      a.mime = QStringLiteral("image/jpeg");
      return a;
    };
    // The id of the latest text message, 0 until there is one. Photos never set it, so replies
    // quote a text.
    qint64 lastLong = 0;
    for (int i = 0; i < 40; ++i) {
      local_service::DemoMessage m;
      m.conversationId = cid;
      m.userId = 1 + i % 2;
      m.createdAt = now.addSecs(-3 * 86400 + i * 5400);
      // Messages 2, 7, 12 and so on up to 37 are photos, eight in all. Of these only 12 and 27
      // also divide by 3 and get a caption.
      if (i % 5 == 2) {
        m.attachments = {photo(i % 2)};
        if (i % 3 == 0) m.body = QStringLiteral("Подпись к фото %1").arg(i);
      } else {
        // The length runs from 6 to 65 words without growing steadily: message 0 has 6 words,
        // message 4 has 58 and message 5 has 11. Neighbouring rows thus differ in height.
        m.body = long_text(i, 6 + (i * 13) % 60);
      }
      // Messages 5, 11, 17, 23, 29 and 35 are replies. Number 23 quotes 21, because 22 is a photo.
      if (i % 6 == 5 && lastLong) m.parentId = lastLong;
      // The id exists only after posting, and a later reply needs it as its parent.
      const qint64 id = local_service::messaging::post(*_service, std::move(m)).id;
      if (i % 5 != 2) lastLong = id;
    }
    local_service::DemoMessage m;
    m.conversationId = cid;
    m.userId = 2;
    // The photo gets a caption of 40 words, so its row grows both with the picture and with the
    // wrapped text. The other two kinds are a text of 70 words, with or without a quoted message.
    if (newest == QLatin1String("photo")) {
      m.attachments = {photo(true)};
      m.body = long_text(99, 40);
    } else {
      m.body = long_text(99, 70);
      if (newest == QLatin1String("reply")) m.parentId = lastLong;
    }
    local_service::messaging::post(*_service, std::move(m));
  }

 private slots:
  void initTestCase() { prepareApplication(); }
  // Only the service starts here. Each slot opens the window itself, after it has stored its data
  // and with the size it needs.
  void init() { QVERIFY(startService()); }
  void cleanup() { stopAll(); }

  void wideSelectsBesideTheList() {
    openHome(QSize(1200, 760));
    QVERIFY(shown("homeSidePane"));
    QVERIFY(shown("noChatSelected"));
    QCOMPARE(shown("chatListView")->width(), 320.0);

    const QList<qint64> ids = unreadIds(2);
    QCOMPARE(ids.size(), 2);
    click(row(ids[0]));
    QTRY_COMPARE(_client->container.read(selectedConversationProvider).value(), std::optional<qint64>(ids[0]));
    // Marked read in the local list before it opened; the row is highlighted.
    QCOMPARE(unreadOf(ids[0]), 0);
    QTRY_VERIFY(row(ids[0])->property("selected").toBool());
    QTRY_VERIFY(paneScreen());
    // A QPointer becomes null when the old screen is destroyed. A plain pointer could equal the
    // address of a new screen and hide the change.
    QPointer<QQuickItem> first = paneScreen();
    QCOMPARE(first->property("conversationId").toDouble(), double(ids[0]));
    QVERIFY(!item("noChatSelected")->isVisible());
    QCOMPARE(router().location(), QString("/chats"));

    // Another conversation gets a fresh screen; the same one keeps it.
    click(row(ids[1]));
    QTRY_VERIFY(paneScreen() && paneScreen() != first.data());
    QCOMPARE(paneScreen()->property("conversationId").toDouble(), double(ids[1]));
    QVERIFY(!row(ids[0])->property("selected").toBool());
    QPointer<QQuickItem> second = paneScreen();
    click(row(ids[1]));
    // Lets pending events run, so a screen replaced by mistake would show up in the comparison.
    QTest::qWait(0);
    QCOMPARE(paneScreen(), second.data());
  }

  void narrowPushesTheConversation() {
    openHome(QSize(800, 700));
    QVERIFY(!item("homeSidePane")->isVisible());
    QCOMPARE(shown("chatListView")->width(), 800.0);
    // value(0) gives 0 when no chat is unread, which the next check turns into a clear failure.
    const qint64 id = unreadIds(1).value(0);
    QVERIFY(id > 0);
    click(row(id));
    QTRY_COMPARE(router().location(), QString("/chats/%1").arg(id));
    // The list stays under the conversation, so the stack holds two entries.
    QCOMPARE(router().stack().size(), 2);
    QCOMPARE(unreadOf(id), 0);
    // No row is highlighted in one column, and back returns to the list.
    QVERIFY(!_client->container.read(selectedConversationProvider).value().has_value());
    router().pop();
    QTRY_COMPARE(router().location(), QString("/chats"));
    // The move back has to end before the row is looked at, as the location changes before the
    // pages have settled.
    settleNavigator();
    QVERIFY(!row(id)->property("selected").toBool());
  }

  // The feed rests on the newest message, whole above the composer, after
  // opening at any width and after resizing: also for a chat opened at
  // 700 px, left with Escape, and chosen again once the window is 1100 wide.
  void feedRestsOnTheNewest_data() {
    QTest::addColumn<QList<int>>("widths");  // opened at the first; the rest: resized to, in turn
    QTest::addColumn<bool>("reopenWide");
    QTest::addColumn<int>("lineCount");
    QTest::addColumn<int>("lineLength");
    QTest::newRow("opened at 700, left, chosen again at 1100") << QList<int>{700, 1100} << true << 7 << 30;
    QTest::newRow("opened wide, narrowed, widened") << QList<int>{1100, 950, 1300} << false << 7 << 30;
    QTest::newRow("opened narrow, widened in place") << QList<int>{700, 860} << false << 7 << 30;
    QTest::newRow("long lines: opened at 700, left, chosen again at 1100")
        << QList<int>{700, 1100} << true << 4 << 250;
  }
  void feedRestsOnTheNewest() {
    QFETCH(QList<int>, widths);
    QFETCH(bool, reopenWide);
    QFETCH(int, lineCount);
    QFETCH(int, lineLength);
    // A group whose newest message is several lines long, from someone else.
    qint64 cid = 0;
    // The loop has no break, so the last group with both users 1 and 2 is taken. User 2 must be a
    // member because the message is posted in that name.
    for (qint64 id : _service->state().conversations.conversationIds()) {
      const auto* c = _service->state().conversations.conversation(id);
      if (c->type == "group" && c->isMember(1) && c->isMember(2)) cid = id;
    }
    QVERIFY(cid > 0);
    QString lines;
    for (int i = 1; i <= lineCount; ++i) {
      // Words are added until the length is reached. For 30, "Строка 1:" has 9 characters and four
      // words of 6 bring it to 33; for 250 a line ends at 255.
      QString line = QStringLiteral("Строка %1:").arg(i);
      while (line.size() < lineLength) line += QStringLiteral(" слово");
      lines += line + QLatin1Char('\n');
    }
    // Takes off the last line break, so the message does not end in an empty line.
    lines.chop(1);
    QVERIFY(local_service::testing::postAs(*_service, 2, cid, lines));

    openHome(QSize(widths.first(), 760));
    auto screenNow = [&]() -> QQuickItem* {
      if (QQuickItem* pane = paneScreen()) return pane;
      QQuickItem* page = item("ConversationScreen");
      return page && page->isVisible() ? page : nullptr;
    };
    // Hides the member function of the same name inside this slot. This one wants a row over 60
    // px, but a message that fits may lie anywhere inside the feed and need not touch its bottom
    // edge.
    auto newestIsWhole = [&](QString* why) {
      QQuickItem* screen = screenNow();
      QQuickItem* list = screen ? test::findItem(screen, "messageList") : nullptr;
      if (!list) return (*why = "no feed"), false;
      QQuickItem* newest = nullptr;
      for (QQuickItem* k : list->property("contentItem").value<QQuickItem*>()->childItems())
        if (k->property("feedIndex").toInt() == 0 && !k->property("pooled").toBool() && k->isVisible() &&
            k->property("rowKind").toString() == "message")
          newest = k;
      if (!newest) return (*why = "no newest row"), false;
      const QRectF feed(list->mapToScene(QPointF(0, 0)), list->size());
      const QRectF row(newest->mapToScene(QPointF(0, 0)), newest->size());
      *why = QStringLiteral("feed %1..%2, newest %3..%4").arg(feed.top()).arg(feed.bottom()).arg(row.top()).arg(row.bottom());
      // A message taller than the feed rests with its end on the feed's bottom edge.
      if (row.height() > feed.height()) return row.bottom() <= feed.bottom() + 0.5 && row.bottom() >= feed.bottom() - 12;
      return row.height() > 60 && row.top() >= feed.top() - 0.5 && row.bottom() <= feed.bottom() + 0.5;
    };
    auto expectWhole = [&] {
      QString why;
      // The check macros return only from this lambda on failure, so the slot itself asks
      // currentTestFailed() after each call.
      QTRY_VERIFY2_WITH_TIMEOUT(newestIsWhole(&why), qPrintable(why), 10000);
      // And it stays so once everything has come (pictures, read marks).
      QTest::qWait(300);
      QVERIFY2(newestIsWhole(&why), qPrintable(why));
    };

    click(row(cid));
    QTRY_VERIFY(screenNow());
    expectWhole();
    if (QTest::currentTestFailed()) return;
    for (int i = 1; i < widths.size(); ++i) {
      if (reopenWide) {
        // Escape leaves the pushed page; the window widens; the chat is chosen again.
        QVERIFY(_client->activate());
        QTest::keyClick(&_client->window, Qt::Key_Escape);
        QTRY_COMPARE(router().location(), QString("/chats"));
        settleNavigator();
      }
      _client->window.resize(widths[i], 760);
      // The resize takes effect later. Measuring before the new width is reached would test the
      // old layout.
      QTRY_COMPARE(_client->window.width(), widths[i]);
      if (reopenWide) {
        // The row may be clicked only once the side pane is visible; until then the click would
        // push a page again.
        QTRY_VERIFY(item("homeSidePane") && item("homeSidePane")->isVisible());
        click(row(cid));
        QTRY_VERIFY(paneScreen());
      }
      expectWhole();
      if (QTest::currentTestFailed()) return;
    }
  }

  // The same with a chat as people write it: texts that wrap differently
  // at each width, photos that take their height once they load, replies
  // and days apart, the newest of each kind.
  void mixedFeedRestsOnTheNewest_data() {
    QTest::addColumn<QString>("newest");
    QTest::addColumn<QList<int>>("widths");  // opened at the first; the rest: resized to, in turn
    QTest::addColumn<bool>("reopen");        // left with Escape or another chat before each resize, chosen again after
    const QList<int> leftAndChosen{700, 1100};
    QTest::newRow("long text: 700, left, chosen at 1100") << "text" << leftAndChosen << true;
    QTest::newRow("photo: 700, left, chosen at 1100") << "photo" << leftAndChosen << true;
    QTest::newRow("reply: 700, left, chosen at 1100") << "reply" << leftAndChosen << true;
    QTest::newRow("long text: 1100, left, chosen at 700, at 1400") << "text" << QList<int>{1100, 700, 1400} << true;
    QTest::newRow("photo: resized while open") << "photo" << QList<int>{1400, 900, 1250, 1000} << false;
    QTest::newRow("long text: resized while open") << "text" << QList<int>{900, 1400, 1000} << false;
    // These rows have a single width, so they skip the resizing loop and go on to the arriving
    // message.
    for (int w : {600, 800, 1000, 1200, 1400})
      QTest::newRow(qPrintable(QStringLiteral("reply: opened at %1").arg(w))) << "reply" << QList<int>{w} << false;
  }
  void mixedFeedRestsOnTheNewest() {
    QFETCH(QString, newest);
    QFETCH(QList<int>, widths);
    QFETCH(bool, reopen);
    qint64 cid = 0;
    for (qint64 id : _service->state().conversations.conversationIds()) {
      const auto* c = _service->state().conversations.conversation(id);
      if (c->type == "group" && c->isMember(1) && c->isMember(2)) cid = id;
    }
    QVERIFY(cid > 0);
    seedMixedChat(cid, newest);

    openHome(QSize(widths.first(), 760));
    // Runs of other characters become one dash, which makes the row's name fit for a file: "photo:
    // 700, left, chosen at 1100" becomes "photo-700-left-chosen-at-1100".
    const QString shot = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z0-9]+"), "-");
    click(row(cid));
    QTRY_VERIFY(feedScreen());
    expectNewestWhole(shot + "-" + QString::number(widths.first()));
    if (QTest::currentTestFailed()) return;
    for (int i = 1; i < widths.size(); ++i) {
      // The chat is left before the resize and chosen again after it, so it is opened at the new
      // width and not merely laid out again.
      if (reopen) leaveChat();
      _client->window.resize(widths[i], 760);
      QTRY_COMPARE(_client->window.width(), widths[i]);
      if (reopen) {
        settleNavigator();
        click(shown(QStringLiteral("chatRow_%1").arg(cid)));
        // In a wide window another chat was open in the pane, so a visible screen is not enough;
        // it must show this conversation.
        QTRY_VERIFY(feedScreen() && feedScreen()->property("conversationId").toLongLong() == cid);
      }
      expectNewestWhole(shot + "-" + QString::number(widths[i]));
      if (QTest::currentTestFailed()) return;
    }
    // Resting there, a message that comes in is brought in whole.
    QString arriving = QStringLiteral("Только что:");
    for (int i = 0; i < 60; ++i) arriving += QStringLiteral(" новое слово");
    QVERIFY(local_service::testing::postAs(*_service, 2, cid, arriving));
    // Waits for the new text first. The former newest message already lies whole in the feed and
    // would pass the position check before the new one is there.
    QTRY_VERIFY(newestText().startsWith(QStringLiteral("Только что:")));
    expectNewestWhole(shot + "-arrived");
  }

  void firstFailureShowsTheErrorAndRetries() {
    // Queued before the window opens, so it hits the very first load, when there is no list to
    // fall back on. The retry finds no failure left and succeeds.
    _service->failNext(503, {{"message", "Сервис на обслуживании"}}, kConversations);
    openHome(QSize(1200, 760));
    QCOMPARE(shown("chatListErrorText")->property("text").toString(), QString("Сервис на обслуживании"));
    click(shown("chatListRetry"));
    QTRY_VERIFY_WITH_TIMEOUT(chats().state().status == ChatsStatus::Data, 10000);
    QVERIFY(shown("chatList"));
  }

  void failedReloadKeepsTheList() {
    openHome(QSize(1200, 760));
    QQuickItem* list = shown("chatList");
    const qint64 id = chats().state().conversations.first().id;
    // If the reload rebuilt the rows, this pointer would become null and the comparison below
    // would fail.
    QPointer<QQuickItem> tile = row(id);
    _service->failNext(500, {{"message", "Ошибка"}}, kConversations);
    chats().startRefresh();
    QTRY_VERIFY_WITH_TIMEOUT(chats().state().hasError(), 10000);
    // An error after a first success leaves hasLoaded true, and with that the list stays on
    // screen.
    QVERIFY(chats().state().hasLoaded);
    // The same list and the same row items stay; the error view never shows.
    QCOMPARE(item("chatList"), list);
    QCOMPARE(row(id), tile.data());
    QVERIFY(!item("chatListError"));
  }

  void reloadKeepsRowsAndScroll() {
    // The low window makes the list longer than its view; otherwise it could not be scrolled to
    // 120.
    openHome(QSize(1200, 500));
    auto* list = qobject_cast<QQuickItem*>(shown("chatList"));
    QTRY_VERIFY(list->property("contentHeight").toDouble() > list->height());
    list->setProperty("contentY", 120.0);
    const qint64 id = chats().state().conversations.at(3).id;
    QPointer<QQuickItem> tile = row(id);
    const quint64 loads = chats().loadsStarted();
    chats().startRefresh();
    // Not loading is also true before the reload has begun. The higher number of loads shows that
    // the wait ended after the new load, not ahead of it.
    QTRY_VERIFY_WITH_TIMEOUT(chats().loadsStarted() > loads && !chats().state().isLoading(), 10000);
    QTest::qWait(50);
    QCOMPARE(list->property("contentY").toDouble(), 120.0);
    QCOMPARE(row(id), tile.data());
  }

  void pullingDownRefreshes() {
    openHome(QSize(800, 700));
    QQuickItem* list = shown("chatList");
    const quint64 loads = chats().loadsStarted();
    const QPoint from = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();
    QTest::mousePress(&_client->window, Qt::LeftButton, {}, from);
    // 26 steps of 10 px with a short delay, so the list sees a drag and not one jump.
    for (int dy = 10; dy <= 260; dy += 10) QTest::mouseMove(&_client->window, from + QPoint(0, dy), 5);
    // Overshoot at the top is negative, so below -72 means pulled down by more than 72 px. Even
    // then nothing loads until the button is released.
    QVERIFY(list->property("verticalOvershoot").toDouble() < -72);
    QCOMPARE(chats().loadsStarted(), loads);
    QTest::mouseRelease(&_client->window, Qt::LeftButton, {}, from + QPoint(0, 260), 5);
    QTRY_VERIFY_WITH_TIMEOUT(chats().loadsStarted() > loads, 5000);
    // A drag opens nothing.
    QCOMPARE(router().location(), QString("/chats"));
  }

  void rowGesturesReportTheMenu() {
    openHome(QSize(1200, 760));
    QObject* logic = shown("chatListView")->property("logic").value<QObject*>();
    QVERIFY(logic);
    // The object is known here only as a QObject, so the signal is named by its text signature.
    // The arguments arrive as id, flag, x and y.
    QSignalSpy menus(logic, SIGNAL(rowMenuRequested(double, bool, double, double)));
    const qint64 id = chats().state().conversations.at(1).id;
    QQuickItem* tile = row(id);
    // Rounded to whole pixels once and used for both the click and the comparison, so the
    // coordinates can be compared exactly.
    const QPoint at = tile->mapToScene(QPointF(40, 20)).toPoint();
    QTest::mouseClick(&_client->window, Qt::RightButton, {}, at);
    QTRY_COMPARE(menus.count(), 1);
    QCOMPARE(menus.at(0).at(0).toDouble(), double(id));
    QVERIFY(menus.at(0).at(1).toBool());
    // Window coordinates of the pointer when the button went down.
    QCOMPARE(menus.at(0).at(2).toDouble(), double(at.x()));
    QCOMPARE(menus.at(0).at(3).toDouble(), double(at.y()));
    // A secondary click opens nothing.
    QVERIFY(!_client->container.read(selectedConversationProvider).value().has_value());
  }

  void archiveShowsTheArchivedList() {
    openHome(QSize(1200, 760));
    _client->container.read(chatsFilterProvider).set(QStringLiteral("archived"));
    ArchivedChats& archive = _client->container.read(archivedChatsProvider);
    QTRY_VERIFY_WITH_TIMEOUT(archive.state().hasLoaded, 10000);
    // An empty archive would make the comparison of ids below pass without showing anything.
    QVERIFY(!archive.state().conversations.isEmpty());
    auto* model = qobject_cast<ChatListModel*>(shown("archiveList")->property("model").value<QObject*>());
    QVERIFY(model);
    QList<qint64> expected;
    for (const Conversation& c : archive.state().conversations) expected.append(c.id);
    // The model follows the filter with a delay, so the ids are compared until they match, order
    // included.
    QTRY_COMPARE(model->ids(), expected);
    // Archived rows open like the others but are never highlighted.
    click(row(expected.first()));
    QTRY_COMPARE(_client->container.read(selectedConversationProvider).value(), std::optional<qint64>(expected.first()));
    // A highlight set in a later event would be missed if the row were read at once.
    QTest::qWait(0);
    QVERIFY(!row(expected.first())->property("selected").toBool());
  }

  void searchResultsOpenWithoutMarkingRead() {
    openHome(QSize(1200, 760));
    _client->container.read(sidebarSearchProvider).set(QStringLiteral("Борис"));
    QVERIFY(shown("chatSearchResults"));
    SidebarSearch& search = _client->container.read(sidebarSearchResultsProvider);
    // current() can still be null just after the text is set, so it is tested before loading().
    QTRY_VERIFY_WITH_TIMEOUT(search.current() && !search.current()->loading(), 10000);
    const QList<Conversation> found = search.current()->results().conversations;
    QVERIFY(!found.isEmpty());
    const qint64 id = found.first().id;
    // Taken before the click. A click in the ordinary list would set this count to 0, while a
    // search result must leave it alone.
    const qint64 unread = unreadOf(id);
    click(shown(QStringLiteral("searchChat_%1").arg(id)));
    QTRY_COMPARE(_client->container.read(selectedConversationProvider).value(), std::optional<qint64>(id));
    QCOMPARE(unreadOf(id), unread);
    // The search stays as it was.
    QCOMPARE(_client->container.read(sidebarSearchProvider).text(), QString("Борис"));
    QVERIFY(item("chatSearchResults")->isVisible());
  }

  // Markup in every text another user controls is drawn as it stands.
  void serviceTextsArePlain() {
    local_service::ConversationStore& store = _service->state().conversations;
    local_service::DemoConversation group;
    group.type = QStringLiteral("group");
    group.name = QStringLiteral("<b>Группа</b> <img src=\"x.png\">");
    // User 1 has to be a member so that the group appears in the signed-in user's list; user 2
    // writes the message.
    group.members = {local_service::DemoMember{1, QStringLiteral("member"), {}},
                     local_service::DemoMember{2, QStringLiteral("owner"), {}}};
    const qint64 groupId = store.addConversation(group).id;
    local_service::DemoMessage m;
    m.conversationId = groupId;
    m.userId = 2;
    m.body = QStringLiteral("<i>курсив</i> <a href=\"http://x\">ссылка</a>");
    store.addMessage(std::move(m));
    // Copies the settings of the first group. addConversation returns the stored chat with an id
    // of its own, so the two remain separate.
    local_service::DemoConversation drafted = group;
    drafted.name = QStringLiteral("<u>черновик</u>");
    const qint64 draftedId = store.addConversation(drafted).id;
    // The draft is kept per user, here under user 1, and is set on the stored chat. One row thus
    // has a message and the other a draft.
    store.conversation(draftedId)->states[1].draft = QStringLiteral("<b>мой</b> текст");

    openHome(QSize(1200, 760));
    QVERIFY(row(groupId));
    QVERIFY(row(draftedId));
    test::assertPlainTextEverywhere(shown("chatListView"));
    // The title must still contain its tags. Stripping them would also look plain but would change
    // the name.
    QCOMPARE(test::findItem(row(groupId), "tileTitle")->property("text").toString(), group.name);
  }

  // A name and a last message of 100,000 characters each: the row shows them
  // cut to one line's worth before laying them out, and the header too.
  void outsizedNamesAreCut_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("wide") << QSize(1200, 760);
    QTest::newRow("narrow") << QSize(600, 760);
  }
  void outsizedNamesAreCut() {
    QFETCH(QSize, size);
    QString name;
    while (name.size() < 100000) name += QStringLiteral("Очень длинное название ");
    // One round adds 23 characters, so the loop stops at 100,004 and the last four are cut off.
    name.truncate(100000);
    local_service::ConversationStore& store = _service->state().conversations;
    local_service::DemoConversation group;
    group.type = QStringLiteral("group");
    group.name = name;
    group.members = {local_service::DemoMember{1, QStringLiteral("member"), {}},
                     local_service::DemoMember{2, QStringLiteral("owner"), {}}};
    const qint64 groupId = store.addConversation(group).id;
    local_service::DemoMessage m;
    m.conversationId = groupId;
    m.userId = 2;
    m.body = name;
    store.addMessage(std::move(m));

    openHome(size);
    QQuickItem* title = test::findItem(row(groupId), "tileTitle");
    QQuickItem* preview = test::findItem(row(groupId), "tilePreview");
    QVERIFY(title && preview);
    const QString shownTitle = title->property("text").toString();
    // At most 300 characters of the name plus the ellipsis, U+2026, make 301.
    QVERIFY(shownTitle.size() <= 301 && shownTitle.endsWith(QChar(0x2026)));
    // Without the ellipsis, what is shown must be the unchanged beginning of the name.
    QVERIFY(name.startsWith(shownTitle.chopped(1)));
    QVERIFY(preview->property("text").toString().size() <= 301);
    QVERIFY(test::keepShot(_client->window, QStringLiteral("chat-list-outsized-%1").arg(size.width())));
  }

  void filters_data() {
    QTest::addColumn<QString>("filter");
    // The filter values are the same strings as the conversation types, which lets the expected
    // list be built by comparing c.type with them.
    QTest::newRow("groups") << "group";
    QTest::newRow("private chats") << "private";
    QTest::newRow("channels") << "channel";
  }

  void filters() {
    QFETCH(QString, filter);
    openHome(QSize(1200, 760));
    _client->container.read(chatsFilterProvider).set(filter);
    // The list shows exactly the conversations of that type, in the list's order.
    auto* model = qobject_cast<ChatListModel*>(shown("chatList")->property("model").value<QObject*>());
    QVERIFY(model);
    QList<qint64> expected;
    for (const Conversation& c : chats().state().conversations)
      if (c.type == filter) expected.append(c.id);
    // The service has to offer a chat of each type, or an empty list would pass as correct.
    QVERIFY(!expected.isEmpty());
    QTRY_COMPARE(model->ids(), expected);
    QVERIFY(row(expected.first()));
  }
};

// QTEST_MAIN supplies main() and runs the slots. The moc output follows because the class with
// Q_OBJECT is defined in this .cpp.
QTEST_MAIN(HomeScreenTest)
#include "tst_home_screen.moc"
