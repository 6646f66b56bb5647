#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "app/app_fonts.h"
#include "app/router.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_controller.h"
#include "features/chats/application/chats_providers.h"
#include "features/chats/presentation/list/chat_list_model.h"
#include "features/search/application/sidebar_search.h"
#include "local_service/local_service.h"
#include "local_service/state/conversation_store.h"
#include "support/home_window_test.h"
#include "support/plain_text.h"
#include "support/quick_find.h"
#include "support/shots.h"

using namespace zelvo;

namespace {

constexpr const char* kConversations = "/api/v1/conversations";

}  // namespace

class HomeScreenTest : public QObject, test::HomeWindowTest {
  Q_OBJECT

 private:
  QQuickItem* row(qint64 id) { return shown(QStringLiteral("chatRow_%1").arg(id)); }

  // The first conversations of the list that have unread messages.
  QList<qint64> unreadIds(int n) {
    QList<qint64> out;
    for (const Conversation& c : chats().state().conversations)
      if (c.unreadCount > 0 && out.size() < n) out.append(c.id);
    return out;
  }

  qint64 unreadOf(qint64 id) {
    const Conversation* c = chats().state().find(id);
    return c ? c->unreadCount : -1;
  }

 private slots:
  void initTestCase() { prepareApplication(); }
  void init() { startService(); }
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
    QTest::qWait(0);
    QCOMPARE(paneScreen(), second.data());
  }

  void narrowPushesTheConversation() {
    openHome(QSize(800, 700));
    QVERIFY(!item("homeSidePane")->isVisible());
    QCOMPARE(shown("chatListView")->width(), 800.0);
    const qint64 id = unreadIds(1).value(0);
    QVERIFY(id > 0);
    click(row(id));
    QTRY_COMPARE(router().location(), QString("/chats/%1").arg(id));
    QCOMPARE(router().stack().size(), 2);
    QCOMPARE(unreadOf(id), 0);
    // No row is highlighted in one column, and back returns to the list.
    QVERIFY(!_client->container.read(selectedConversationProvider).value().has_value());
    router().pop();
    QTRY_COMPARE(router().location(), QString("/chats"));
    settleNavigator();
    QVERIFY(!row(id)->property("selected").toBool());
  }

  void firstFailureShowsTheErrorAndRetries() {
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
    QPointer<QQuickItem> tile = row(id);
    _service->failNext(500, {{"message", "Ошибка"}}, kConversations);
    chats().startRefresh();
    QTRY_VERIFY_WITH_TIMEOUT(chats().state().hasError(), 10000);
    QVERIFY(chats().state().hasLoaded);
    // The same list and the same row items stay; the error view never shows.
    QCOMPARE(item("chatList"), list);
    QCOMPARE(row(id), tile.data());
    QVERIFY(!item("chatListError"));
  }

  void reloadKeepsRowsAndScroll() {
    openHome(QSize(1200, 500));
    auto* list = qobject_cast<QQuickItem*>(shown("chatList"));
    QTRY_VERIFY(list->property("contentHeight").toDouble() > list->height());
    list->setProperty("contentY", 120.0);
    const qint64 id = chats().state().conversations.at(3).id;
    QPointer<QQuickItem> tile = row(id);
    const quint64 loads = chats().loadsStarted();
    chats().startRefresh();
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
    for (int dy = 10; dy <= 260; dy += 10) QTest::mouseMove(&_client->window, from + QPoint(0, dy), 5);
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
    QSignalSpy menus(logic, SIGNAL(rowMenuRequested(double, bool, double, double)));
    const qint64 id = chats().state().conversations.at(1).id;
    QQuickItem* tile = row(id);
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
    QVERIFY(!archive.state().conversations.isEmpty());
    auto* model = qobject_cast<ChatListModel*>(shown("archiveList")->property("model").value<QObject*>());
    QVERIFY(model);
    QList<qint64> expected;
    for (const Conversation& c : archive.state().conversations) expected.append(c.id);
    QTRY_COMPARE(model->ids(), expected);
    // Archived rows open like the others but are never highlighted.
    click(row(expected.first()));
    QTRY_COMPARE(_client->container.read(selectedConversationProvider).value(), std::optional<qint64>(expected.first()));
    QTest::qWait(0);
    QVERIFY(!row(expected.first())->property("selected").toBool());
  }

  void searchResultsOpenWithoutMarkingRead() {
    openHome(QSize(1200, 760));
    _client->container.read(sidebarSearchProvider).set(QStringLiteral("Борис"));
    QVERIFY(shown("chatSearchResults"));
    SidebarSearch& search = _client->container.read(sidebarSearchResultsProvider);
    QTRY_VERIFY_WITH_TIMEOUT(search.current() && !search.current()->loading(), 10000);
    const QList<Conversation> found = search.current()->results().conversations;
    QVERIFY(!found.isEmpty());
    const qint64 id = found.first().id;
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
    group.members = {local_service::DemoMember{1, QStringLiteral("member"), {}},
                     local_service::DemoMember{2, QStringLiteral("owner"), {}}};
    const qint64 groupId = store.addConversation(group).id;
    local_service::DemoMessage m;
    m.conversationId = groupId;
    m.userId = 2;
    m.body = QStringLiteral("<i>курсив</i> <a href=\"http://x\">ссылка</a>");
    store.addMessage(std::move(m));
    local_service::DemoConversation drafted = group;
    drafted.name = QStringLiteral("<u>черновик</u>");
    const qint64 draftedId = store.addConversation(drafted).id;
    store.conversation(draftedId)->states[1].draft = QStringLiteral("<b>мой</b> текст");

    openHome(QSize(1200, 760));
    QVERIFY(row(groupId));
    QVERIFY(row(draftedId));
    test::assertPlainTextEverywhere(shown("chatListView"));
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
    QVERIFY(shownTitle.size() <= 301 && shownTitle.endsWith(QChar(0x2026)));
    QVERIFY(name.startsWith(shownTitle.chopped(1)));
    QVERIFY(preview->property("text").toString().size() <= 301);
    QVERIFY(test::keepShot(_client->window, QStringLiteral("chat-list-outsized-%1").arg(size.width())));
  }

  void filters_data() {
    QTest::addColumn<QString>("filter");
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
    QVERIFY(!expected.isEmpty());
    QTRY_COMPARE(model->ids(), expected);
    QVERIFY(row(expected.first()));
  }
};

QTEST_MAIN(HomeScreenTest)
#include "tst_home_screen.moc"
