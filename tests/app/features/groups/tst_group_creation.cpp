/*
 * Drives the create-group and create-channel pages in a window against a local service, checking
 * both what is shown and what was requested. open() makes the QML opener show a page as a modal;
 * the helpers then find its items and state objects by name, and the tests compare them with the
 * service's request log and stored conversations. The search pause runs on the client's clock,
 * which tests advance by hand, while replies arrive through the event loop and must be awaited.
 * One window is shared by the tests, so init() and cleanup() must leave no overlay, snack bar,
 * opener value or logged request behind.
 */
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include "app/core/widgets/kit_window.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/overlays/overlays.h"
#include "features/groups/presentation/create_channel_state.h"
#include "features/groups/presentation/create_group_state.h"
#include "features/groups/presentation/user_search_sheet.h"
#include "local_service/local_service.h"
#include "support/shots.h"
#include "support/signed_in_test.h"

using namespace zelvo;
using namespace std::chrono_literals;
using test::KitWindow;

namespace {

// These paths serve both to count requests and to aim a delay or a fault at one endpoint, so the
// chat list's own traffic does not disturb the counts.
constexpr const char* kSearch = "/api/v1/search";
constexpr const char* kCreateGroup = "/api/v1/conversations/group";
constexpr const char* kCreateChannel = "/api/v1/conversations/channel";

// A window whose opener records what the page hands on, and whether the
// page's modal had already closed by then.
const QByteArray kOpener = R"(
    id: opener
    property double createdId: 0
    property bool closedFirst: false
    property var entry: null
    function open(screen) {
        opener.entry = Overlays.showAppModal(screen, { maxWidth: 520, properties: { createdAction: (c) => {
            opener.closedFirst = opener.entry.done
            opener.createdId = c.id
        } } })
    }
)";

}  // namespace

// QObject has to stay the first base, as moc requires. SignedInTest supplies the service, the
// signed-in client and its clock, which init() starts and cleanup() stops around each test.
class GroupCreationTest : public QObject, test::SignedInTest {
  Q_OBJECT

  // One window and engine for the whole run: the overlay layer serves one engine.
  static inline std::unique_ptr<KitWindow> _window;

