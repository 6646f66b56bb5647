/*
 * Checks what a message's menu offers and what a chosen action does to the feed, the pins and the
 * requests sent. Most scenarios make a group in the fixture, open it with open(), which waits for
 * the feed's data, and then await an action. Outcomes gather in shared records: _snacks for
 * messages to the user, _opened for conversations to show, and the fixture's counters for reloads.
 * Failures are prepared on the local service, for one path, before the action runs. The readers
 * list and the admin log need no open feed and work from the repository alone.
 */
#include <QSignalSpy>
#include <QtTest>

#include "features/conversation/presentation/header/admin_log.h"
#include "features/conversation/presentation/header/admin_log_entry.h"
#include "features/conversation/presentation/actions/message_actions.h"
#include "app/features/conversation/feed_fixture.h"

using namespace zelvo;

namespace {

// Builds a message without any service. The author is an empty User, because actionsFor is checked
// here only for whether there is one; whose message it is comes separately, as own.
Message message(bool hasText, bool pinned, bool author) {
  Message m;
  m.id = 7;
  if (hasText) m.body = QStringLiteral("Привет");
  if (pinned) m.pinnedAt = QDateTime::currentDateTimeUtc();
  if (author) m.user = User{};
  return m;
}

// Keeps the order of the menu, so comparing the ids checks the sequence of the actions as well as
// their presence.
QStringList idsOf(const QList<MessageAction>& actions) {
  QStringList out;
  for (const MessageAction& a : actions) out << a.id;
  return out;
}

}  // namespace

class TestMessageActions : public QObject {
  Q_OBJECT

  test::FeedFixture _f;
  QStringList _snacks;
  QList<qint64> _opened;

  // The order of the members matters: they are destroyed from last to first, so actions goes
  // before the feed whose controller it points to without owning.
  struct Screen {
    test::FeedFixture::Feed feed;
    std::shared_ptr<MessageSelection> replyTo = std::make_shared<MessageSelection>();
    std::shared_ptr<MessageSelection> editing = std::make_shared<MessageSelection>();
    std::unique_ptr<MessageActions> actions;
  };

  std::unique_ptr<Screen> open(qint64 cid) {
    auto s = std::make_unique<Screen>();
    s->feed = _f.feed(cid);
    // On a timeout QTRY_COMPARE executes a plain return, which a function returning a pointer does
    // not allow, so it is wrapped in a lambda without a result. A timeout marks the test as
    // failed, but open() still carries on.
    [&] { QTRY_COMPARE(s->feed->statusName(), QString("data")); }();
    MessageActions::Deps d;
    d.repository = _f.repository;
    // The feed keeps ownership of the controller. The empty deleter lets the actions hold a shared
    // pointer to it without deleting it a second time.
    d.controller = std::shared_ptr<MessagesController>(s->feed.controller.get(), [](MessagesController*) {});
    d.header = s->feed.header;
    d.replyTo = s->replyTo;
    d.editing = s->editing;
    d.pinsChanged = [this] { ++_f.pinReloads; };
    d.refreshChats = [this] { ++_f.chatRefreshes; };
    d.openConversation = [this](qint64 id) { _opened << id; };
    // Two layers: the actions ask for a host and get back the function that shows the text. Here
    // that function just appends to _snacks.
    d.snackHost = [this] { return [this](const QString& text) { _snacks << text; }; };
    s->actions = std::make_unique<MessageActions>(cid, std::move(d));
    return s;
  }

  // Returns a copy of the message as the feed has it now, so it must be called again after an
  // action. A message that is gone comes back as a default one, which deleteMessage recognises by
  // its different id.
  Message inFeed(Screen& s, qint64 id) {
    for (const Message& m : s.feed->state().messages)
      if (m.id == id) return m;
    return {};
  }

  QString api(const QString& path) const { return QStringLiteral("/api/v1") + path; }
  // Counts only POST requests with exactly this path, so the fetches of messages and pins around
  // an action do not disturb the number.
  int posts(const QString& path) const {
    int n = 0;
    for (const auto& r : _f.service->requests())
      if (r.method == "POST" && r.path == api(path)) ++n;
    return n;
  }
  // Asks the service afresh instead of trusting the feed's state. A failed fetch also reads as not
  // pinned, so a failure prepared for the pins path has to be used up before this is called.
  bool pinnedOnService(qint64 cid, qint64 mid) {
    const auto pins = test::awaitTask(_f.repository->pins(cid));
    if (!pins.ok()) return false;
    for (const Message& m : *pins.value)
      if (m.id == mid) return true;
    return false;
  }

