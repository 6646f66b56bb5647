/*
 * Drives the chat list through a real window against a local service, from mouse click to the
 * request that arrives. Before each test a fresh service starts and the client signs in, lands on
 * /chats and has its request log cleared, so later request counts cover that test alone. Items are
 * looked up by object name in the window's item tree, and results are read from three places: QML
 * properties, the client's providers and the service's log or state. The interface answers
 * asynchronously, so the helpers poll with a time limit instead of checking once.
 */
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

#include "app/zelvo_app.h"
#include "core/navigation/router.h"
#include "core/network/api_client.h"
#include "core/providers/platform_providers.h"
#include "core/storage/token_storage.h"
#include "core/theme/app_fonts.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_controller.h"
#include "features/chats/application/chats_providers.h"
#include "local_service/local_service.h"
#include "support/client_window.h"
#include "support/fake_secure_storage.h"
#include "support/plain_text.h"
#include "support/quick_find.h"
#include "support/service_test.h"

using namespace zelvo;

namespace {

using Client = test::ClientWindow;

// Walks the visual tree depth first, parents before children, and appends hidden items too, so
// callers must check visibility themselves. A null root adds nothing.
void collect(QQuickItem* root, const QString& name, QList<QQuickItem*>* out) {
  if (!root) return;
  if (root->objectName() == name) out->append(root);
  for (QQuickItem* child : root->childItems()) collect(child, name, out);
}

}  // namespace

class ChatActionsScreenTest : public QObject, test::ServiceTest<test::ClientWindow> {
  Q_OBJECT


  ChatsController& chats() { return _client->container.read(chatsControllerProvider); }
  ChatsFilter& filter() { return _client->container.read(chatsFilterProvider); }
  QQuickItem* root() { return _client->window.contentItem(); }
  QQuickItem* item(const QString& name) { return test::findItem(root(), name); }

  // Polls until the item exists and is visible. After a timeout the test is already marked failed,
  // but the caller still runs on and receives null or the hidden item that was found last.
  QQuickItem* shown(const QString& name) {
    QQuickItem* found = nullptr;
    // The QTRY macros leave the enclosing function with a bare return, which doesn't compile in
    // one that returns a pointer. The lambda called on the spot gives them a void function to
    // leave.
    [&] { QTRY_VERIFY2_WITH_TIMEOUT((found = item(name)) && found->isVisible(), qPrintable(name), 10000); }();
    return found;
  }

  // The popover row with that label, once the popover shows it.
  QQuickItem* popoverRow(const QString& label) {
    QQuickItem* found = nullptr;
    auto find = [&] {
      QList<QQuickItem*> rows;
      collect(root(), "popoverRow", &rows);
      // Every popover row shares one object name, so the label in its row map tells them apart. If
      // two visible rows carry the same label, the later one in tree order is returned.
      for (QQuickItem* r : rows)
        if (r->isVisible() && r->property("row").toMap().value("label").toString() == label) found = r;
      return found != nullptr;
    };
    [&] { QTRY_VERIFY2_WITH_TIMEOUT(find(), qPrintable(label), 10000); }();
    // Clicked once it has grown to its place.
    [&] { QTRY_COMPARE_WITH_TIMEOUT(shown("popoverCard")->opacity(), 1.0, 10000); }();
    return found;
  }

  // Presses and releases at the centre of the item in scene coordinates: a 40 by 20 item whose
  // corner is at (100, 50) is clicked at (120, 60). A null target fails the test and returns here
  // before it is dereferenced, though the calling test goes on.
  void click(QQuickItem* target, Qt::MouseButton button = Qt::LeftButton) {
    QVERIFY(target);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(&_client->window, button, {}, centre.toPoint());
  }

  // Until every overlay has closed.
  void overlaysClosed() { QTRY_VERIFY_WITH_TIMEOUT(!item("popoverCard") && !item("modalCard"), 10000); }

