/*
 * Runs the actions of the chat menus from a signed-in client against a test service and checks
 * both the requests sent and the lists that result. Before each test init() signs in, waits for
 * the main list and empties the request log, so a test counts only what it caused itself. Most
 * actions go through run(), which starts them on a ChatActionsRunner and waits for its finished
 * signal. The effects are then read from the main list, the archive, the selected conversation or
 * its message feed, which all live in the client's one container.
 */
#include <QSignalSpy>
#include <QtTest>

#include "support/signed_in_test.h"
#include "core/widgets/overlays/overlays.h"
#include "features/chats/application/chats_controller.h"
#include "features/chats/application/chats_providers.h"
#include "features/chats/application/chats_feature.h"
#include "features/chats/presentation/actions/chat_actions.h"
#include "features/chats/presentation/list/chat_list_pane.h"
#include "features/conversation/application/messages_controller.h"

using namespace zelvo;

namespace {

// Writes each item as value|label|icon, with "|!" after a destructive one, so that one string
// comparison covers the order, wording, icons and marking of a whole menu.
QString itemsText(const QList<PopoverItem>& items) {
  QStringList out;
  for (const PopoverItem& i : items)
    out << i.value.toString() + "|" + i.label + "|" + i.iconName + (i.destructive ? "|!" : "");
  return out.join(", ");
}

}  // namespace

class ChatActionsTest : public QObject, test::SignedInTest {
  Q_OBJECT

  ProviderContainer& container() { return *_client->container; }
  ChatsController& chats() { return container().read(chatsControllerProvider); }
  ArchivedChats& archive() { return container().read(archivedChatsProvider); }

  // The first chat of the main list that matches.
  template <class F>
  Conversation pick(F matches) {
    // The result is a copy and does not follow later changes; after an action the tests look the
    // chat up again with find(). Without a match a default conversation comes back, which several
    // tests rule out by checking that the id is above 0.
    for (const Conversation& c : chats().state().conversations)
      if (matches(c)) return c;
    return {};
  }
  Conversation privateChat() {
    // Requiring a peer leaves out the saved messages, which have no delete item. Requiring an
    // unpinned chat makes the first "pin" really pin, since the action is a toggle. groupChat()
    // asks for an unmuted group for the same reason.
    return pick([](const Conversation& c) { return c.type == "private" && c.otherMember && !c.pinnedAt; });
  }
  Conversation groupChat() { return pick([](const Conversation& c) { return c.type == "group" && !c.isMuted; }); }
  int indexOf(qint64 id) {
    const auto& list = chats().state().conversations;
    for (int i = 0; i < list.size(); ++i)
      if (list[i].id == id) return i;
    return -1;
  }

  // Runs one action through the runner and waits for its end.
  bool run(ChatActionsRunner& runner, qint64 id, const QString& action, QString* error = nullptr) {
    // The spy exists before the action starts, so an early end is not missed. Argument 2 of the
    // signal is success and argument 3 the error text. A timeout returns false as well but leaves
    // error untouched, so tests of refusals compare the text too.
    QSignalSpy finished(&runner, &ChatActionsRunner::finished);
    runner.run(double(id), action);
    if (!finished.wait(test::deadline(10000))) return false;
    if (error) *error = finished.first().at(3).toString();
    return finished.first().at(2).toBool();
  }

  // Waits until the archive has loaded once. Before that, a chat missing from it would prove
  // nothing.
  void watchArchive() {
    archive().watch();
    QTRY_VERIFY_WITH_TIMEOUT(archive().state().hasLoaded, 10000);
  }

 private slots:
  void init() {
    QVERIFY(startSignedIn(1));
    QTRY_VERIFY_WITH_TIMEOUT(chats().state().hasLoaded, 10000);
    _service->clearLog();
  }
  void cleanup() { stopAll(); }

