/*
 * Drives a conversation's settings page in a real window, with a signed-in client and a local
 * service behind it, and checks the rows shown, the values saved, the photo and the pop-up lists.
 * A test opens the page through a small QML function, finds items by object name, clicks them or
 * sets their text, then waits for a signal of the settings object and compares page, service and
 * client. Service and client are made anew for each test while the window stays, so cleanup() has
 * to empty the overlay layer before it stops them.
 */
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/core/widgets/kit_window.h"
#include "core/providers/platform_providers.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/overlays/overlays.h"
#include "features/conversation/application/conversation_queries.h"
#include "features/conversation/presentation/settings/conversation_settings_state.h"
#include "local_service/local_service.h"
#include "support/await_task.h"
#include "support/fake_file_dialogs.h"
#include "support/popover_checks.h"
#include "support/shots.h"
#include "support/signed_in_test.h"

using namespace zelvo;
using test::KitWindow;

namespace {

// Body of the window's root item; open() below calls this function by name to show the page as a
// modal.
const QByteArray kOpener = R"(
    id: opener
    function open(id) {
        Overlays.showAppModal("ConversationSettingsScreen", { maxWidth: 520, properties: { conversationId: id } })
    }
)";

// Makes a one-colour JPEG in memory. The buffer writes straight into bytes, so these hold the
// whole picture once save() returns.
QByteArray jpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 120, 60));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "jpeg", 90);
  return bytes;
}

}  // namespace

// The service, the client and their start and stop come from SignedInTest; this class adds the
// window, the fake file dialogs and the helpers that act on the page.
class ConversationSettingsTest : public QObject, test::SignedInTest {
  Q_OBJECT

  std::shared_ptr<test::FakeFileDialogs> _dialogs;
  // One window and engine for the whole run: the overlay layer serves one engine.
  static inline std::unique_ptr<KitWindow> _window;
  // Holds the pictures the tests pick; QTemporaryDir deletes the folder with the test object.
  QTemporaryDir _files;

  // Searches the service's own records, so a renamed group is found under its new name. No match
  // gives 0, which open() reports as a failure.
  qint64 byName(const QString& name) {
    auto& store = _service->state().conversations;
    for (qint64 id : store.conversationIds())
      if (store.conversation(id)->name == name) return id;
    return 0;
  }
  // Returns once the page is there and has its values. Set the theme before calling it, as the
  // window's background is taken from the theme here.
  void open(const QString& name, QSize size = QSize(900, 800)) {
    const qint64 id = byName(name);
    QVERIFY(id);
    // The info screen has the record when it opens the page.
    QVERIFY(test::awaitTask(_client->container->read(conversationHeaderProvider, id).get()).ok());
    // The first test to open a page makes the window; later ones get the same window, so its size
    // and the root's are set each time.
    if (!_window) _window = std::make_unique<KitWindow>(size, kOpener);
    _window->window.resize(size);
    _window->root->setSize(size);
    _window->window.setColor(ThemeController::instance()->background());
    // Numbers in QML's JavaScript are doubles, so the id crosses as one.
    QMetaObject::invokeMethod(_window->root.get(), "open", Q_ARG(QVariant, double(id)));
    // The item is tested first because settings() uses it without a null check.
    QTRY_VERIFY(item("conversationSettingsScreen") && settings()->loaded());
  }
  // Waits for the old page to go; otherwise the wait in open() could be met by the page being
  // closed. The window keeps its size.
  void reopen(const QString& name) {
    Overlays::instance()->dismissAll();
    QTRY_VERIFY(!item("conversationSettingsScreen"));
    open(name, _window->window.size());
  }
  QQuickItem* item(const char* name) { return _window->find(name); }
  // Call this only while the page is open: it reads a property of the page item without checking
  // that the item exists.
  ConversationSettingsState* settings() {
    return item("conversationSettingsScreen")->property("settings").value<ConversationSettingsState*>();
  }
  QString text(const char* name) { return item(name) ? item(name)->property("text").toString() : "<none>"; }
  void setText(const char* name, const QString& value) {
    QVERIFY2(item(name), name);
    item(name)->setProperty("text", value);
  }
  // An item counts as shown when it and its whole chain of parents are visible; a missing item
  // does not. Being scrolled out of sight makes no difference here.
  bool shown(const char* name) {
    QQuickItem* found = item(name);
    for (QQuickItem* p = found; p; p = p->parentItem())
      if (!p->isVisible()) return false;
    return found != nullptr;
  }
  // Presses at the item's centre in window coordinates. The point must lie inside the window,
  // which shown() does not check, so a row further down has to be scrolled into view first.
  void click(const char* name) {
    QTRY_VERIFY2(shown(name), name);
    QQuickItem* target = item(name);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(&_window->window, Qt::LeftButton, {}, centre.toPoint());
  }
  // The spy is set up before the click, so a saveDone sent during the click is not missed. The
  // signal also ends a refused save, so callers check the outcome themselves.
  void saveAndWait() {
    QSignalSpy done(settings(), &ConversationSettingsState::saveDone);
    click("settingsSave");
    QVERIFY(done.wait(test::deadline(5000)));
  }
  QString snack() { return Overlays::instance() ? Overlays::instance()->snackText() : QString(); }
  // The name and the contents need not agree: the photo test stores JPEG data, and even plain
  // text, under names ending in .png.
  QString pickedFile(const QString& name, const QByteArray& bytes) {
    const QString path = _files.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
  }
  void shot(const QString& name) { QVERIFY(test::look(_window->window, name, 400)); }