  // The steps build on one another: the window must be exposed before it can take clicks, and the
  // sign-in must have led to /chats before the list is awaited. A failed check leaves only this
  // helper, but since init() calls it, Qt Test then skips the test function.
  void openHome() {
    _client = std::make_unique<Client>(*_service, QSize(860, 760));
    QVERIFY(_client->started);
    QVERIFY(_client->exposed);
    AuthController& auth = _client->container.read(authControllerProvider);
    // Login is attempted only once the start-up status has settled to something other than
    // Unknown.
    QTRY_VERIFY(auth.state().status != AuthStatus::Unknown);
    auth.login(QStringLiteral("anna@zelvo.local"), QString::fromLatin1(local_service::State::kDemoPassword));
    QTRY_COMPARE_WITH_TIMEOUT(_client->container.read(routerProvider).location(), QString("/chats"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(chats().state().hasLoaded, 10000);
    shown("filterChips");
    // The navigator may be absent. When it is there, setup waits until it stops being busy, so
    // that the first click of a test doesn't land in the middle of its work.
    if (QQuickItem* nav = item("navigator")) QTRY_VERIFY(!nav->property("busy").toBool());
    // Drops the requests made by sign-in and first load. The exact counts of 0 and 1 in the tests
    // rely on this.
    _service->clearLog();
  }

  // Takes the first match in the controller's own order, whatever filter the screen shows. A
  // private chat counts only if its other member is known. 0 means that nothing matched.
  qint64 firstOf(const QString& type, bool pinned) {
    for (const Conversation& c : chats().state().conversations)
      if (c.type == type && bool(c.pinnedAt) == pinned && (type != "private" || c.otherMember)) return c.id;
    return 0;
  }

 private slots:
  // Runs once, before a window exists: the Qt Quick Controls style has to be chosen before QML
  // that uses the controls is loaded. The fixed locale keeps the run independent of the machine's
  // own settings.
  void initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    AppFonts::install();
  }
  // A failed start returns here, before openHome() would dereference the service.
  void init() {
    QVERIFY(startService());
    openHome();
  }
  void cleanup() { stopAll(); }

  void chipsFilterTheList() {
    QVERIFY(shown("filterChip_all")->property("selected").toBool());
    click(shown("filterChip_group"));
    QCOMPARE(filter().value(), QString("group"));
    QTRY_VERIFY(item("filterChip_group")->property("selected").toBool());
    const qint64 privateId = firstOf("private", false);
    const qint64 groupId = firstOf("group", false);
    // The group row is awaited as well because the absence of the private row alone would also be
    // true of an empty list.
    QTRY_VERIFY_WITH_TIMEOUT(item(QString("chatRow_%1").arg(groupId)), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!item(QString("chatRow_%1").arg(privateId)), 10000);
    click(shown("filterChip_archived"));
    QCOMPARE(filter().value(), QString("archived"));
    test::assertPlainTextEverywhere(item("filterChips"));
  }

  void folderCreatedFromThePlusChip() {
    click(shown("filterChip_+"));
    QQuickItem* editor = shown("folderEditor");
    // The delete button is expected to exist in the tree even for a new folder, only hidden.
    QVERIFY(!item("folderDelete")->isVisible());
    // The spaces around the name are deliberate: the request checked below must carry it trimmed.
    shown("folderNameField")->setProperty("text", "  Избранные чаты ");
    const qint64 id = chats().state().conversations.first().id;
    click(shown(QString("folderCandidate_%1").arg(id)));
    test::assertPlainTextEverywhere(editor);
    click(shown("folderSave"));
    overlaysClosed();
    // Stays empty if no folder was posted, which fails the comparison. With several posts the last
    // one would count.
    QString sent;
    for (const auto& r : _service->requests())
      if (r.method == "POST" && r.path == "/api/v1/folders") sent = r.json().value("name").toString();
    QCOMPARE(sent, QString("Избранные чаты"));
    // The new folder's chip appears.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          // The service assigns the id, so the folder is found by name first and its chip by id
          // after that: id 12 gives "filterChip_folder:12". The provider is read anew on each
          // poll.
          for (const ChatFolder& f : _client->container.read(foldersProvider).list())
            if (f.name == "Избранные чаты") return item("filterChip_folder:" + QString::number(f.id)) != nullptr;
          return false;
        }(),
        10000);
  }

  void secondaryClickPinsAtThePointer() {
    // Starts from an unpinned group so that the menu offers to pin it. The check for a positive id
    // catches the 0 that firstOf() returns when there is none.
    const qint64 id = firstOf("group", false);
    QVERIFY(id > 0);
    click(shown(QString("chatRow_%1").arg(id)), Qt::RightButton);
    QQuickItem* pin = popoverRow("Закрепить");
    QVERIFY(popoverRow("Очистить историю"));
    test::assertPlainTextEverywhere(shown("popoverCard"));
    click(pin);
    overlaysClosed();
    // Pinning has to bring the chat to the front of the controller's list. The emptiness check
    // protects first() in case a poll meets an empty list.
    QTRY_VERIFY_WITH_TIMEOUT(!chats().state().conversations.isEmpty() && chats().state().conversations.first().id == id,
                             10000);
    QCOMPARE(_service->requestCount(QString("/api/v1/conversations/%1/pin").arg(id)), 1);
  }

  void longPressSheetAsksBeforeClearing() {
    const qint64 id = firstOf("private", false);
    QQuickItem* actions = shown("chatActions");
    // Calls the QML function directly instead of holding the mouse down. Untyped QML parameters
    // are passed as QVariant, and the id goes as a double, the number type of JavaScript.
    QMetaObject::invokeMethod(actions, "openFor", Q_ARG(QVariant, double(id)), Q_ARG(QVariant, false),
                              Q_ARG(QVariant, 0), Q_ARG(QVariant, 0));
    QQuickItem* sheet = shown("chatActionsSheet");
    QVERIFY(shown("chatAction_delete"));
    test::assertPlainTextEverywhere(sheet);
    click(shown("chatAction_clear"));
    QCOMPARE(shown("chatActionConfirmTitle")->property("text").toString(), QString("Очистить историю?"));
    click(shown("chatActionCancel"));
    overlaysClosed();
    // A count of zero is true from the outset, so polling for it would prove nothing. The short
    // wait gives an unwanted request time to arrive.
    QTest::qWait(50);
    QCOMPARE(_service->requestCount(QString("/api/v1/conversations/%1/clear").arg(id)), 0);

    QMetaObject::invokeMethod(actions, "openFor", Q_ARG(QVariant, double(id)), Q_ARG(QVariant, false),
                              Q_ARG(QVariant, 0), Q_ARG(QVariant, 0));
    click(shown("chatAction_clear"));
    click(shown("chatActionYes"));
    // The log isn't cleared between the two rounds, so the 1 covers both: nothing from the
    // cancelled round, one request from the confirmed one.
    QTRY_COMPARE_WITH_TIMEOUT(_service->requestCount(QString("/api/v1/conversations/%1/clear").arg(id)), 1, 10000);
  }

  void createMenuJoinsByLink() {
    QQuickItem* fab = shown("createFab");
    click(fab);
    QVERIFY(popoverRow("Добавить историю"));
    QVERIFY(popoverRow("Новая группа"));
    QVERIFY(popoverRow("Новый канал"));
    // The button's icon turns by 45 degrees while the menu is open and returns to 0 once a row has
    // been chosen.
    QTRY_COMPARE(shown("createFabIcon")->property("rotation").toDouble(), 45.0);
    click(popoverRow("Вступить по ссылке"));
    QQuickItem* field = shown("joinLinkField");
    QTRY_COMPARE(shown("createFabIcon")->property("rotation").toDouble(), 0.0);

    // A token in Cyrillic letters must be refused with an error while the dialog stays open. That
    // is also why the same field pointer can be filled again below.
    field->setProperty("text", "https://zelvo.app/join/токен");
    click(shown("joinLinkSubmit"));
    QVERIFY(shown("joinLinkError"));
    QVERIFY(shown("joinLinkDialog"));
    test::assertPlainTextEverywhere(shown("joinLinkDialog"));

    field->setProperty("text", _service->baseUrl() + "/join/Zx9-secret_token");
    click(shown("joinLinkSubmit"));
    // The expected id comes from the service's own state, so the route is compared with a value
    // the client had no part in.
    const qint64 club = _service->state().conversations.byInviteToken("Zx9-secret_token")->id;
    // Opened as its page (one column at this width).
    QTRY_COMPARE_WITH_TIMEOUT(_client->container.read(routerProvider).location(), QString("/chats/%1").arg(club),
                              10000);
    QTRY_VERIFY_WITH_TIMEOUT(chats().state().find(club), 10000);
  }
};

// The test class carries Q_OBJECT inside a .cpp file, so its generated moc source has to be
// included after it.
QTEST_MAIN(ChatActionsScreenTest)
#include "tst_chat_actions_screen.moc"