 private slots:
  void init() {
    QVERIFY(_f.start());
    _snacks.clear();
    _opened.clear();
  }
  void cleanup() { _f.stop(); }

  void actionsFor_data() {
    QTest::addColumn<bool>("own");
    QTest::addColumn<bool>("hasText");
    QTest::addColumn<QString>("type");  // empty: still loading
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<bool>("author");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("pinLabel");
    const QString pin = "Закрепить", unpin = "Открепить";
    QTest::newRow("own text private") << true << true << "private" << false << true
                                      << QStringList{"reply", "copy", "forward", "pin", "edit", "delete"} << pin;
    // A photo has no text, so copy and edit both drop out; the group adds readers, which a private
    // chat does not offer.
    QTest::newRow("own photo group") << true << false << "group" << false << true
                                     << QStringList{"reply", "forward", "pin", "readers", "delete"} << pin;
    QTest::newRow("other text channel") << false << true << "channel" << false << true
                                        << QStringList{"reply", "copy", "forward", "pin", "readers", "report"} << pin;
    // The id stays "pin" for a pinned message and only the label changes, so run("pin") serves
    // both directions.
    QTest::newRow("other pinned group") << false << true << "group" << true << true
                                        << QStringList{"reply", "copy", "forward", "pin", "readers", "report"}
                                        << unpin;
    // While the type is unknown the menu leaves out readers, as it does in a private chat.
    QTest::newRow("loading counts as private") << false << true << "" << false << true
                                               << QStringList{"reply", "copy", "forward", "pin", "report"} << pin;
    // With no author there is nobody to report, so report is missing although the message is
    // someone else's.
    QTest::newRow("other without author") << false << true << "group" << false << false
                                          << QStringList{"reply", "copy", "forward", "pin", "readers"} << pin;
    QTest::newRow("own pinned photo private") << true << false << "private" << true << true
                                              << QStringList{"reply", "forward", "pin", "delete"} << unpin;
  }
  void actionsFor() {
    QFETCH(bool, own);
    QFETCH(bool, hasText);
    QFETCH(QString, type);
    QFETCH(bool, pinned);
    QFETCH(bool, author);
    QFETCH(QStringList, ids);
    QFETCH(QString, pinLabel);
    // An empty column turns into an absent type, so the case tests a chat that is still loading
    // and not one with an empty type.
    const std::optional<QString> t = type.isEmpty() ? std::nullopt : std::optional<QString>(type);
    const QList<MessageAction> actions = message_actions::actionsFor(message(hasText, pinned, author), own, t);
    QCOMPARE(idsOf(actions), ids);
    for (const MessageAction& a : actions) {
      if (a.id == "pin") QCOMPARE(a.label, pinLabel);
      // Holds for every action in the menu: delete and report are marked as destructive, and a
      // mark on any other fails the row.
      QCOMPARE(a.destructive, a.id == "delete" || a.id == "report");
    }
  }

  void quickReactions() {
    const QStringList r = message_actions::quickReactions();
    QCOMPARE(r.size(), 6);
    // The heart is two code units, U+2764 and the variation selector U+FE0F that asks for its
    // colour form. Without the selector it would be a different string, and comparisons with a
    // stored reaction would fail.
    QCOMPARE(r[1], QString(QChar(0x2764)) + QChar(0xFE0F));
    QCOMPARE(r.first(), QString::fromUtf8("👍"));
  }