  void menuFollowsTheConversation_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("withPeer");
    QTest::addColumn<bool>("flags");  // pinned, muted and archived
    QTest::addColumn<QString>("items");
    QTest::newRow("private chat") << "private" << true << false
                                  << "pin|Закрепить|pin, mute|Отключить уведомления|bell-off, archive|В архив|archive, "
                                     "clear|Очистить историю|eraser, delete|Удалить чат|trash|!";
    // The flags turn three items round together: the labels offer the opposite action, and the
    // icons of mute and archive change while the pin keeps its own.
    QTest::newRow("pinned, muted, archived private chat")
        << "private" << true << true
        << "pin|Открепить|pin, mute|Включить уведомления|bell, archive|Из архива|unarchive, "
           "clear|Очистить историю|eraser, delete|Удалить чат|trash|!";
    QTest::newRow("group") << "group" << false << false
                           << "pin|Закрепить|pin, mute|Отключить уведомления|bell-off, archive|В архив|archive, "
                              "clear|Очистить историю|eraser";
    // Delete appears only for a private chat with a peer; groups and channels end with clearing
    // the history.
    QTest::newRow("channel") << "channel" << false << true
                             << "pin|Открепить|pin, mute|Включить уведомления|bell, archive|Из архива|unarchive, "
                                "clear|Очистить историю|eraser";
    // Saved messages have nobody who would keep the chat.
    QTest::newRow("saved messages") << "private" << false << false
                                    << "pin|Закрепить|pin, mute|Отключить уведомления|bell-off, "
                                       "archive|В архив|archive, clear|Очистить историю|eraser";
  }
  void menuFollowsTheConversation() {
    QFETCH(QString, type);
    QFETCH(bool, withPeer);
    QFETCH(bool, flags);
    QFETCH(QString, items);
    Conversation c;
    c.id = 5;
    c.type = type;
    if (withPeer) c.otherMember = User{};
    if (flags) {
      c.pinnedAt = QDateTime::currentDateTimeUtc();
      c.archivedAt = QDateTime::currentDateTimeUtc();
      c.isMuted = true;
    }
    QCOMPARE(itemsText(ChatActionsRunner::menuItems(c)), items);
  }

  void confirmations() {
    const auto clear = ChatActionsRunner::confirmationFor("clear");
    QVERIFY(clear);
    QCOMPARE(clear->title, QString("Очистить историю?"));
    QCOMPARE(clear->message, QString("Сообщения исчезнут только у вас."));
    const auto remove = ChatActionsRunner::confirmationFor("delete");
    QVERIFY(remove);
    QCOMPARE(remove->title, QString("Удалить чат?"));
    QCOMPARE(remove->message, QString("Чат пропадёт из вашего списка. Собеседник его сохранит."));
    // No confirmation means the action runs at once. These three are toggles and can be undone
    // with the same item.
    for (const char* quiet : {"pin", "mute", "archive"}) QVERIFY(!ChatActionsRunner::confirmationFor(quiet));
  }

  // What a choice in the menus leads to; nothing is sent before a confirmation.
  void choosing() {
    ChatActionsRunner runner;
    const Conversation c = privateChat();
    QVERIFY(c.id > 0);
    // A private chat with a peer has the full menu: pin, mute, archive, clear and delete.
    QCOMPARE(runner.items(double(c.id)).size(), 5);
    // An invalid value is a menu closed without a choice. It leads to nothing, just like the
    // unknown action in the next line.
    QCOMPARE(runner.choose(double(c.id), QVariant(), true), QString("none"));
    QCOMPARE(runner.choose(double(c.id), QString("leave"), true), QString("none"));
    QCOMPARE(runner.choose(double(c.id), QString("clear"), true), QString("confirm"));
    QCOMPARE(runner.choose(double(c.id), QString("delete"), false), QString("confirm"));
    // A popover choice for a row that left the list runs nothing; a sheet's runs.
    QCOMPARE(runner.choose(987654.0, QString("pin"), true), QString("none"));
    // Gives a request sent by mistake time to arrive; without the wait the count of zero could be
    // read too early.
    QTest::qWait(50);
    QCOMPARE(_service->requestCount("/api/v1/conversations/"), 0);
    // choose() itself starts the action when it returns "run", so the spy has to be in place
    // before the call.
    QSignalSpy finished(&runner, &ChatActionsRunner::finished);
    QCOMPARE(runner.choose(double(c.id), QString("pin"), true), QString("run"));
    QVERIFY(finished.wait(test::deadline(10000)));
    QCOMPARE(_service->requestCount(QString("/api/v1/conversations/%1/pin").arg(c.id)), 1);
  }

  void actionsChangeTheList() {
    ChatActionsRunner runner;
    const Conversation p = privateChat();
    const Conversation g = groupChat();
    QVERIFY(p.id > 0 && g.id > 0);

    // Pin: the service moves it to the top.
    QVERIFY(run(runner, p.id, "pin"));
    QCOMPARE(_service->lastRequest(QString("/api/v1/conversations/%1/pin").arg(p.id))->method, QByteArray("POST"));
    QCOMPARE(indexOf(p.id), 0);
    QVERIFY(chats().state().find(p.id)->pinnedAt);
    // The menu is built from the current state, so the same item now offers to unpin.
    QCOMPARE(runner.items(double(p.id)).first().toMap().value("label").toString(), QString("Открепить"));

    // Mute.
    QVERIFY(run(runner, g.id, "mute"));
    QVERIFY(chats().state().find(g.id)->isMuted);

    // Archive: out of the main list, into the archive, and back.
    watchArchive();
    QVERIFY(run(runner, g.id, "archive"));
    QVERIFY(!chats().state().find(g.id));
    // The main list is right as soon as the action has finished, but the archive catches up
    // separately and has to be waited for. The second "archive" is the same toggle and brings the
    // chat back.
    QTRY_VERIFY_WITH_TIMEOUT(archive().state().find(g.id), 10000);
    QVERIFY(run(runner, g.id, "archive"));
    QVERIFY(chats().state().find(g.id));
    QTRY_VERIFY_WITH_TIMEOUT(!archive().state().find(g.id), 10000);

    // Clear history keeps the chat; delete takes it out of the list.
    QVERIFY(run(runner, p.id, "clear"));
    QCOMPARE(_service->requestCount(QString("/api/v1/conversations/%1/clear").arg(p.id)), 1);
    QVERIFY(chats().state().find(p.id));
    QVERIFY(run(runner, p.id, "delete"));
    QCOMPARE(_service->lastRequest(QString("/api/v1/conversations/%1").arg(p.id))->method, QByteArray("DELETE"));
    QVERIFY(!chats().state().find(p.id));
  }

  void refusedActionKeepsTheList_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    // Without a message from the service the text follows from the status: 403 and 404 each have
    // their own. Where the service sends a message, that one is shown unchanged.
    QTest::newRow("pin, 403 without a message") << "pin" << 403 << "" << "Недостаточно прав.";
    QTest::newRow("mute, 500 with a message") << "mute" << 500 << "Сервис недоступен" << "Сервис недоступен";
    QTest::newRow("archive, 404") << "archive" << 404 << "" << "Не найдено.";
    QTest::newRow("clear, 403") << "clear" << 403 << "Только для участников" << "Только для участников";
    QTest::newRow("delete, 409") << "delete" << 409 << "Нельзя удалить" << "Нельзя удалить";
  }
  void refusedActionKeepsTheList() {
    QFETCH(QString, action);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    ChatActionsRunner runner;
    const Conversation p = privateChat();
    // Writes down the order of the chats and their pinned, muted and archived flags. Equal lists
    // before and after mean that the refused action left no trace, not even a moved row.
    auto shape = [this] {
      QStringList out;
      for (const Conversation& c : chats().state().conversations)
        out << QString("%1:%2:%3:%4").arg(c.id).arg(bool(c.pinnedAt)).arg(c.isMuted).arg(bool(c.archivedAt));
      return out;
    };
    const QStringList before = shape();
    QJsonObject body;
    if (!message.isEmpty()) body.insert("message", message);
    // The path ends at the chat's id, so one line covers all five actions, whose addresses begin
    // with it.
    _service->failNext(status, body, QString("/api/v1/conversations/%1").arg(p.id));
    QString error;
    QVERIFY(!run(runner, p.id, action, &error));
    QCOMPARE(error, shown);
    // The error reaches the user as a snack with the same text that the finished signal carries.
    QCOMPARE(Overlays::instance()->snackText(), shown);
    // Nothing was reloaded.
    QCOMPARE(_service->requestCount("/api/v1/conversations?"), 0);
    QCOMPARE(shape(), before);
  }

  void malformedMuteReplyShowsTheFixedText() {
    ChatActionsRunner runner;
    const Conversation g = groupChat();
    // A toggle whose answer is of the wrong type is no service error.
    _service->failNextRaw(200, R"({"is_muted":"yes"})", "application/json",
                          QString("/api/v1/conversations/%1/mute").arg(g.id));
    QString error;
    // The status is 200, so the action fails only on reading the answer: "yes" is a string where a
    // boolean belongs. There is no service message to show, hence the fixed text.
    QVERIFY(!run(runner, g.id, "mute", &error));
    QCOMPARE(error, QString("Не удалось выполнить действие"));
  }

  // An action on a chat the archive shows reloads the archive; opening it
  // there clears its badge locally.
  void archiveFollowsActionsOnItsChats() {
    watchArchive();
    const QList<Conversation> archived = archive().state().conversations;
    QVERIFY(!archived.isEmpty());
    // A chat with unread messages is preferred, because the last part of the test needs a badge to
    // clear. The first one is only the starting value.
    Conversation target = archived.first();
    for (const Conversation& c : archived)
      if (c.unreadCount > 0) target = c;
    ChatActionsRunner runner;
    QVERIFY(run(runner, target.id, "pin"));
    // The list may be replaced while waiting, so the chat is looked up anew on each try and tested
    // for null before its pin is read.
    QTRY_VERIFY_WITH_TIMEOUT(archive().state().find(target.id) && archive().state().find(target.id)->pinnedAt, 10000);

    QVERIFY(archive().state().find(target.id)->unreadCount > 0);
    chats().markReadLocally(target.id);
    // Compared without waiting: the main list's controller is told, and the archive's copy must
    // change at once, with no reload.
    QCOMPARE(archive().state().find(target.id)->unreadCount, 0);
  }

  // A pull in the archive reloads the archive, not only the main list.
  void pullInTheArchiveReloadsIt() {
    ChatsFeature feature(container());
    ChatListPane pane;
    pane.setChats(&feature);
    feature.setFilter("archived");
    QTRY_COMPARE_WITH_TIMEOUT(pane.view(), QString("archive"), 10000);
    // Opening the archive makes requests of its own. Emptying the log here leaves only those
    // caused by the pull.
    _service->clearLog();
    pane.refresh();
    auto archiveLoads = [this] {
      int n = 0;
      for (const auto& r : _service->requests())
        if (r.path == "/api/v1/conversations" && r.queryValue("filter") == "archived") ++n;
      return n;
    };
    QTRY_COMPARE_WITH_TIMEOUT(archiveLoads(), 1, 10000);
    // The total includes the archive's requests, so a larger number means that the main list was
    // loaded as well.
    QTRY_VERIFY_WITH_TIMEOUT(_service->requestCount("/api/v1/conversations") > archiveLoads(), 10000);
  }

  // The conversation open beside the list: cleared → its feed loads again;
  // deleted → the selection goes.
  void openConversationFollows() {
    const Conversation p = privateChat();
    SelectedConversation& selection = container().read(selectedConversationProvider);
    selection.set(p.id);
    MessagesController& feed = container().read(messagesControllerProvider, p.id);
    QTRY_VERIFY_WITH_TIMEOUT(feed.hasData(), 10000);
    // The feed must hold messages at first, or finding it empty after clearing would show nothing.
    QVERIFY(!feed.state().messages.isEmpty());
    ChatActionsRunner runner;
    QVERIFY(run(runner, p.id, "clear"));
    // Both conditions are needed: an empty list counts only when the feed has data again, so a
    // reload still under way does not pass for a cleared history.
    QTRY_VERIFY_WITH_TIMEOUT(feed.hasData() && feed.state().messages.isEmpty(), 10000);
    // Clearing leaves the chat open beside the list; only deleting it takes the selection away.
    QCOMPARE(selection.value(), std::optional<qint64>(p.id));

    QVERIFY(run(runner, p.id, "delete"));
    QCOMPARE(selection.value(), std::nullopt);
  }
};

QTEST_MAIN(ChatActionsTest)
#include "tst_chat_actions.moc"