  // The window is built on the first call and only resized afterwards, root item included. The
  // background is read from the theme on each call, so a test that changes the theme must do so
  // first. The seventh character tells the pages apart: "CreateGroupScreen"[6] is 'G' and
  // "CreateChannelScreen"[6] is 'C', which picks the item to wait for.
  void open(const char* screen, QSize size = QSize(900, 760)) {
    if (!_window) _window = std::make_unique<KitWindow>(size, kOpener);
    _window->window.resize(size);
    _window->root->setSize(size);
    _window->window.setColor(ThemeController::instance()->background());
    QMetaObject::invokeMethod(_window->root.get(), "open", Q_ARG(QVariant, QString::fromLatin1(screen)));
    QTRY_VERIFY(item(screen[6] == 'G' ? "createGroupScreen" : "createChannelScreen"));
  }
  // Gives null when nothing matches, which the tests also use to tell that a page has gone.
  QQuickItem* item(const char* name) { return _window->find(name); }
  QObject* opener() { return _window->root.get(); }
  // Reads the state object off the page item without a null check, so the group page must be open.
  // search() and channel() depend on their page in the same way.
  CreateGroupState* group() { return item("createGroupScreen")->property("group").value<CreateGroupState*>(); }
  UserSearchSheetState* search() {
    return item("createGroupScreen")->property("search").value<UserSearchSheetState*>();
  }
  CreateChannelState* channel() { return item("createChannelScreen")->property("channel").value<CreateChannelState*>(); }
  // Sets the property instead of sending keys, so the whole text is replaced at once and no focus
  // is needed. For a missing field QVERIFY2 leaves the helper before the null pointer is used.
  void setText(const char* name, const QString& text) {
    QQuickItem* field = item(name);
    QVERIFY2(field, name);
    field->setProperty("text", text);
  }
  // Waits until the item is visible, then clicks its middle, mapped to scene coordinates because
  // the event goes to the window and not to the item. An unscaled 100 by 40 item at (20, 60) is
  // clicked at (70, 80).
  void click(const char* name) {
    QTRY_VERIFY2(item(name) && item(name)->isVisible(), name);
    QQuickItem* target = item(name);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(&_window->window, Qt::LeftButton, {}, centre.toPoint());
  }
  // Types into the member search and lets the pause pass.
  void searchFor(const QString& text) {
    setText("createGroupSearch", text);
    // This is exactly the pause the page keeps, as memberSearch() shows with 349 ms and one more.
    // The reply is still to come, so callers wait for the rows.
    _client->clock->advance(350ms);
  }
  // Reads the model and not the drawn rows, so the answer does not depend on which row items
  // exist.
  QStringList resultNames() {
    QStringList out;
    for (const UserSearchRow& r : search()->model()->rows()) out << r.user.name;
    return out;
  }
  QStringList chipLabels() {
    QStringList out;
    const auto* model = group()->picked();
    for (int i = 0; i < model->rowCount(); ++i) out << model->index(i).data(PickedMembersModel::LabelRole).toString();
    return out;
  }
  // A missing box reads as false, so wait for the rows before checking that one is not ticked.
  bool checked(int row) {
    QQuickItem* box = item(QByteArray("createGroupCheck" + QByteArray::number(row)).constData());
    return box && box->property("checked").toBool();
  }
  // With no request logged the result is {"missing": true}, so a comparison fails visibly and an
  // absent request cannot pass for an empty body.
  QJsonObject lastBody(const char* path) {
    const auto r = _service->lastRequest(QString::fromLatin1(path));
    return r ? QJsonDocument::fromJson(r->body).object() : QJsonObject{{"missing", true}};
  }
  QString snack() { return Overlays::instance() ? Overlays::instance()->snackText() : QString(); }
  // The path is compared in full, so creation requests below it are not counted. Tests take the
  // number before they act and look for growth, as the list may have been fetched already.
  int listReloads() {
    int n = 0;
    for (const auto& r : _service->requests())
      if (r.method == "GET" && r.path == QLatin1String("/api/v1/conversations")) ++n;
    return n;
  }
  void save(const QString& name) { QVERIFY(test::keepShot(_window->window, name, 400)); }

 private slots:
  void initTestCase() { AppFonts::install(); }
  // The window is static, so it is destroyed here while the application still exists, not after
  // main() has returned.
  void cleanupTestCase() { _window.reset(); }
  // Looks in the service's own store, so it can tell that a conversation exists when no page is
  // left to show it. Qt Test does not run it as a test, since it takes an argument and returns a
  // value.
  bool made(const QString& name) {
    for (qint64 id : _service->state().conversations.conversationIds())
      if (_service->state().conversations.conversation(id)->name == name) return true;
    return false;
  }
  void init() {
    QVERIFY(startSignedIn(1));
    // What the last test's requests said as its service went away is not ours.
    QTest::qWait(20);
    if (Overlays::instance()) Overlays::instance()->showSnackBar({});
    // Cleared last, so a test's counts start from zero without the requests made by signing in.
    _service->clearLog();
  }
  // The order matters: pages are closed first, then the shared opener is reset, then pending
  // deletions run, and only then do the service and client stop.
  void cleanup() {
    if (Overlays::instance()) {
      Overlays::instance()->dismissAll();
      Overlays::instance()->showSnackBar({});
    }
    if (_window) {
      // Dismissed pages may take a while to close. Waiting for an empty layer keeps an old page
      // from being found by the next test.
      QTRY_COMPARE(Overlays::instance()->count(), 0);
      opener()->setProperty("createdId", 0.0);
      opener()->setProperty("closedFirst", false);
    }
    // Runs the outstanding deleteLater() calls now, so objects of closed pages do not outlive the
    // client they were working with.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    stopAll();
  }

