/*
 * Drives the conversation info page against a local service whose state the tests can read and
 * change. Most tests open a real ConversationInfoScreen as user 1, click items found by object
 * name or call the page's state object, then compare the snack bar, the service's request log and
 * its stored conversations. Others check the info_rules functions or the repositories without a
 * page. open() waits for the page to load and lay out, but members and a peer's card may arrive
 * later, so tests that need them wait again. Where refetches are counted, the log is usually
 * cleared once the page has loaded.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

#include "app/core/widgets/kit_window.h"
#include "core/navigation/router.h"
#include "core/network/api_client.h"
#include "core/network/api_exception.h"
#include "core/storage/token_storage.h"
#include "features/chats/application/chats_controller.h"
#include "features/chats/application/chats_providers.h"
#include "features/conversation/presentation/info/conversation_info.h"
#include "features/groups/data/groups_repository.h"
#include "local_service/local_service.h"
#include "local_service/state/conversation_store.h"
#include "local_service/state/state.h"
#include "support/await_task.h"
#include "support/fake_secure_storage.h"
#include "support/plain_text.h"
#include "support/popover_checks.h"
#include "support/shots.h"
#include "support/signed_in_test.h"

using namespace zelvo;
using test::KitWindow;


namespace {

// The user signed in by init(). Paths that end in this id, such as the DELETE sent on leaving,
// concern the viewer's own membership.
constexpr qint64 kAnna = 1;

// Builds a member who is not the viewer. A missing title and an empty one are different inputs,
// and the table below uses both.
ConversationMember member(const QString& role, std::optional<QString> title = std::nullopt) {
  ConversationMember m;
  m.user.id = 5;
  m.user.name = QStringLiteral("Дарья");
  m.role = role;
  m.title = std::move(title);
  return m;
}

// Gives nothing for a success and also for an error that is not an ApiException, so a comparison
// with 403 fails in both cases.
template <class T>
std::optional<int> statusOf(const test::Outcome<T>& outcome) {
  const std::optional<ApiException> e = outcome.template errorAs<ApiException>();
  return e ? e->statusCode() : std::nullopt;
}

QStringList labels(const QList<PopoverItem>& items) {
  QStringList out;
  for (const PopoverItem& i : items) out << i.label;
  return out;
}

}  // namespace

// The service, the client session and the calls that start and stop them come from SignedInTest;
// this class adds the window and the helpers that look into it.
class ConversationInfoTest : public QObject, test::SignedInTest {
  Q_OBJECT

  std::unique_ptr<KitWindow> _window;

  // The service's own data, not the client's copy, so a check made here shows what a request
  // really changed.
  local_service::ConversationStore& store() { return _service->state().conversations; }
  // Returns the first conversation with exactly this name, or 0 when there is none. Callers don't
  // check for 0, so the demo data must hold the names used in idFor().
  qint64 byName(const QString& name) {
    for (qint64 id : store().conversationIds())
      if (store().conversation(id)->name == name) return id;
    return 0;
  }
  qint64 idFor(const QString& which) {
    if (which == "group") return byName("Команда Zelvo");
    if (which == "channel") return byName("Новости Zelvo");
    if (which == "member") return byName("Книжный клуб");
    if (which == "private") return store().privateBetween(kAnna, 4)->id;
    if (which == "blocked") return store().privateBetween(kAnna, 7)->id;
    // Reached for "saved", but also for a misspelt word, which would open the saved-messages chat
    // and not fail here.
    return store().savedOf(kAnna)->id;
  }

  void open(qint64 id) {
    // The new window is built before the assignment destroys the old one. Tests that open a second
    // page therefore reset _window first, so that two pages never live side by side.
    _window = std::make_unique<KitWindow>(
        QSize(520, 900), QByteArray("ConversationInfoScreen { objectName: \"screen\"; anchors.fill: parent; conversationId: ") +
                             QByteArray::number(id) + " }");
    // This covers the conversation itself; its members may still be loading, which is why many
    // tests go on to wait for membersLoading() or for a row count.
    QTRY_VERIFY(info()->isLoaded());
    // Laid out before anything is clicked.
    QTRY_VERIFY(item("infoScroll")->property("contentHeight").toDouble() > 200);
  }
  QQuickItem* screen() { return _window->find("screen"); }
  // Looked up through the screen on each call, because the object is reached only by way of the
  // page. It must not be called after _window has been reset.
  ConversationInfoState* info() { return screen()->property("info").value<ConversationInfoState*>(); }
  QQuickItem* item(const char* name) { return _window->find(name); }
  bool isShown(const char* name) {
    QQuickItem* found = item(name);
    // An item that was never created counts as not shown, so the lists of hidden names may include
    // parts that the page leaves out altogether.
    if (!found || !found->isVisible()) return false;
    for (QQuickItem* p = found; p; p = p->parentItem())
      if (!p->isVisible()) return false;
    return true;
  }
  QString textOf(const char* name) { return item(name) ? item(name)->property("text").toString() : QString("<none>"); }
  void click(const char* name) {
    QQuickItem* target = item(name);
    QVERIFY2(target && target->isVisible(), name);
    // Rows move while the members arrive: click where the row has settled.
    QPointF centre(-1, -1);
    // Each poll compares the centre with the one from the poll before and then stores it. The
    // start value (-1, -1) lies outside the window, so a visible row is looked at twice or more
    // before the click.
    QTRY_VERIFY([&] {
      const QPointF now = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
      const bool settled = now == centre;
      centre = now;
      return settled;
    }());
    QTest::mouseClick(&_window->window, Qt::LeftButton, {}, centre.toPoint());
  }
  QString snack() { return Overlays::instance() ? Overlays::instance()->snackText() : QString(); }
  QJsonObject lastBody(const QString& path) {
    const auto r = _service->lastRequest(path);
    // With no request on this path the result holds "missing", so it can't be taken for a request
    // whose body was empty.
    return r ? QJsonDocument::fromJson(r->body).object() : QJsonObject{{"missing", true}};
  }
  // Counts requests since the log was last cleared. The path must match in full: a member's own
  // path is not counted as the list's.
  int count(const QByteArray& method, const QString& path) {
    int n = 0;
    for (const auto& r : _service->requests())
      if (r.method == method && r.path == path) ++n;
    return n;
  }
  QString membersPath(qint64 id) { return QStringLiteral("/api/v1/conversations/%1/members").arg(id); }

 private slots:
  void init() {
    QVERIFY(startService());
    // Markup in what other people write about themselves stays text.
    _service->state().user(4)->bio = QStringLiteral("<b>Бэкенд</b>, <i>C++</i>");
    _service->state().user(2)->name = QStringLiteral("<u>Борис</u> Петров");
    store().conversation(idFor("group"))->description = QStringLiteral("<a href='x'>Рабочий</a> чат");
    // Signing in comes after the changes above, so whatever the client fetches already carries the
    // markup that bodies() checks for.
    QVERIFY(signIn(kAnna));
  }
  void cleanup() {
    // The page goes before the session and the service it uses are stopped.
    _window.reset();
    stopAll();
  }

  // Rows and menus: who sees what, for each role of the viewer and the member.
  void memberRows_data() {
    QTest::addColumn<QString>("myRole");
    QTest::addColumn<ConversationMember>("m");
    QTest::addColumn<bool>("own");
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("manageable");
    QTest::addColumn<QStringList>("menu");
    const QStringList promote{"Назначить администратором", "Звание…", "Исключить"};
    const QStringList demote{"Снять администратора", "Звание…", "Исключить"};
    QTest::newRow("owner sees admin with title")
        << "owner" << member("admin", QString("тимлид")) << false << "администратор · тимлид" << true << demote;
    // An empty title is treated as none: the label is the role alone, with no separator after it.
    QTest::newRow("owner sees member, empty title") << "owner" << member("member", QString("")) << false << "участник"
                                                    << true << promote;
    // An admin may manage another admin but not the owner, and nobody manages their own row; the
    // next rows cover those limits.
    QTest::newRow("admin sees admin") << "admin" << member("admin") << false << "администратор" << true << demote;
    QTest::newRow("admin sees owner") << "admin" << member("owner") << false << "владелец" << false << QStringList{};
    QTest::newRow("owner's own row") << "owner" << member("owner") << true << "владелец" << false << QStringList{};
    QTest::newRow("admin's own row") << "admin" << member("admin") << true << "администратор" << false << QStringList{};
    // A role the client doesn't know is shown and managed as a plain member, so it gets the
    // promote menu.
    QTest::newRow("unknown role") << "owner" << member("moderator") << false << "участник" << true << promote;
    QTest::newRow("member sees member") << "member" << member("member") << false << "участник" << false << QStringList{};
    QTest::newRow("no role") << "" << member("member") << false << "участник" << false << QStringList{};
  }
  void memberRows() {
    QFETCH(QString, myRole);
    QFETCH(ConversationMember, m);
    QFETCH(bool, own);
    QFETCH(QString, label);
    QFETCH(bool, manageable);
    QFETCH(QStringList, menu);
    // The empty string in the table stands for a viewer with no role, which the rules take as a
    // missing value.
    const std::optional<QString> role = myRole.isEmpty() ? std::nullopt : std::optional<QString>(myRole);
    QCOMPARE(info_rules::roleLabel(m), label);
    QCOMPARE(info_rules::manageable(role, own, m), manageable);
    // Menus are compared for manageable rows only; the empty lists in the other rows just fill the
    // column.
    if (manageable) QCOMPARE(labels(info_rules::menuItems(m)), menu);
  }

  void presence() {
    User u;
    QCOMPARE(info_rules::presence(u), QString("не в сети"));
    u.lastActiveAt = QDateTime::currentDateTime();
    // Only the start is compared, since the rest of the text depends on the time.
    QVERIFY(info_rules::presence(u).startsWith("был(а) "));
    // lastActiveAt is still set here, so this shows that being online outranks the time of last
    // activity.
    u.isOnline = true;
    QCOMPARE(info_rules::presence(u), QString("в сети"));
  }

  // Each body headless, from the demo data.
  void bodies_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");
    QTest::newRow("group, as owner") << "group" << "О группе"
                                     << QStringList{"infoGroupHero", "infoDescription", "infoInviteLink", "infoAddMember",
                                                    "infoMember0", "infoLeave", "infoSettings"}
                                     << QStringList{"infoPrivateHero", "infoSavedHero", "infoBlockMenu", "infoMembersFailed"};
    QTest::newRow("channel, as member") << "channel" << "О канале"
                                        << QStringList{"infoGroupHero", "infoDescription", "infoInviteLink", "infoLeave"}
                                        << QStringList{"infoAddMember", "infoSettings", "infoBlockMenu"};
    QTest::newRow("private") << "private" << "Профиль"
                             << QStringList{"infoPrivateHero", "infoBio", "infoAudioCall", "infoVideoCall",
                                            "infoProfileLink", "infoCommonGroups", "infoBlockMenu"}
                             << QStringList{"infoGroupHero", "infoLeave", "infoSettings", "infoBlockedNotice"};
    QTest::newRow("blocked") << "blocked" << "Профиль"
                             << QStringList{"infoPrivateHero", "infoBlockedNotice", "infoCommonGroups"}
                             << QStringList{"infoGroupHero"};
    QTest::newRow("saved") << "saved" << "Избранное"
                           << QStringList{"infoSavedHero", "infoSavedBadge", "infoSavedText"}
                           << QStringList{"infoAudioCall", "infoBlockMenu", "infoLeave", "infoGroupHero"};
  }
  void bodies() {
    QFETCH(QString, which);
    QFETCH(QString, title);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    open(idFor(which));
    QTRY_VERIFY(!info()->membersLoading());
    // The block item becomes enabled once the peer's card has arrived, and parts such as the
    // blocked notice depend on that card.
    if (which == "private" || which == "blocked") QTRY_VERIFY(info()->blockEnabled());
    // The saved chat is the exception: its page title is that of a profile, and the table's title
    // is found in the name.
    if (which == "saved") QCOMPARE(info()->title(), QString("Профиль"));
    else QCOMPARE(info()->title(), title);
    if (which == "saved") QCOMPARE(info()->name(), title);
    // The member rows come a frame after their list has the members.
    for (const QString& name : shown) QTRY_VERIFY2(isShown(qPrintable(name)), qPrintable(name));
    // Checked without waiting, after the shown items have appeared, when the page has taken its
    // final form.
    for (const QString& name : hidden) QVERIFY2(!isShown(qPrintable(name)), qPrintable(name));
    test::assertPlainTextEverywhere(_window->root.get());
  }

  void groupHeaderAndRows() {
    open(idFor("group"));
    QTRY_VERIFY(info()->members()->rowCount() > 0);
    const int n = info()->members()->rowCount();
    // The count and the word come from the number of rows, so the line can't disagree with the
    // list below it.
    QCOMPARE(info()->secondLine(), QStringLiteral("%1 %2").arg(n).arg(ConversationInfoState::memberPlural(n)));
    QCOMPARE(info()->membersTitle(), QStringLiteral("Участники (%1)").arg(n));
    // Owner first: that is me, not manageable; the titled admin next.
    const MemberRowsModel& rows = *info()->members();
    QCOMPARE(rows.rows().at(0).name, QString("Анна Смирнова (вы)"));
    QVERIFY(!rows.rows().at(0).manageable);
    QCOMPARE(rows.rows().at(1).roleLabel, QString("администратор · тимлид"));
    QVERIFY(rows.rows().at(1).manageable);
    // memberAction() returns what is left for the page to do: "profile" tells it to open one. On
    // the viewer's own row there is nothing to do, so it returns an empty string, and the row's
    // menu is empty as well.
    QCOMPARE(info()->memberAction(kAnna, "profile"), QString());
    QCOMPARE(info()->memberAction(2, "profile"), QString("profile"));
    QCOMPARE(info()->memberMenu(kAnna).size(), 0);
  }

  void channelSaysChannel() {
    open(idFor("channel"));
    QTRY_VERIFY(info()->members()->rowCount() > 0);
    // A channel's line names its kind and gives no count, although its members have loaded.
    QCOMPARE(info()->secondLine(), QString("канал"));
    QCOMPARE(info()->leaveLabel(), QString("Отписаться"));
  }

  void failedListKeepsTheLastOne() {
    open(idFor("group"));
    QTRY_VERIFY(info()->members()->rowCount() > 0);
    const int n = info()->members()->rowCount();
    // Opened again, the list fails to load: the last one stays under the text.
    _window.reset();
    // Armed after the first page has loaded its members, so the failure hits the second page. The
    // session lives on between the two, and the last good list survives with it.
    _service->failNext(500, {}, membersPath(idFor("group")));
    open(idFor("group"));
    QTRY_VERIFY(info()->membersFailed());
    QVERIFY(isShown("infoMembersFailed"));
    QCOMPARE(info()->members()->rowCount(), n);
    QVERIFY(isShown("infoMember0"));
  }

  // Each member action's request and its refetch; failures in a snack bar.
  void memberActions_data() {
    QTest::addColumn<QString>("word");
    QTest::addColumn<qint64>("target");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("failWith");
    QTest::addColumn<QString>("snackText");
    // User 3 is a plain member and user 2 an admin, so each action is one that the target's menu
    // offers.
    QTest::newRow("promote") << "promote" << qint64(3) << QByteArray("PATCH") << QJsonObject{{"role", "admin"}} << 0 << "";
    QTest::newRow("demote") << "demote" << qint64(2) << QByteArray("PATCH") << QJsonObject{{"role", "member"}} << 0 << "";
    QTest::newRow("remove") << "remove" << qint64(3) << QByteArray("DELETE") << QJsonObject{} << 0 << "";
    QTest::newRow("service says no") << "promote" << qint64(3) << QByteArray("PATCH") << QJsonObject{{"role", "admin"}}
                                     << 403 << "Недостаточно прав.";
  }
  void memberActions() {
    QFETCH(QString, word);
    QFETCH(qint64, target);
    QFETCH(QByteArray, method);
    QFETCH(QJsonObject, body);
    QFETCH(int, failWith);
    QFETCH(QString, snackText);
    const qint64 cid = idFor("group");
    open(cid);
    QTRY_VERIFY(!info()->membersLoading());
    // The page's first fetch is dropped from the log here, so the single GET expected later can
    // only be the refetch after the change.
    _service->clearLog();
    const QString path = membersPath(cid) + QStringLiteral("/%1").arg(target);
    if (failWith) _service->failNext(failWith, {}, path);
    QSignalSpy done(info(), &ConversationInfoState::requestDone);
    // An empty result means the page has nothing to open: the state object sends the request
    // itself and reports the end through requestDone.
    QCOMPARE(info()->memberAction(target, word), QString());
    QVERIFY(done.wait(test::deadline(5000)));
    QCOMPARE(done.first().at(0).toBool(), failWith == 0);
    QCOMPARE(count(method, path), 1);
    // The DELETE row has no body to compare, so it is told apart by its method and path.
    if (!body.isEmpty()) QCOMPARE(lastBody(path), body);
    if (failWith) {
      QCOMPARE(snack(), snackText);
      // A refused change leaves the list as it was, so it must not be fetched again.
      QCOMPARE(count("GET", membersPath(cid)), 0);
    } else {
      QTRY_COMPARE(count("GET", membersPath(cid)), 1);
      QTRY_VERIFY(!info()->membersLoading());
      if (word == "remove") QVERIFY(!store().conversation(cid)->isMember(target));
    }
  }

  // A member's menu opens under its button, right edges lined up, with
  // every label whole ("Назначить администратором" among them).
  void memberMenuAtItsButton() {
    open(idFor("group"));
    QTRY_VERIFY(info()->members()->rowCount() > 1);
    // The row of a plain member (user 3), whom the owner may promote; the
    // rows are made once the list has laid out, after the members arrive.
    QQuickItem* button = nullptr;
    // Runs again on each poll, because rows are created late. The row is found by its user id, not
    // its position, and the button is kept once found; after that only its visibility is checked.
    const auto findButton = [&] {
      for (int i = 0; i < info()->members()->rowCount() && !button; ++i) {
        QQuickItem* row = item(qPrintable(QStringLiteral("infoMember%1").arg(i)));
        if (row && row->property("userId").toDouble() == 3) button = test::findItem(row, "memberMenu");
      }
      return button && button->isVisible();
    };
    QTRY_VERIFY(findButton());
    QTest::qWait(50);
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(&_window->window, Qt::LeftButton, {}, centre.toPoint());
    QTRY_VERIFY(item("popoverCard"));
    QTest::qWait(250);  // the card's growth
    QList<QQuickItem*> rows;
    // The search starts at the window's content item and not at the page, so it finds the
    // popover's rows wherever in the window they are placed.
    std::function<void(QQuickItem*)> collectRows = [&](QQuickItem* i) {
      if (i->objectName() == QLatin1String("popoverRow")) rows << i;
      for (QQuickItem* k : i->childItems()) collectRows(k);
    };
    collectRows(_window->window.contentItem());
    bool promote = false;
    for (QQuickItem* r : rows)
      promote = promote || r->property("row").toMap().value("label").toString() == QString("Назначить администратором");
    QVERIFY(promote);
    // Checked after the pause above, because the card's edges move while it grows.
    test::checkPopoverAt(_window->window, button, test::PopoverEdge::End);
    // The menu is closed and waited for, so that no open overlay is left when the test ends.
    Overlays::instance()->dismissAll();
    QTRY_COMPARE(Overlays::instance()->count(), 0);
  }

  // The title dialog: the trimmed text goes, empty removes; "Отмена" sends
  // nothing and reloads nothing.
  void titleDialog_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("title");
    // Three spaces are trimmed to nothing, and the request still goes out with {"title": ""},
    // which is how a title is removed.
    QTest::newRow("blank removes") << "   " << "memberTitleSave" << true << "";
    QTest::newRow("trimmed") << "  основатель " << "memberTitleSave" << true << "основатель";
    QTest::newRow("cancel") << "новое" << "memberTitleCancel" << false << "";
  }
  void titleDialog() {
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(bool, sent);
    QFETCH(QString, title);
    const qint64 cid = idFor("group");
    open(cid);
    QTRY_VERIFY(info()->members()->rowCount() > 1);
    _service->clearLog();
    // Calls the page's own function, as a menu choice would. The id is passed as 2.0 because
    // numbers in QML are doubles.
    QMetaObject::invokeMethod(screen(), "memberAction", Q_ARG(QVariant, QVariant(2.0)), Q_ARG(QVariant, QVariant("title")));
    QTRY_VERIFY(isShown("memberTitleField"));
    // The field opens with the member's present title, so saving it unchanged would keep that
    // title.
    QCOMPARE(textOf("memberTitleField"), QString("тимлид"));
    item("memberTitleField")->setProperty("text", typed);
    click(qPrintable(button));
    const QString path = membersPath(cid) + "/2";
    if (sent) {
      QTRY_COMPARE(count("PATCH", path), 1);
      QCOMPARE(lastBody(path), (QJsonObject{{"title", title}}));
      QTRY_COMPARE(count("GET", membersPath(cid)), 1);
      QTRY_COMPARE(info()->memberTitle(2), title);
    } else {
      QTRY_VERIFY(!isShown("memberTitleField"));
      // Gives queued work a turn before the zero counts, so that a request sent by mistake has a
      // chance to show up.
      QCoreApplication::processEvents();
      QCOMPARE(count("PATCH", path), 0);
      QCOMPARE(count("GET", membersPath(cid)), 0);
    }
  }

  void inviteAndProfileLinks() {
    open(idFor("group"));
    QTRY_VERIFY(!info()->membersLoading());
    QSignalSpy done(info(), &ConversationInfoState::requestDone);
    click("infoInviteLink");
    // The invite link comes from the service, so the clipboard is read only after the request has
    // ended. The profile link below is copied at once and needs no such wait.
    QVERIFY(done.wait(test::deadline(5000)));
    QCOMPARE(snack(), QString("Ссылка-приглашение скопирована"));
    const QString link = QGuiApplication::clipboard()->text();
    QVERIFY2(link.startsWith(_service->baseUrl() + "/join/"), qPrintable(link));
    _window.reset();
    open(idFor("private"));
    click("infoProfileLink");
    QCOMPARE(QGuiApplication::clipboard()->text(), _service->baseUrl() + "/@grisha");
    QCOMPARE(snack(), QString("Скопировано"));
  }

  void commonGroupsShowTheCountField() {
    open(idFor("private"));
    QTRY_VERIFY(info()->showsCommonGroups());
    QCOMPARE(info()->commonGroupsTitle(),
             QStringLiteral("Общие группы (%1)").arg(info()->commonGroups()->rowCount()));
    QCOMPARE(info()->peerHandle(), QString("@grisha"));
    QCOMPARE(info()->presence(), QString("в сети"));
  }

  void addingAndPickingLate() {
    const qint64 cid = idFor("group");
    open(cid);
    QTRY_VERIFY(!info()->membersLoading());
    _service->clearLog();
    QSignalSpy done(info(), &ConversationInfoState::requestDone);
    info()->addMember(9, "Ксения Орлова");
    QVERIFY(done.wait(test::deadline(5000)));
    QCOMPARE(lastBody(membersPath(cid)), (QJsonObject{{"user_id", 9}}));
    QCOMPARE(snack(), QString("Ксения Орлова добавлен(а)"));
    QTRY_COMPARE(count("GET", membersPath(cid)), 1);
    // A pick that arrives after the page has gone adds nobody.
    info()->dispose();
    info()->addMember(10, "Lena");
    QCoreApplication::processEvents();
    // The one POST is the earlier, successful addition. The state object still exists after
    // dispose(), so the second call is valid but must send nothing.
    QCOMPARE(count("POST", membersPath(cid)), 1);
  }

  // Leaving: a dismissed question sends nothing; yes leaves, pops to the
  // first route, and the wide home's selection of the gone chat is cleared.
  void leaving() {
    const qint64 cid = idFor("member");
    ChatsController& chats = _client->container->read(chatsControllerProvider);
    // The chat list is loaded first and the chat selected, so that there is a selection for the
    // leave to clear.
    QVERIFY(test::awaitTask(chats.refresh()).ok());
    SelectedConversation& selection = _client->container->read(selectedConversationProvider);
    selection.set(cid);
    Router& router = _client->container->read(routerProvider);
    router.go("/chats");
    // A second route gives the pop something to remove: the stack has to go from 2 back to 1.
    router.push("/chats/settings-stand-in");
    QCOMPARE(router.stack().size(), 2);
    open(cid);
    _service->clearLog();

    click("infoLeave");
    QTRY_VERIFY(isShown("leaveConfirmTitle"));
    QCOMPARE(textOf("leaveConfirmTitle"), QString("Покинуть группу?"));
    // Closes the question without an answer, which must count as a no.
    QVERIFY(Overlays::instance()->dismiss(item("leaveConfirm")));
    QTRY_VERIFY(!item("leaveConfirm"));
    QCOMPARE(count("DELETE", membersPath(cid) + "/1"), 0);

    click("infoLeave");
    QTRY_VERIFY(isShown("leaveConfirmYes"));
    click("leaveConfirmYes");
    // Leaving is the removal of one's own membership, so the path ends in the viewer's id.
    QTRY_COMPARE(count("DELETE", membersPath(cid) + "/1"), 1);
    QTRY_COMPARE(router.stack().size(), 1);
    QTRY_COMPARE(Overlays::instance()->count(), 0);
    QTRY_VERIFY(!selection.value().has_value());
    QVERIFY(!store().conversation(cid)->isMember(kAnna));
  }

  // The page and the session go while the leave request is on its way: the
  // answer that comes later reloads and pops nothing of the gone session.
  void leaveAnsweredAfterTheSessionWent() {
    const qint64 cid = idFor("member");
    open(cid);
    _service->clearLog();
    // The delay holds the answer back for 600 ms, long enough to take the page and the session
    // down while the request is open.
    _service->delayNext(600, membersPath(cid) + "/1");
    info()->leave();
    // The service must have received the request before the client is destroyed; otherwise nothing
    // would be left to answer.
    QTRY_COMPARE(count("DELETE", membersPath(cid) + "/1"), 1);
    _window.reset();
    _client.reset();
    // What the client had sent before it went may still be on its way in.
    QTRY_COMPARE(_service->openConnections(), 0);
    _service->clearLog();
    // 900 ms outlasts the 600 ms delay, so the late answer falls inside the wait, and a request
    // made in response to it would be in the log.
    QTest::qWait(900);
    // Shows that the service did carry out the leave, so the empty log below isn't due to a
    // request that got lost.
    QVERIFY(!store().conversation(cid)->isMember(kAnna));
    QStringList after;
    for (const auto& r : _service->requests()) after << QString::fromLatin1(r.method) + u' ' + r.path;
    QCOMPARE(after, QStringList());
  }

  // The block item waits for the card; then it toggles and refetches.
  void blockToggle() {
    const qint64 cid = idFor("blocked");
    // Holds the peer's card back, so that the page can be seen loaded but not yet knowing whether
    // the peer is blocked.
    _service->delayNext(1500, "/api/v1/users/7");
    open(cid);
    QVERIFY(!info()->blockEnabled());
    QVERIFY(!item("infoBlockMenu")->isEnabled());
    // Until the card is there the label is the one for an unblocked peer, even though this one is
    // blocked. Acting on it would be wrong, hence the disabled item and the ignored toggle.
    QCOMPARE(info()->blockLabel(), QString("Заблокировать"));
    info()->toggleBlock();
    QCoreApplication::processEvents();
    QCOMPARE(count("POST", "/api/v1/users/7/block"), 0);

    QTRY_VERIFY(info()->blockEnabled());
    QVERIFY(item("infoBlockMenu")->isEnabled());
    QCOMPARE(info()->blockLabel(), QString("Разблокировать"));
    QVERIFY(isShown("infoBlockedNotice"));
    QSignalSpy done(info(), &ConversationInfoState::requestDone);
    info()->toggleBlock();
    QVERIFY(done.wait(test::deadline(5000)));
    // Blocking and unblocking share one path, and the service flips the state. A second request
    // would undo the first, so exactly one must go out.
    QCOMPARE(count("POST", "/api/v1/users/7/block"), 1);
    QCOMPARE(snack(), QString("Жанна Новикова разблокирован(а)"));
    // The log was not cleared in this test: one GET is the page's first load of the card and the
    // other is the refetch after the toggle.
    QTRY_COMPARE(count("GET", "/api/v1/users/7"), 2);
    QTRY_VERIFY(!info()->showsBlockedNotice());
    QTRY_COMPARE(info()->blockLabel(), QString("Заблокировать"));

    // The service sends its own message here, but the snack bar must show the page's fixed text.
    _service->failNext(500, {{"message", "Сбой"}}, "/api/v1/users/7/block");
    // The refetch has to finish first, since a toggle while the item is disabled sends nothing.
    QTRY_VERIFY(info()->blockEnabled());
    info()->toggleBlock();
    QVERIFY(done.wait(test::deadline(5000)));
    QCOMPARE(snack(), QString("Не удалось изменить блокировку"));
  }

  void callsGoToTheCallController() {
    open(idFor("private"));
    click("infoAudioCallButton");
    click("infoVideoCallButton");
    // Without a media layer the call fails before anything is sent.
    QCOMPARE(_service->requestCount("/api/v1/calls"), 0);
  }

  // The service: a demoted admin may manage nobody.
  void demotedAdminGets403() {
    const qint64 cid = idFor("group");
    // Builds a separate client for a user, with its own storage and token, so that two users can
    // act in turn without touching the page's session.
    auto repoFor = [this](qint64 userId) {
      auto storage = std::make_shared<test::FakeSecureStorage>();
      storage->values.insert(TokenStorage::kKey, _service->state().issueToken(userId));
      auto api = std::make_shared<ApiClient>(std::make_shared<TokenStorage>(storage), _service->baseUrl());
      return std::make_pair(api, std::make_shared<GroupsRepository>(api));
    };
    auto [annaApi, anna] = repoFor(kAnna);
    auto [borisApi, boris] = repoFor(2);
    // Succeeds while user 2 is an admin. The same kind of call is refused after the demotion, so
    // the 403 comes from the changed role.
    QVERIFY(test::awaitTask(boris->setMemberTitle(cid, 3, "дизайн")).ok());
    QVERIFY(test::awaitTask(anna->setRole(cid, 2, "member")).ok());
    QCOMPARE(statusOf(test::awaitTask(boris->setMemberTitle(cid, 3, "снова"))), std::optional<int>(403));
    QCOMPARE(statusOf(test::awaitTask(boris->removeMember(cid, 3))), std::optional<int>(403));
    // Not everything is closed to a plain member: the invite link can still be fetched.
    QCOMPARE(test::awaitTask(boris->inviteLink(cid)).ok(), true);
    // Nobody removes the owner.
    QCOMPARE(test::awaitTask(anna->setRole(cid, 2, "admin")).ok(), true);
    // User 2 is an admin again by now, so this refusal is about the target and not about the
    // caller's role.
    QCOMPARE(statusOf(test::awaitTask(boris->removeMember(cid, kAnna))), std::optional<int>(403));
  }

  // A group of 20,000 members (a reply of megabytes): the list is fetched
  // and read once, the count is right, and rows exist only for what is on
  // screen, at the top and after a scroll to the end.
  void twentyThousandMembers() {
    const qint64 id = idFor("group");
    const QString path = QStringLiteral("/api/v1/conversations/%1/members").arg(id);
    QByteArray body = "{\"data\":[";
    for (int i = 0; i < 20000; ++i) {
      if (i > 0) body += ',';
      // The first entry is the viewer, as owner. The others get ids from 100001 to 119999, well
      // apart from the small ids used elsewhere in these tests.
      const int userId = i == 0 ? int(kAnna) : 100000 + i;
      body += QStringLiteral(R"({"id":%1,"name":"Участник номер %2","username":"member_%2",)"
                             R"("avatar_url":"%3/media/files/avatar-%2.png","is_online":%4,)"
                             R"("last_active_at":"2026-12-17T10:00:00Z","role":"%5","title":null})")
                  .arg(userId)
                  .arg(i)
                  .arg(_service->baseUrl())
                  .arg(i % 3 == 0 ? "true" : "false")
                  .arg(i == 0 ? "owner" : "member")
                  .toUtf8();
    }
    body += "]}";
    // Guards the test itself: were the entries to become shorter, the reply might no longer be the
    // megabytes it is meant to be.
    QVERIFY(body.size() > 4 * 1000 * 1000);
    // Despite its name, the call here supplies a successful reply: status 200 with the body built
    // above.
    _service->failNextRaw(200, body, "application/json", path);
    open(id);
    QTRY_COMPARE_WITH_TIMEOUT(info()->members()->rowCount(), 20000, 20000);
    // Five digits and more in groups of three, set apart by a narrow no-break space.
    QCOMPARE(info()->membersTitle(), QStringLiteral("Участники (20\u202F000)"));
    QCOMPARE(info()->secondLine(), QStringLiteral("20\u202F000 участников"));
    QTRY_VERIFY(item("infoMember0"));
    auto rowsMade = [&] {
      int n = 0;
      QList<QQuickItem*> todo{_window->root.get()};
      while (!todo.isEmpty()) {
        QQuickItem* i = todo.takeLast();
        // The title, the loading line and the failure text share the rows' name prefix and must be
        // left out. Invisible rows are skipped as well.
        if (i->objectName().startsWith("infoMember") && i->objectName() != "infoMembersTitle" &&
            i->objectName() != "infoMembersLoading" && i->objectName() != "infoMembersFailed" && i->isVisible())
          ++n;
        todo << i->childItems();
      }
      return n;
    };
    // Fewer than 40 visible rows for 20,000 members shows that rows are made as they are needed
    // and not for the whole list.
    QVERIFY2(rowsMade() < 40, qPrintable(QString::number(rowsMade())));
    QVERIFY(test::keepShot(_window->window, QStringLiteral("info-20000-members-top"), 300));
    QMetaObject::invokeMethod(item("infoScroll"), "positionViewAtEnd");
    // The last row has index 19999 and can be found only after the scroll has made the list create
    // it.
    QTRY_VERIFY(item("infoMember19999"));
    QVERIFY2(rowsMade() < 40, qPrintable(QString::number(rowsMade())));
    QVERIFY(test::keepShot(_window->window, QStringLiteral("info-20000-members-end"), 300));
    QVERIFY(isShown("infoLeave"));
    // Nothing was cleared from the log, so this covers the whole test: neither the large reply nor
    // the scroll to the end caused a second fetch.
    QCOMPARE(count("GET", path), 1);
  }
};

QTEST_MAIN(ConversationInfoTest)
#include "tst_conversation_info.moc"