 private slots:
  void initTestCase() { AppFonts::install(); }
  // The window is static and would otherwise outlive the application object, so it is released
  // while that still exists.
  void cleanupTestCase() { _window.reset(); }
  void init() {
    QVERIFY(startService());
    _dialogs = std::make_shared<test::FakeFileDialogs>();
    // Puts the fake dialogs into the client's container, so a click on the camera button takes
    // nextPath instead of opening a system dialog.
    QVERIFY(signIn(1, [this](ProviderContainer& c) {
      c.overrideValue<platform::FileDialogs>(fileDialogsProvider, _dialogs);
    }));
    QTest::qWait(20);
    // The overlay layer outlives a test, and so would its last message; checks for an empty snack
    // bar need it cleared.
    if (Overlays::instance()) Overlays::instance()->showSnackBar({});
  }
  void cleanup() {
    if (Overlays::instance()) {
      Overlays::instance()->dismissAll();
      Overlays::instance()->showSnackBar({});
    }
    if (_window) QTRY_COMPARE(Overlays::instance()->count(), 0);
    // Deferred deletions wait for the event loop. Running them by hand destroys the closed page
    // before stopAll() ends the service and client it worked with.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    stopAll();
  }

  // What the page shows for each kind of conversation.
  void layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("publicRow");
    QTest::addColumn<bool>("forumRow");
    QTest::newRow("group") << "Клуб бегунов" << "Настройки группы" << true << true;
    QTest::newRow("channel") << "Блог Анны" << "Настройки канала" << false << false;
  }
  void layout() {
    QFETCH(QString, name);
    QFETCH(QString, title);
    QFETCH(bool, publicRow);
    QFETCH(bool, forumRow);
    open(name);
    QCOMPARE(settings()->title(), title);
    QCOMPARE(shown("settingsPublic"), publicRow);
    QCOMPARE(shown("settingsForum"), forumRow);
    QVERIFY(shown("settingsSlug"));
    // Neither conversation has a photo at the start, so there is nothing to remove.
    QVERIFY(!shown("settingsRemovePhoto"));
  }

  // The page opens with the held values; a slow mode outside the choices
  // shows as off and goes back unchanged. A save keeps the page open; the
  // record the screens hold follows, so a reopened page shows what was saved.
  void saveAndReopen() {
    open("Клуб бегунов");
    QCOMPARE(text("settingsNameInput"), QString("Клуб бегунов"));
    QCOMPARE(text("settingsDescriptionArea"), QString("Пробежки по субботам в парке, 8:00"));
    QCOMPARE(text("settingsSlugInput"), QString("runners_club"));
    QVERIFY(shown("settingsSlugPrefix"));
    QCOMPARE(text("settingsSlowModeValue"), QString("Выключен"));
    // 120 seconds is not among the choices: the label reads off while the state still holds 120.
    // The save below must send back 120, not 0.
    QCOMPARE(settings()->slowMode(), 120);
    QCOMPARE(text("settingsAutoDeleteValue"), QString("Выключено"));
    shot("settings-group-wide-light");

    setText("settingsNameInput", "Клуб бегунов СПб");
    setText("settingsSlugInput", "spb_runners");
    settings()->setForum(true);
    saveAndWait();
    QCOMPARE(snack(), QString("Настройки сохранены"));
    QVERIFY(item("conversationSettingsScreen"));
    // The record is looked up by its new name, which already proves the rename. The second save is
    // read through the same pointer, so the test relies on the service changing the record in
    // place.
    const auto* held = _service->state().conversations.conversation(byName("Клуб бегунов СПб"));
    QVERIFY(held);
    QCOMPARE(held->slowModeSeconds, 120);
    QVERIFY(held->isForum);
    QCOMPARE(held->slug, QString("spb_runners"));

    // The argument is a place in the list of choices, not a time: 4 stands for "5 минут", saved as
    // 300 seconds.
    settings()->chooseSlowMode(4);
    QCOMPARE(text("settingsSlowModeValue"), QString("5 минут"));
    // An emptied description must be saved as empty, not left out as unchanged.
    setText("settingsDescriptionArea", "");
    saveAndWait();
    QCOMPARE(held->slowModeSeconds, 300);
    QCOMPARE(held->description, QString());

    reopen("Клуб бегунов СПб");
    QCOMPARE(text("settingsDescriptionArea"), QString());
    QCOMPARE(text("settingsSlugInput"), QString("spb_runners"));
    QCOMPARE(text("settingsSlowModeValue"), QString("5 минут"));
    QVERIFY(settings()->isForum());
  }

  // Field errors stand under their fields until the next save; a refusal
  // with none of them, and any other failure, go to a snack bar.
  void saveRefusals() {
    open("Клуб бегунов");
    // Two blanks count as no name, and "x" is refused as a slug; one save must report both.
    setText("settingsNameInput", "  ");
    setText("settingsSlugInput", "x");
    saveAndWait();
    QCOMPARE(settings()->nameError(), QString("Укажите название."));
    QVERIFY(!settings()->slugError().isEmpty());
    QVERIFY(shown("settingsNameError") && shown("settingsSlugError"));
    // Errors shown under their fields are not repeated in the snack bar.
    QCOMPARE(snack(), QString());
    QVERIFY(!settings()->busy());
    shot("settings-errors-wide-light");

    setText("settingsNameInput", "Клуб");
    // Both values are acceptable now, so what stops this save is the forced 403. It names no
    // field, so its message goes to the snack bar, the old field errors clear and the typed name
    // stays.
    setText("settingsSlugInput", "runners_club");
    _service->failNext(403, {{"message", "Только владелец и администраторы"}}, "/api/v1/conversations/");
    saveAndWait();
    QCOMPARE(snack(), QString("Только владелец и администраторы"));
    QCOMPARE(settings()->nameError(), QString());
    QCOMPARE(text("settingsNameInput"), QString("Клуб"));

    // An unreadable reply has no message to show, so the page uses its own general text.
    _service->malformedNext("/api/v1/conversations/");
    saveAndWait();
    QCOMPARE(snack(), QString("Не удалось сохранить"));
  }

  // The photo changes at once: the new one shows with "Убрать фото", and
  // removing it needs no confirmation. Each failure leaves the photo as it
  // was and says so.
  void photo() {
    open("Клуб бегунов");
    const QString avatarPath = QStringLiteral("/api/v1/conversations/%1/avatar").arg(byName("Клуб бегунов"));
    // JPEG data under a .png name, 3000 px wide: the upload must be named camera.jpg and be 1024
    // px wide.
    _dialogs->nextPath = pickedFile("camera.png", jpeg(3000, 2000));
    // One spy counts through the whole test. Each action below adds one avatarDone, failed and
    // cancelled ones too, so the expected count climbs from 1 to 6.
    QSignalSpy done(settings(), &ConversationSettingsState::avatarDone);
    click("settingsCamera");
    QTRY_COMPARE(done.count(), 1);
    QVERIFY(done.last().at(0).toBool());
    QVERIFY(!settings()->avatarUrl().isEmpty());
    QVERIFY(shown("settingsRemovePhoto"));
    const auto part = _service->lastRequest(avatarPath)->multipart();
    QCOMPARE(part.value(0).fileName, QString("camera.jpg"));
    QCOMPARE(QImage::fromData(part.value(0).data).width(), 1024);
    // The shared header that other screens read must carry the new photo's address as well.
    const auto header = _client->container->readShared(conversationHeaderProvider, byName("Клуб бегунов"));
    QCOMPARE(header->value()->avatarUrl.value_or(QString()), settings()->avatarUrl());
    shot("settings-photo-wide-light");

    const QString shownUrl = settings()->avatarUrl();
    // Text bytes cannot be decoded as a picture, so the attempt fails and the earlier photo stays.
    _dialogs->nextPath = pickedFile("notes.png", "not a picture");
    click("settingsCamera");
    QTRY_COMPARE(done.count(), 2);
    QCOMPARE(snack(), QString("Не удалось загрузить"));
    QCOMPARE(settings()->avatarUrl(), shownUrl);

    _service->failNext(403, {{"message", "Только владелец и администраторы"}}, avatarPath);
    _dialogs->nextPath = pickedFile("small.jpg", jpeg(300, 200));
    click("settingsCamera");
    QTRY_COMPARE(done.count(), 3);
    QVERIFY(!done.last().at(0).toBool());
    QCOMPARE(snack(), QString("Только владелец и администраторы"));
    QCOMPARE(settings()->avatarUrl(), shownUrl);

    // Unlike the 403 above, whose message is shown as it came, a 500 is answered with the page's
    // general text.
    _service->failNext(500, {{"message", "Сервер занят"}}, avatarPath);
    click("settingsRemovePhoto");
    QTRY_COMPARE(done.count(), 4);
    QCOMPARE(snack(), QString("Не удалось удалить"));
    QVERIFY(shown("settingsRemovePhoto"));
    // The forced failure was spent on one request, so the same click now goes through.
    click("settingsRemovePhoto");
    QTRY_COMPARE(done.count(), 5);
    QVERIFY(settings()->avatarUrl().isEmpty());
    QVERIFY(!shown("settingsRemovePhoto"));

    // Cancelling the dialog still ends in avatarDone but must send nothing, so the request count
    // is taken beforehand.
    const int uploads = _service->requestCount(avatarPath);
    _dialogs->nextPath.reset();  // cancelled
    click("settingsCamera");
    QTRY_COMPARE(done.count(), 6);
    QCOMPARE(_service->requestCount(avatarPath), uploads);
  }

  // The slow-mode and auto-delete lists open at their drop-downs (under
  // them, right edges lined up), 8 px inside the window, wide and narrow,
  // also when the drop-down sits low in a short window.
  void dropDownsOpenAtTheirControls_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QByteArray>("control");
    QTest::newRow("slow mode, wide") << QSize(900, 800) << QByteArray("settingsSlowModeDropDown");
    QTest::newRow("auto-delete, wide") << QSize(900, 800) << QByteArray("settingsAutoDeleteDropDown");
    QTest::newRow("slow mode, narrow") << QSize(420, 800) << QByteArray("settingsSlowModeDropDown");
    QTest::newRow("auto-delete, short window") << QSize(900, 560) << QByteArray("settingsAutoDeleteDropDown");
  }
  void dropDownsOpenAtTheirControls() {
    QFETCH(QSize, size);
    QFETCH(QByteArray, control);
    open("Клуб бегунов", size);
    QTest::qWait(300);  // the card's opening
    QQuickItem* dropDown = item(control.constData());
    QVERIFY(dropDown);
    // Scrolled to the bottom, where the rows are.
    for (QQuickItem* p = dropDown->parentItem(); p; p = p->parentItem()) {
      // The nearest parent having both properties is taken for the scrolling view.
      if (p->property("contentHeight").isValid() && p->property("interactive").isValid()) {
        // The furthest scroll is the content height less the view height, and not below 0: 1000 in
        // a view of 600 gives 400, 500 gives 0.
        p->setProperty("contentY", qMax<qreal>(0, p->property("contentHeight").toReal() - p->height()));
        break;
      }
    }
    // click() works out the position once, so the scroll must have settled.
    QTest::qWait(50);
    click(control.constData());
    QTRY_VERIFY(item("popoverCard"));
    QTest::qWait(250);  // the card's growth
    test::checkPopoverAt(_window->window, dropDown, test::PopoverEdge::End);
    // A failed check inside the helper does not end this function, so the failure is asked for
    // here and a picture taken.
    if (QTest::currentTestFailed()) shot("settings-dropdown-misplaced");
  }

  // The slow-mode and auto-delete rows show their titles and subtitles whole, and the
  // labels of their lists start on one line, the chosen one marked: both
  // themes, 1600, 700 and 380 wide.
  void choiceRowsAndListsLineUp_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QByteArray>("control");
    // Two themes, three widths and two controls make twelve rows, each with its own name in the
    // test output.
    for (const char* theme : {"light", "dark"}) {
      for (const int width : {1600, 700, 380}) {
        QTest::addRow("slow mode, %s, %d", theme, width)
            << QString(theme) << QSize(width, 820) << QByteArray("settingsSlowMode");
        QTest::addRow("auto-delete, %s, %d", theme, width)
            << QString(theme) << QSize(width, 820) << QByteArray("settingsAutoDelete");
      }
    }
  }
  void choiceRowsAndListsLineUp() {
    QFETCH(QString, theme);
    QFETCH(QSize, size);
    QFETCH(QByteArray, control);
    ThemeController::instance()->setMode(themeModeFromName(theme), false);
    open("Клуб бегунов", size);
    QTest::qWait(300);  // the card's opening
    // Both rows are checked whichever list this run opens; the variable holds titles as well as
    // subtitles.
    for (const char* row : {"settingsSlowModeTitle", "settingsSlowModeSubtitle", "settingsAutoDeleteTitle",
                            "settingsAutoDeleteSubtitle"}) {
      QQuickItem* subtitle = item(row);
      QVERIFY2(subtitle, row);
      QVERIFY2(!subtitle->property("truncated").toBool(), row);
    }
    // "settingsSlowMode" becomes "settingsSlowModeDropDown", while the shorter form goes into the
    // picture's name.
    const QByteArray dropDownName = control + "DropDown";
    QQuickItem* dropDown = item(dropDownName.constData());
    QVERIFY(dropDown);
    for (QQuickItem* p = dropDown->parentItem(); p; p = p->parentItem()) {
      if (p->property("contentHeight").isValid() && p->property("interactive").isValid()) {
        p->setProperty("contentY", qMax<qreal>(0, p->property("contentHeight").toReal() - p->height()));
        break;
      }
    }
    QTest::qWait(50);
    click(dropDownName.constData());
    QTRY_VERIFY(item("popoverCard"));
    QTest::qWait(250);  // the card's growth
    QList<QQuickItem*> rows;
    // A std::function, because the lambda has to call itself. It walks the whole window, wherever
    // the overlay layer has put the card.
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* i) {
      if (i->objectName() == QLatin1String("popoverRow") && i->isVisible()) rows << i;
      for (QQuickItem* c : i->childItems()) collect(c);
    };
    collect(_window->window.contentItem());
    QVERIFY(rows.size() > 2);
    int marked = 0;
    std::optional<qreal> start;
    for (QQuickItem* r : rows) {
      QQuickItem* label = nullptr;
      // Finds the item whose text equals the row's label and which has an elide property, as QML
      // Text items do; another item that merely carries the same text is passed over. The first
      // match wins.
      std::function<void(QQuickItem*)> findLabel = [&](QQuickItem* i) {
        if (!label && i->property("text").toString() == r->property("row").toMap().value("label").toString() &&
            i->metaObject()->indexOfProperty("elide") >= 0)
          label = i;
        for (QQuickItem* c : i->childItems()) findLabel(c);
      };
      findLabel(r);
      QVERIFY(label);
      const qreal x = label->mapToScene(QPointF(0, 0)).x();
      // The first label sets the left edge that the others must meet. QCOMPARE on qreal is fuzzy,
      // so a rounding difference from mapToScene does not fail it.
      if (!start) start = x;
      QCOMPARE(x, *start);
      QVERIFY(!label->property("truncated").toBool());
      if (r->property("row").toMap().value("hasIcon").toBool()) ++marked;
    }
    // The chosen entry is the one with an icon: none would mean the choice is not marked, two that
    // the mark is ambiguous.
    QCOMPARE(marked, 1);
    shot(QStringLiteral("settings-%1-list-%2-%3").arg(QString::fromLatin1(control)).arg(size.width()).arg(theme));
    Overlays::instance()->dismissAll();
    // The theme controller is shared by the whole run, so light is put back for the tests that
    // follow.
    ThemeController::instance()->setMode(ThemeMode::Light, false);
  }

  // The settings of a group and of a channel draw in both themes, wide and
  // narrow (pictures of them when ZELVO_SHOT_DIR names a folder).
  void pictures() {
    for (const char* theme : {"light", "dark"}) {
      ThemeController::instance()->setMode(themeModeFromName(QString::fromLatin1(theme)), false);
      for (const QSize size : {QSize(1000, 820), QSize(420, 820)}) {
        // The suffix keeps the pictures apart: 1000 px in light gives "wide-light", 420 px in dark
        // "narrow-dark".
        const QString suffix = QStringLiteral("%1-%2").arg(size.width() > 700 ? "wide" : "narrow", theme);
        open("Клуб бегунов", size);
        shot("settings-group-" + suffix);
        reopen("Блог Анны");
        shot("settings-channel-" + suffix);
        Overlays::instance()->dismissAll();
      }
    }
    ThemeController::instance()->setMode(ThemeMode::Light, false);
  }
};

// This needs the full QTEST_MAIN, as the page is drawn in a window and takes mouse clicks.
QTEST_MAIN(ConversationSettingsTest)
#include "tst_conversation_settings.moc"