  void pinFromMenu_data() {
    QTest::addColumn<bool>("fail");
    QTest::addColumn<QStringList>("snacks");
    QTest::newRow("success") << false << QStringList{};
    QTest::newRow("failure") << true << QStringList{"Не удалось изменить закрепление"};
  }
  void pinFromMenu() {
    QFETCH(bool, fail);
    QFETCH(QStringList, snacks);
    const qint64 cid = _f.makeGroup(5);
    auto s = open(cid);
    const qint64 mid = s->feed->state().messages.first().id;
    if (fail) _f.service->failNext(500, {}, api(QStringLiteral("/messages/%1/pin").arg(mid)));
    // The task completes well even when the request fails: the failure is turned into a snack and
    // is not thrown to the caller.
    QVERIFY(test::awaitTask(s->actions->run("pin", inFeed(*s, mid))).ok());
    QCOMPARE(_snacks, snacks);
    QCOMPARE(pinnedOnService(cid, mid), !fail);
    // After success the feed's own copy has to carry the pin too, not just the service.
    if (!fail) QVERIFY(inFeed(*s, mid).pinnedAt.has_value());
  }

  // Another client pinned it meanwhile: the stale copy's "pin" posts nothing.
  void staleMenuPinPostsNothing() {
    const qint64 cid = _f.makeGroup(3);
    auto s = open(cid);
    // A copy taken before the other client's pin, so its pinnedAt stays empty whatever happens
    // later.
    const Message stale = s->feed->state().messages.first();
    QVERIFY(test::awaitTask(_f.repository->togglePinMessage(stale.id)).ok());
    const int before = posts(QStringLiteral("/messages/%1/pin").arg(stale.id));
    const int reloads = _f.pinReloads;
    // The request is a toggle, so posting it on the strength of the stale copy would take the
    // other client's pin away. The wish is already met, and the action only asks for the pins to
    // be reloaded.
    QVERIFY(test::awaitTask(s->actions->run("pin", stale)).ok());
    QCOMPARE(posts(QStringLiteral("/messages/%1/pin").arg(stale.id)), before);
    QVERIFY(pinnedOnService(cid, stale.id));
    QCOMPARE(_f.pinReloads, reloads + 1);
    QVERIFY(_snacks.isEmpty());
  }

  // The pinned sheet's "x" after a second client unpinned: nothing posted.
  void unpinFromStaleSheetPostsNothing() {
    const qint64 cid = _f.makeGroup(3);
    auto s = open(cid);
    const qint64 mid = s->feed->state().messages.first().id;
    QVERIFY(test::awaitTask(_f.repository->togglePinMessage(mid)).ok());
    QVERIFY(test::awaitTask(_f.repository->togglePinMessage(mid)).ok());  // unpinned elsewhere
    // Counted after the two toggles of the setup, since those are posts to the same path.
    const int before = posts(QStringLiteral("/messages/%1/pin").arg(mid));
    // A third toggle would pin the message again, the opposite of what was asked. Finding it
    // unpinned already is no failure, so no message is shown either.
    QVERIFY(test::awaitTask(s->actions->unpinMessage(mid)).ok());
    QCOMPARE(posts(QStringLiteral("/messages/%1/pin").arg(mid)), before);
    QVERIFY(!pinnedOnService(cid, mid));
    QVERIFY(_snacks.isEmpty());
  }

  void unpinFromSheet_data() {
    QTest::addColumn<QString>("failing");  // which request fails
    QTest::addColumn<bool>("unpinned");
    QTest::addColumn<QStringList>("snacks");
    QTest::newRow("success") << "" << true << QStringList{};
    QTest::newRow("toggle fails") << "pin" << false << QStringList{"Не удалось открепить"};
    // When the pins cannot be read, the action does not know which way a toggle would go, so it
    // leaves the message pinned and reports the failure.
    QTest::newRow("pins fetch fails") << "pins" << false << QStringList{"Не удалось открепить"};
    // The unpinning itself went through; failing to refresh the feed afterwards is not worth a
    // message.
    QTest::newRow("only the sync fails") << "sync" << true << QStringList{};
  }
  void unpinFromSheet() {
    QFETCH(QString, failing);
    QFETCH(bool, unpinned);
    QFETCH(QStringList, snacks);
    const qint64 cid = _f.makeGroup(3);
    auto s = open(cid);
    const qint64 mid = s->feed->state().messages.first().id;
    QVERIFY(test::awaitTask(_f.repository->togglePinMessage(mid)).ok());
    // Prepared only after the setup's own toggle, which uses this same path and would otherwise
    // have used up the failure.
    if (failing == "pin") _f.service->failNext(500, {}, api(QStringLiteral("/messages/%1/pin").arg(mid)));
    if (failing == "pins") _f.service->failNext(500, {}, api(QStringLiteral("/conversations/%1/pins").arg(cid)));
    if (failing == "sync") _f.service->failNext(500, {}, _f.messagesPath(cid));
    QVERIFY(test::awaitTask(s->actions->unpinMessage(mid)).ok());
    QCOMPARE(pinnedOnService(cid, mid), !unpinned);
    QCOMPARE(_snacks, snacks);
  }