  // The label is the part of the name before the first space, so a name that starts with a space
  // gives an empty label, as an empty name does.
  void chipLabel_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    QTest::newRow("two words") << "Вера Кузнецова" << "Вера";
    QTest::newRow("one word") << "Lena" << "Lena";
    QTest::newRow("leading space") << " Борис Петров" << "";
    QTest::newRow("empty") << "" << "";
  }
  void chipLabel() {
    QFETCH(QString, name);
    QFETCH(QString, label);
    QCOMPARE(PickedMembersModel::chipLabel(name), label);
  }

  // One request per pause; a too-short query clears the results; a reply
  // overtaken by a newer search, or arriving after the text was cut below two
  // characters, is dropped; a failure keeps what is shown.
  void memberSearch() {
    open("CreateGroupScreen");
    // Three texts within one pause must lead to one request, for the last of them. At 349 ms
    // nothing has been sent; one more millisecond sends "вер".
    setText("createGroupSearch", "в");
    setText("createGroupSearch", "ве");
    setText("createGroupSearch", "вер");
    _client->clock->advance(349ms);
    QCOMPARE(_service->requestCount(kSearch), 0);
    _client->clock->advance(1ms);
    QTRY_COMPARE(resultNames(), QStringList{"Вера Кузнецова"});
    QCOMPARE(_service->requestCount(kSearch), 1);

    // One character is below the minimum of two, so the rows go away and the request count stays
    // at 1.
    searchFor("в");
    QCOMPARE(resultNames(), QStringList{});
    QCOMPARE(_service->requestCount(kSearch), 1);

    // The spy starts after the first search, so it counts from zero: "lena" finishes first, and
    // the delayed "бор" brings the count to 2.
    QSignalSpy done(search(), &UserSearchSheetState::searchDone);
    _service->delayNext(600, kSearch);
    searchFor("бор");
    QTRY_COMPARE(_service->requestCount(kSearch), 2);
    searchFor("lena");
    QTRY_COMPARE(done.count(), 2);  // the slow one last
    QCOMPARE(resultNames(), QStringList{"Lena Fischer"});

    _service->delayNext(400, kSearch);
    searchFor("бор");
    QTRY_COMPARE(_service->requestCount(kSearch), 4);
    setText("createGroupSearch", "б");  // voids it before the pause has passed
    // The clock has not moved since "б" was set, so the clearing that follows a short text has not
    // run yet. Lena still being shown therefore means that the late reply for "бор" was dropped.
    QTRY_COMPARE(done.count(), 3);
    QCOMPARE(resultNames(), QStringList{"Lena Fischer"});

    _service->failNext(500, {}, kSearch);
    searchFor("вера");
    // A failed search is reported as done too, which makes the end of the failure something to
    // wait for.
    QTRY_COMPARE(done.count(), 4);
    QCOMPARE(resultNames(), QStringList{"Lena Fischer"});
  }

  // Members found by a Latin and a Cyrillic name: chips in picking order, a
  // user found again stays checked and one member; the chip's delete mark
  // and the checkbox take away the same entry. The group opens afterwards.
  void pickAndCreate() {
    open("CreateGroupScreen");
    QTRY_VERIFY(item("createGroupName")->hasActiveFocus());
    QVERIFY(!item("createGroupChips")->isVisible());
    searchFor("lena");
    QTRY_COMPARE(resultNames(), QStringList{"Lena Fischer"});
    click("createGroupResult0");
    QVERIFY(checked(0));
    searchFor("вера");
    QTRY_COMPARE(resultNames(), QStringList{"Вера Кузнецова"});
    // Row 0 was ticked a moment ago for Lena. It now shows Вера and must be unticked, because the
    // tick belongs to the user and not to the row.
    QVERIFY(!checked(0));
    click("createGroupResult0");
    searchFor("ера");  // finds Вера again
    QTRY_VERIFY(resultNames().contains("Вера Кузнецова"));
    // "ера" may match other names as well, so the row is looked up and not taken to be 0.
    const int vera = int(resultNames().indexOf("Вера Кузнецова"));
    QTRY_VERIFY(checked(vera));
    // Picks an already picked user once more, straight through the state object. The chip list
    // must not gain a second Вера.
    group()->setPicked(search()->model(), vera, true);
    QCOMPARE(chipLabels(), (QStringList{"Lena", "Вера"}));
    QVERIFY(item("createGroupChips")->isVisible());
    // Chips are numbered in picking order, so 1 is Вера, whatever row she has in the results.
    click("createGroupChipRemove1");
    QCOMPARE(chipLabels(), QStringList{"Lena"});
    QTRY_VERIFY(!checked(vera));
    click(QByteArray("createGroupResult" + QByteArray::number(vera)).constData());
    QCOMPARE(chipLabels(), (QStringList{"Lena", "Вера"}));
    save("create-group-wide-light");

    setText("createGroupName", "  Пробежка  ");
    const int before = listReloads();
    click("createGroupSubmit");
    click("createGroupSubmit");  // a second press while the first runs
    QTRY_VERIFY(opener()->property("createdId").toDouble() > 0);
    QCOMPARE(_service->requestCount(kCreateGroup), 1);
    // The ids follow the chips and are not sorted: Lena is 10 and Вера is 3. The spaces typed
    // around the name are gone.
    QCOMPARE(lastBody(kCreateGroup), QJsonDocument::fromJson(R"({"name":"Пробежка","member_ids":[10,3]})").object());
    // The opener writes closedFirst before createdId, so it is settled once createdId has turned
    // positive.
    QVERIFY(opener()->property("closedFirst").toBool());
    QTRY_VERIFY(listReloads() > before);
    QCOMPARE(snack(), QString());
  }

  // Quick ticks hit their rows: the first tick brings the chip row in, and
  // unticking the last takes it away, without moving the results under the
  // pointer.
  void quickTicksHitTheirRows() {
    open("CreateGroupScreen");
    searchFor("ов");
    // Rows 1 and 2 are clicked below, so at least three results are needed.
    QTRY_VERIFY(search()->model()->rowCount() >= 3);
    QTest::qWait(350);  // the card's opening
    auto rowAt = [&](int i) { return item(QByteArray("createGroupResult" + QByteArray::number(i)).constData()); };
    QVERIFY(rowAt(1) && rowAt(2));
    // Both points are measured once and reused for the four clicks. Measuring again, as click()
    // does, would follow a row that had moved and hide the very shift this test looks for.
    const QPoint second = rowAt(1)->mapToScene(QPointF(rowAt(1)->width() / 2, rowAt(1)->height() / 2)).toPoint();
    const QPoint third = rowAt(2)->mapToScene(QPointF(rowAt(2)->width() / 2, rowAt(2)->height() / 2)).toPoint();
    const qreal searchTop = item("createGroupSearch")->mapToScene(QPointF(0, 0)).y();
    // Three ticks where the rows were when the pointer came.
    QTest::mouseClick(&_window->window, Qt::LeftButton, {}, third);
    // The click before this one brought in the first chip. Had the results moved down to make
    // room, this point would lie over a different row.
    QTest::mouseClick(&_window->window, Qt::LeftButton, {}, second);
    QVERIFY(checked(1));
    QVERIFY(checked(2));
    QTRY_VERIFY(item("createGroupChips")->isVisible());
    QCOMPARE(item("createGroupSearch")->mapToScene(QPointF(0, 0)).y(), searchTop);
    // And back: the last untick leaves everything in place too.
    QTest::mouseClick(&_window->window, Qt::LeftButton, {}, second);
    QTest::mouseClick(&_window->window, Qt::LeftButton, {}, third);
    QVERIFY(!checked(1));
    QVERIFY(!checked(2));
    QCOMPARE(group()->picked()->rowCount(), 0);
    QCOMPARE(rowAt(1)->mapToScene(QPointF(rowAt(1)->width() / 2, rowAt(1)->height() / 2)).toPoint(), second);
  }

  // A blank name sends nothing; failures keep the page as it was and say so.
  void groupRefusals_data() {
    // The two rows differ in where the text comes from: a refusal shows the service's own message,
    // an unreadable reply shows the page's fixed one.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("shown");
    QTest::newRow("service message") << "500" << "Сервер занят";
    QTest::newRow("malformed") << "malformed" << "Не удалось создать группу";
  }
  void groupRefusals() {
    QFETCH(QString, fault);
    QFETCH(QString, shown);
    open("CreateGroupScreen");
    setText("createGroupName", "   ");
    click("createGroupSubmit");
    // Gives a wrongly sent request time to reach the service before the count is taken.
    QTest::qWait(50);
    QCOMPARE(_service->requestCount(kCreateGroup), 0);
    QCOMPARE(snack(), QString());

    searchFor("lena");
    QTRY_COMPARE(resultNames().size(), 1);
    click("createGroupResult0");
    setText("createGroupName", "Бег");
    if (fault == "500") _service->failNext(500, {{"message", "Сервер занят"}}, kCreateGroup);
    else _service->malformedNext(kCreateGroup);
    QSignalSpy done(group(), &CreateGroupState::submitDone);
    click("createGroupSubmit");
    QVERIFY(done.wait(test::deadline(5000)));
    QCOMPARE(snack(), shown);
    // The page has to leave its busy state after a failure, with name and chips kept, so that the
    // user can press the button again.
    QVERIFY(!group()->busy());
    QCOMPARE(item("createGroupName")->property("text").toString(), QString("Бег"));
    QCOMPARE(chipLabels(), QStringList{"Lena"});
    QCOMPARE(opener()->property("createdId").toDouble(), 0.0);
  }

  // Closed while the request runs: the group is still made and the list
  // reloaded, but nothing opens and nothing is said.
  void closedMidRequest_data() {
    QTest::addColumn<QString>("screen");
    QTest::newRow("group") << "CreateGroupScreen";
    QTest::newRow("channel") << "CreateChannelScreen";
  }
  void closedMidRequest() {
    QFETCH(QString, screen);
    const bool isGroup = screen == "CreateGroupScreen";
    open(screen.toLatin1().constData());
    setText(isGroup ? "createGroupName" : "createChannelNameInput", "Поздно");
    const char* path = isGroup ? kCreateGroup : kCreateChannel;
    // The delay holds the reply back long enough to close the page while the request is still
    // running.
    _service->delayNext(500, path);
    const int before = listReloads();
    click(isGroup ? "createGroupSubmit" : "createChannelSubmit");
    // The request must have reached the service before the page is closed, or the test would not
    // cover a request under way.
    QTRY_COMPARE(_service->requestCount(path), 1);
    QVERIFY(item(isGroup ? "createGroupSubmitProgress" : "createChannelSubmitProgress")->isVisible());
    Overlays::instance()->dismissAll();
    QTRY_VERIFY(!item(isGroup ? "createGroupScreen" : "createChannelScreen"));
    QTRY_VERIFY(made("Поздно"));
    QTRY_VERIFY(listReloads() > before);
    // Leaves time for a late callback to open the group or show a message before the absence of
    // both is checked.
    QTest::qWait(100);
    QCOMPARE(opener()->property("createdId").toDouble(), 0.0);
    QCOMPARE(snack(), QString());
  }

  // A taken address shows under its field; a free one creates the channel.
  // A refusal without field errors and any other failure go to a snack bar.
  void channelCreation() {
    open("CreateChannelScreen");
    QTRY_VERIFY(item("createChannelNameInput")->hasActiveFocus());
    QCOMPARE(item("createChannelSlugHelp")->isVisible(), true);
    QVERIFY(!channel()->isPublic());
    setText("createChannelNameInput", "Бег и мы");
    setText("createChannelSlugInput", "zelvo_news");
    QSignalSpy done(channel(), &CreateChannelState::submitDone);
    click("createChannelSubmit");
    // Each wait() needs a new signal after the click, so the one spy serves the three failed
    // attempts in turn.
    QVERIFY(done.wait(test::deadline(5000)));
    QCOMPARE(channel()->slugError(), QString("Этот адрес уже занят."));
    QVERIFY(item("createChannelSlugError")->isVisible());
    QVERIFY(!item("createChannelSlugHelp")->isVisible());
    QCOMPARE(snack(), QString());
    save("create-channel-error-wide-light");

    // This refusal names no field, so its message goes to the snack bar, and the address error
    // left by the previous attempt must disappear.
    _service->failNext(403, {{"message", "Каналы создавать нельзя"}}, kCreateChannel);
    click("createChannelSubmit");
    QVERIFY(done.wait(test::deadline(5000)));
    QCOMPARE(snack(), QString("Каналы создавать нельзя"));
    QCOMPARE(channel()->slugError(), QString());
    QVERIFY(!channel()->busy());

    _service->malformedNext(kCreateChannel);
    click("createChannelSubmit");
    QVERIFY(done.wait(test::deadline(5000)));
    QCOMPARE(snack(), QString("Не удалось создать канал"));

    // The spaces around the address are trimmed before sending, and the switch turns is_public
    // from its initial false to true.
    setText("createChannelSlugInput", " running_news ");
    click("createChannelPublic");
    QVERIFY(channel()->isPublic());
    click("createChannelSubmit");
    QTRY_VERIFY(opener()->property("createdId").toDouble() > 0);
    QCOMPARE(lastBody(kCreateChannel),
             QJsonDocument::fromJson(R"({"name":"Бег и мы","slug":"running_news","is_public":true})").object());
    QVERIFY(opener()->property("closedFirst").toBool());
  }

  // Pictures for a look (only when ZELVO_SHOT_DIR names a folder).
  void pictures() {
    if (qEnvironmentVariableIsEmpty("ZELVO_SHOT_DIR")) QSKIP("ZELVO_SHOT_DIR not set");
    for (const char* theme : {"light", "dark"}) {
      // Set before open(), which takes the window's background from the current theme.
      ThemeController::instance()->setMode(themeModeFromName(QString::fromLatin1(theme)), false);
      for (const QSize size : {QSize(1000, 720), QSize(420, 760)}) {
        // 1000 is above 700 and gives "wide-light" or "wide-dark"; 420 gives the "narrow" names,
        // so the four combinations do not overwrite each other.
        const QString suffix = QStringLiteral("%1-%2").arg(size.width() > 700 ? "wide" : "narrow", theme);
        open("CreateGroupScreen", size);
        searchFor("ве");
        QTRY_VERIFY(!resultNames().isEmpty());
        click("createGroupResult0");
        setText("createGroupName", "Пробежка");
        save("create-group-" + suffix);
        Overlays::instance()->dismissAll();
        open("CreateChannelScreen", size);
        setText("createChannelNameInput", "Бег и мы");
        setText("createChannelSlugInput", "zelvo_news");
        // The address is a taken one, so the picture shows the page with its error. The spy is
        // made anew because each opened page has its own state object.
        QSignalSpy done(channel(), &CreateChannelState::submitDone);
        click("createChannelSubmit");
        QVERIFY(done.wait(test::deadline(5000)));
        save("create-channel-" + suffix);
        Overlays::instance()->dismissAll();
      }
    }
    // The controller is shared by the whole run, so the light theme is put back for whatever runs
    // next.
    ThemeController::instance()->setMode(ThemeMode::Light, false);
  }
};

// The pages need a GUI application, which this macro sets up. The .moc file is included below
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(GroupCreationTest)
#include "tst_group_creation.moc"