  void deleteMessage_data() {
    QTest::addColumn<bool>("fail");
    QTest::newRow("success") << false;
    QTest::newRow("failure") << true;
  }
  void deleteMessage() {
    QFETCH(bool, fail);
    const qint64 cid = _f.makeGroup(4);
    auto s = open(cid);
    Message own;
    // Runs through the whole feed, so the last own message wins. The check below makes sure one
    // was found before anything is deleted.
    for (const Message& m : s->feed->state().messages)
      if (m.user && m.user->id == test::FeedFixture::kMe) own = m;
    QVERIFY(own.id);
    if (fail) _f.service->failNext(500, {}, api(QStringLiteral("/messages/%1").arg(own.id)));
    QVERIFY(test::awaitTask(s->actions->run("delete", own)).ok());
    // Compares two truths: the message must still be in the feed exactly when the request failed.
    // This catches a row removed in spite of the failure as well as one left after success.
    QCOMPARE(inFeed(*s, own.id).id == own.id, fail);
    QCOMPARE(_snacks, fail ? QStringList{"Не удалось удалить сообщение"} : QStringList{});
  }

  void reactReplyEditAreSilent() {
    const qint64 cid = _f.makeGroup(2);
    auto s = open(cid);
    const Message m = s->feed->state().messages.first();
    const QString heart = message_actions::quickReactions()[1];
    // The emoji travels inside the action's id, after "react:", so one run() serves all the
    // reactions.
    QVERIFY(test::awaitTask(s->actions->run("react:" + heart, m)).ok());
    QCOMPARE(inFeed(*s, m.id).reactions.size(), 1);
    QCOMPARE(inFeed(*s, m.id).reactions.first().emoji, heart);
    // The same emoji again takes it back.
    QVERIFY(test::awaitTask(s->actions->run("react:" + heart, inFeed(*s, m.id))).ok());
    QVERIFY(inFeed(*s, m.id).reactions.isEmpty());
    // A refused reaction is dropped without a message, which is why _snacks has to be empty at the
    // end even though this request fails.
    _f.service->failNext(500, {}, api(QStringLiteral("/messages/%1/reactions").arg(m.id)));
    QVERIFY(test::awaitTask(s->actions->run("react:" + heart, m)).ok());
    QVERIFY(test::awaitTask(s->actions->run("reply", m)).ok());
    // Reply and edit send no text themselves; they put the message into the selection shared with
    // the rest of the screen, which is read here.
    QCOMPARE(s->replyTo->value()->id, m.id);
    QVERIFY(test::awaitTask(s->actions->run("edit", m)).ok());
    QCOMPARE(s->editing->value()->id, m.id);
    QVERIFY(_snacks.isEmpty());
  }

  void sheetsAndReportAreRequested() {
    const qint64 cid = _f.makeGroup(2);
    auto s = open(cid);
    QSignalSpy readers(s->actions.get(), &MessageActions::readersRequested);
    QSignalSpy forward(s->actions.get(), &MessageActions::forwardRequested);
    QSignalSpy report(s->actions.get(), &MessageActions::reportRequested);
    Message m = s->feed->state().messages.first();
    QVERIFY(test::awaitTask(s->actions->run("readers", m)).ok());
    QVERIFY(test::awaitTask(s->actions->run("forward", m)).ok());
    QVERIFY(test::awaitTask(s->actions->run("report", m)).ok());
    // Takes the author from the local copy only. The second report then finds nobody to report and
    // emits nothing, so the count stays at one after two runs.
    m.user.reset();
    QVERIFY(test::awaitTask(s->actions->run("report", m)).ok());  // no author: nothing
    QCOMPARE(readers.size(), 1);
    QCOMPARE(forward.size(), 1);
    QCOMPARE(report.size(), 1);
  }

  void forward_data() {
    QTest::addColumn<bool>("fail");
    QTest::addColumn<QStringList>("snacks");
    QTest::addColumn<int>("refreshes");
    QTest::newRow("success") << false << QStringList{"Переслано в «Работа»"} << 1;
    QTest::newRow("failure") << true << QStringList{"Не удалось переслать"} << 0;
  }
  void forward() {
    QFETCH(bool, fail);
    QFETCH(QStringList, snacks);
    QFETCH(int, refreshes);
    const qint64 cid = _f.makeGroup(2);
    // Made before the feed is opened and left without messages, so the forwarded one has a target
    // other than its own conversation. The snack uses the title passed to forwardTo.
    const qint64 target = _f.makeGroup(0);
    auto s = open(cid);
    const qint64 mid = s->feed->state().messages.first().id;
    if (fail) _f.service->failNext(500, {}, api(QStringLiteral("/messages/%1/forward").arg(mid)));
    QVERIFY(test::awaitTask(s->actions->forwardTo(mid, target, "Работа")).ok());
    QCOMPARE(_snacks, snacks);
    // The chat list is refreshed only after a forward that worked; a failure leaves it as it was.
    QCOMPARE(_f.chatRefreshes, refreshes);
    // One post in both rows: a failed forward is not sent again on its own.
    QCOMPARE(posts(QStringLiteral("/messages/%1/forward").arg(mid)), 1);
  }

  void openThread_data() {
    QTest::addColumn<int>("status");  // 0: success
    QTest::addColumn<QString>("snack");
    QTest::newRow("success") << 0 << "";
    // The service explains the refusal, and its text reaches the user unchanged. The same column
    // fills the reply and states what is expected.
    QTest::newRow("service message") << 422 << "Комментарии выключены";
    // The request succeeds, but data is the number 5 and not a conversation, so the action falls
    // back to its own message and opens nothing.
    QTest::newRow("bad reply") << 200 << "Комментарии недоступны";
  }
  void openThread() {
    QFETCH(int, status);
    QFETCH(QString, snack);
    const qint64 cid = _f.makeGroup(2);
    auto s = open(cid);
    const qint64 mid = s->feed->state().messages.first().id;
    const QString path = api(QStringLiteral("/messages/%1/thread").arg(mid));
    if (status == 422) _f.service->failNext(422, QJsonObject{{"message", snack}}, path);
    if (status == 200) _f.service->failNext(200, QJsonObject{{"data", 5}}, path);
    QVERIFY(test::awaitTask(s->actions->openThreadOf(mid)).ok());
    QCOMPARE(_snacks, snack.isEmpty() ? QStringList{} : QStringList{snack});
    QCOMPARE(_opened.size(), snack.isEmpty() ? 1 : 0);
    // What opens is the thread's own conversation, not the group the message was posted in.
    if (snack.isEmpty()) QVERIFY(_opened.first() != cid);
  }

  void readers_data() {
    QTest::addColumn<bool>("read");
    QTest::addColumn<bool>("fail");
    QTest::addColumn<QString>("status");
    QTest::newRow("read by the peer") << true << false << "data";
    QTest::newRow("nobody") << false << false << "empty";
    QTest::newRow("failure") << false << true << "error";
  }
  void readers() {
    QFETCH(bool, read);
    QFETCH(bool, fail);
    QFETCH(QString, status);
    const qint64 cid = _f.makeGroup(0);
    const qint64 mid = _f.post(cid, test::FeedFixture::kMe, "Кто прочтёт?");
    if (read) local_service::testing::readAs(*_f.service, test::FeedFixture::kPeer, cid, mid);
    if (fail) _f.service->failNext(500, {}, api(QStringLiteral("/conversations/%1/messages/%2/readers").arg(cid).arg(mid)));
    MessageReaders readers(_f.repository);
    // The ids are set as doubles, the number type that QML works with, and both have to be set
    // before loading because the request path is built from them.
    readers.setProperty("conversationId", double(cid));
    readers.setProperty("messageId", double(mid));
    QCOMPARE(readers.status(), QString("loading"));
    QVERIFY(test::awaitTask(readers.loadOnce()).ok());
    // The second call must not send anything, and the count of one below applies to the failed row
    // too: a failure is not retried within one opening.
    QVERIFY(test::awaitTask(readers.loadOnce()).ok());  // once per opening
    QCOMPARE(readers.status(), status);
    QCOMPARE(_f.service->requestCount(api(QStringLiteral("/conversations/%1/messages/%2/readers").arg(cid).arg(mid))), 1);
    if (read) QCOMPARE(readers.rows().first().toMap().value("id").toDouble(), double(test::FeedFixture::kPeer));
  }

  void adminLogLabels_data() {
    QTest::addColumn<QJsonObject>("entry");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<bool>("hasTime");
    const QJsonObject anna{{"name", "Анна"}}, oleg{{"name", "Олег"}};
    QTest::newRow("role set") << QJsonObject{{"action", "role_set"}, {"actor", anna}, {"target", oleg},
                                             {"created_at", "2026-12-16T10:00:00.000Z"}}
                              << "Изменена роль" << "Анна → Олег" << true;
    // A missing actor shows as a dash. The arrow appears only when the entry has a target, so this
    // one has none.
    QTest::newRow("no actor") << QJsonObject{{"action", "message_pinned"}} << "Закреплено сообщение" << "—" << false;
    // Without an action the title is a general word, and a date that cannot be read gives no time
    // text rather than a wrong one.
    QTest::newRow("no action, bad time") << QJsonObject{{"actor", anna}, {"created_at", "вчера"}} << "Действие"
                                         << "Анна" << false;
    // An action without a label of its own is shown by its raw name. The target is present but
    // nameless, so the arrow stays with a dash on both sides.
    QTest::newRow("unknown action") << QJsonObject{{"action", "topic_closed"}, {"target", QJsonObject{}}}
                                    << "topic_closed" << "— → —" << false;
  }
  void adminLogLabels() {
    QFETCH(QJsonObject, entry);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(bool, hasTime);
    QCOMPARE(admin_log::actionLabel(entry.value("action")), title);
    QCOMPARE(admin_log::subtitle(entry), subtitle);
    // Checks only whether there is a time text, not its wording.
    QCOMPARE(!admin_log::timeText(entry).isEmpty(), hasTime);
  }

  void adminLogStates_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("entries");
    QTest::addColumn<QString>("status");
    QTest::newRow("owner with entries") << "owner" << true << "data";
    QTest::newRow("admin, empty") << "admin" << false << "empty";
    // Entries exist in this row, so the error comes from the member's role and cannot be mistaken
    // for an empty log.
    QTest::newRow("member: refused") << "member" << true << "error";
  }
  void adminLogStates() {
    QFETCH(QString, role);
    QFETCH(bool, entries);
    QFETCH(QString, status);
    local_service::DemoConversation c;
    c.type = "group";
    c.name = "Журнал";
    local_service::DemoConversation& made = _f.conversations().addConversation(c);
    _f.conversations().addMember(made, test::FeedFixture::kMe, role);
    _f.conversations().addMember(made, test::FeedFixture::kPeer, "owner");
    // The peer is the actor and the signed-in user the target. The entry is written straight into
    // the service's state, so no request is counted for it.
    if (entries) _f.conversations().logAdmin(made, "member_added", test::FeedFixture::kPeer, test::FeedFixture::kMe);
    AdminLog log(_f.repository);
    log.setProperty("conversationId", double(made.id));
    QVERIFY(test::awaitTask(log.loadOnce()).ok());
    QVERIFY(test::awaitTask(log.loadOnce()).ok());
    QCOMPARE(log.status(), status);
    // One request after two calls of loadOnce(), for the empty and the refused log as well.
    QCOMPARE(_f.service->requestCount(api(QStringLiteral("/conversations/%1/admin-log").arg(made.id))), 1);
    if (status == "data") QCOMPARE(log.rows().first().toMap().value("title").toString(), QString("Добавлен участник"));
  }
};

// No window is opened here, so an application without a GUI is enough; it still supplies the event
// loop on which the requests and the waiting checks depend.
QTEST_GUILESS_MAIN(TestMessageActions)
#include "tst_message_actions.moc"
