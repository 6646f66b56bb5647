// The story viewer and editor screens, headless, opened as the sidebar opens
// them, against the local service: every way of closing the viewer, the
// pager, the page's input, the chrome of own and others' stories; the
// editor's fields, poll rows, colour sheets and drags; closing mid-way.
// ZELVO_SHOT_DIR=<folder> keeps the looks as PNG files.
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include "core/network/image_network_factory.h"
#include "core/storage/token_storage.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/overlays/overlays.h"
#include "features/stories/application/story_editor_state.h"
#include "features/stories/application/story_viewer_state.h"
#include "features/stories/data/stories_feed.h"
#include "features/stories/data/stories_repository.h"
#include "local_service/state/stories_store.h"
#include "story_test_clock.h"
#include "support/await_task.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_video_player.h"
#include "support/quick_find.h"
#include "support/shots.h"
#include "support/signed_in_test.h"

using namespace zelvo;
using namespace std::chrono_literals;
using local_service::StoriesStore;

namespace {

// Both functions are called from C++ by name through invokeMethod, and their untyped parameters
// arrive as QVariant, so renaming one breaks the tests at run time and not at build time. The host
// has to stay in the tree, since every modal opens inside it.
const QByteArray kHost = R"(
import QtQuick
import Zelvo
Item {
    anchors.fill: parent
    function openViewer(groups, index) {
        Overlays.showPortraitModal("StoryViewerScreen", { properties: { groups: groups, initialIndex: index } })
    }
    function openEditor() { Overlays.showPortraitModal("CreateStoryScreen") }
    OverlayHost { objectName: "host"; anchors.fill: parent; z: 900 }
}
)";

}  // namespace

// Drives the screens through a real window, in a fixed order: init() starts the service, signs in
// and takes the loaded feed, the test calls open() for a window of its size, and cleanup() takes
// both down. Items are found by object name under _root, state objects are read from the screens'
// properties, and what the service received is read from its request log. Story time moves only
// when a test advances _clock, while transitions, long presses and network answers run in real
// time and are waited for.
class StoryScreensTest : public QObject, test::SignedInTest {
  Q_OBJECT

  std::shared_ptr<test::ManualStoryClock> _clock;
  std::shared_ptr<test::FakeFileDialogs> _dialogs;
  std::shared_ptr<test::FakeVideoPlayer> _player;
  QTemporaryDir _cache;
  // Members are destroyed in reverse order, so the item goes first, then the window, the engine
  // and last this factory. The engine does not own the factory and must not outlive it.
  std::unique_ptr<ImageNetworkFactory> _factory;
  std::unique_ptr<QQmlEngine> _engine;
  std::unique_ptr<QQuickWindow> _window;
  std::unique_ptr<QQuickItem> _root;
  // The same groups twice: this list for lookups in C++, _feedValues for handing to QML. Both are
  // taken at one moment in init(), so an index found in one is valid in the other.
  QList<StoryGroup> _feed;
  QVariantList _feedValues;

  void open(QSize size) {
    // Taken down in the order of use, as in cleanup(): items before the window and engine they
    // live in, the engine before its factory.
    _root.reset();
    _window.reset();
    _engine.reset();
    _factory.reset();
    _engine = std::make_unique<QQmlEngine>();
    _engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    _factory = std::make_unique<ImageNetworkFactory>(_client->container->read(tokenStorageProvider).cache(),
                                                     QUrl(_service->baseUrl()), _cache.path());
    // Set before anything is loaded, so that the network managers the engine makes come from this
    // factory.
    _engine->setNetworkAccessManagerFactory(_factory.get());
    _window = std::make_unique<QQuickWindow>();
    _window->resize(size);
    QQmlComponent component(_engine.get());
    component.setData(kHost, QUrl(QStringLiteral("qrc:/story_screens.qml")));
    // create() gives null when the QML does not load; the check below then prints the component's
    // errors. The item belongs to _root, because setParentItem() sets only the visual parent.
    _root.reset(qobject_cast<QQuickItem*>(component.create()));
    QVERIFY2(_root, qPrintable(component.errorString()));
    _root->setParentItem(_window->contentItem());
    _root->setSize(_window->size());
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get(), test::deadline(5000)));
  }
  QQuickItem* item(const QString& name) const { return test::findItem(_root.get(), name); }
  QQuickItem* shown(const QString& name) {
    QQuickItem* found = nullptr;
    // qWaitFor runs the event loop between tries, which lets QML create the item or finish a
    // transition. The lookup is repeated each time, as the item may not exist yet or may be
    // replaced.
    const bool ok = QTest::qWaitFor([&] {
      found = item(name);
      return found && found->isVisible();
    }, test::deadline(3000));
    Q_UNUSED(ok);
    if (!found) qWarning("not shown: %s", qPrintable(name));
    return found;
  }
  QPoint centreOf(QQuickItem* target) const {
    // Mapping the middle point to the scene takes the item's position, scale and rotation into
    // account. A plain item of 100 by 40 at (10, 20) gives (60, 40).
    return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
  }
  void click(const QString& name) {
    // Positioners lay out before the next frame: aim at what is drawn.
    QTest::qWait(50);
    QQuickItem* target = shown(name);
    QVERIFY2(target, qPrintable(name));
    QTest::mouseClick(_window.get(), Qt::LeftButton, {}, centreOf(target));
  }
  // Key presses carrying each character, as a keyboard would type them.
  void typeText(const QString& text) {
    // The window passes keys to the item with active focus, so the field must be focused first.
    // One press goes out for each QChar: "Ура" is three, but a character outside the basic plane,
    // such as an emoji, would arrive as two halves.
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(_window.get(), &press);
      QCoreApplication::sendEvent(_window.get(), &release);
    }
  }
  void clickAt(QQuickItem* target, QPointF local) {
    // Unlike click() this neither waits nor looks anything up, so the target must already be laid
    // out.
    QTest::mouseClick(_window.get(), Qt::LeftButton, {}, target->mapToScene(local).toPoint());
  }

  int indexOfAuthor(qint64 id) const {
    // The result is also the index to open the viewer at; -1 means that the author has no group in
    // the feed.
    for (int i = 0; i < _feed.size(); ++i)
      if (_feed[i].user.id == id) return i;
    return -1;
  }
  int lastWithStories() const {
    // Searched from the end, so that no group with stories follows the one found. Finishing it
    // therefore has to close the viewer and cannot turn to another page.
    for (int i = int(_feed.size()) - 1; i >= 0; --i)
      if (!_feed[i].stories.isEmpty()) return i;
    return -1;
  }
  QQuickItem* openViewerAt(int index) {
    QMetaObject::invokeMethod(_root.get(), "openViewer", Q_ARG(QVariant, _feedValues), Q_ARG(QVariant, index));
    return shown("StoryViewerScreen");
  }
  // The page on screen and its player.
  QQuickItem* page() const {
    QQuickItem* viewer = item("StoryViewerScreen");
    auto* state = viewer ? viewer->property("viewerState").value<StoryViewerState*>() : nullptr;
    if (!state) return nullptr;
    // The page items carry their number in the object name, and the first number that has an item
    // is returned. Call this again after a page turn, because an earlier result belongs to the
    // page that was left.
    for (int i = 0; i < state->pages().size(); ++i)
      if (QQuickItem* p = item("storyGroupPage_" + QString::number(i))) return p;
    return nullptr;
  }
  StoryGroupPlayer* player() const {
    QQuickItem* p = page();
    return p ? p->property("player").value<StoryGroupPlayer*>() : nullptr;
  }
  StoryEditorState* editor() {
    QQuickItem* screen = shown("CreateStoryScreen");
    // The card's opening transition moves what the pointer aims at.
    QTest::qWait(400);
    return screen ? screen->property("editor").value<StoryEditorState*>() : nullptr;
  }
  // Takes the requests for single stories and the publications away from the count for the stories
  // path, which leaves the fetches of the feed. If the service counts three, one of them a
  // publication and one under a story's own path, the result is 3 - 2 = 1.
  int feedRequests() const { return _service->requestCount("/api/v1/stories") - mediaAndStoryRequests(); }
  int mediaAndStoryRequests() const {
    int n = 0;
    for (const auto& r : _service->requests())
      if (r.path.startsWith("/api/v1/stories/") || (r.method == "POST" && r.path == "/api/v1/stories")) ++n;
    return n;
  }
  void keep(const QString& name) { QVERIFY(test::keepShot(*_window, name, 300)); }

 private slots:
  void initTestCase() {
    AppFonts::install();
    // The style has to be chosen before any QML that uses Qt Quick Controls is loaded, so it is
    // set once here and not in open().
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QVERIFY(_cache.isValid());
  }
  void init() {
    QVERIFY(startService());
    _clock = std::make_shared<test::ManualStoryClock>();
    _dialogs = std::make_shared<test::FakeFileDialogs>();
    _player = std::make_shared<test::FakeVideoPlayer>();
    // User 1 is signed in, which is why the tests treat author 1 as "own". The fakes are made anew
    // for each test, so no time or dialog answers carry over from the one before.
    QVERIFY(signIn(1, [this](ProviderContainer& c) {
      c.overrideValue<StoryClock>(storyClockProvider, _clock);
      c.overrideValue<platform::FileDialogs>(fileDialogsProvider, _dialogs);
      c.overrideValue<platform::VideoPlayer>(videoPlayerProvider, _player);
    }));
    StoriesFeed& feed = _client->container->read(storiesProvider);
    // The groups are copied only after loading has ended; before that the lists could be empty and
    // the author lookups would give -1.
    QTRY_VERIFY(!feed.loading());
    _feed = feed.groups();
    _feedValues = feed.groupsValue();
    // Drops the requests of signing in and of this first load, so that feedRequests() counts only
    // what the test itself causes.
    _service->clearLog();
  }
  void cleanup() {
    // Overlays is one instance for the whole process. Its modals are closed while their window and
    // engine still exist, and the count must reach 0 so that the next test starts with none open.
    Overlays::instance()->dismissAll();
    QTRY_COMPARE(Overlays::instance()->count(), 0);
    _root.reset();
    _window.reset();
    _engine.reset();
    _factory.reset();
    stopAll();
    // The theme is also shared by the whole process, and looks() may have left it dark.
    ThemeController::instance()->setMode(ThemeMode::Light, false);
  }

  // However the viewer closes, the feed is fetched once more.
  void viewerCloses_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("x") << "x";
    QTest::newRow("the end of the last group") << "end";
    QTest::newRow("a deletion") << "delete";
    QTest::newRow("a failed deletion") << "delete-failed";
    QTest::newRow("from outside") << "outside";
  }
  void viewerCloses() {
    QFETCH(QString, how);
    open(QSize(1000, 800));
    // Covers both deletion rows, since only the user's own stories have the trash button. The
    // other rows use the last group, whose end closes the viewer.
    const bool own = how.startsWith("delete");
    openViewerAt(own ? indexOfAuthor(1) : lastWithStories());
    QVERIFY(player());
    if (how == "x") click("storyViewerClose");
    if (how == "outside") Overlays::instance()->dismissAll();
    if (how == "end") {
      // One step for each story, as 6 seconds outlast a story. A group of three needs three steps,
      // and the third one closes the viewer.
      for (int i = 0; i < _feed[lastWithStories()].stories.size(); ++i) _clock->advance(6s);
    }
    if (own) {
      // The first story reports its view by itself. Once that report is logged, the failure armed
      // below cannot be spent on it and is left for the deletion.
      QTRY_VERIFY(std::any_of(_service->requests().cbegin(), _service->requests().cend(),
                              [](const auto& r) { return r.path.endsWith("/view"); }));
      const QString path = QStringLiteral("/api/v1/stories/%1").arg(_feed[indexOfAuthor(1)].stories[0].id);
      if (how == "delete-failed") _service->failNext(500, {}, path);
      click("storyDelete");
      QVERIFY(shown("storyDeleteDialog"));
      // The open dialog holds the timer, so the story cannot run out while the user decides.
      QVERIFY(!player()->running());
      click("storyDeleteConfirm");
    }
    // This holds for the failed deletion too: the viewer closes and the feed is fetched again,
    // although the service refused.
    QTRY_VERIFY(!item("StoryViewerScreen"));
    QTRY_COMPARE(feedRequests(), 1);
    // The comparison above passes as soon as the count is 1. Waiting a little and comparing again
    // catches a second fetch that comes late.
    QTest::qWait(100);
    QCOMPARE(feedRequests(), 1);
  }

  // The end of an earlier group turns the page; the next one starts at its first story.
  void doneTurnsThePage() {
    open(QSize(1000, 800));
    const int start = indexOfAuthor(2);
    openViewerAt(start);
    StoryGroupPlayer* first = player();
    QVERIFY(first);
    QCOMPARE(first->user().id, qint64(2));
    auto* state = item("StoryViewerScreen")->property("viewerState").value<StoryViewerState*>();
    // Read from the viewer's own pages and not from _feed, because startPage() counts in those
    // pages. The start page must not be the last one.
    const qint64 nextAuthor = state->pages()[state->startPage() + 1].user.id;
    for (int i = 0; i < 3; ++i) _clock->advance(6s);
    // player() is looked up anew on every try, as the page item changes with the turn; "first"
    // must not be used from here on.
    QTRY_VERIFY(player() && player()->user().id == nextAuthor);
    QCOMPARE(player()->index(), 0);
    QVERIFY(item("StoryViewerScreen"));
    // Only the page on screen plays: one page's views reported, then the next one's.
    auto views = [this] {
      int n = 0;
      for (const auto& r : _service->requests())
        if (r.path.endsWith("/view")) ++n;
      return n;
    };
    // Three views for the stories of author 2 and one for the first story of the next page, 3 + 1
    // = 4.
    QTRY_COMPARE(views(), 4);
  }

  // Own story: eye and trash, no reply row; another author's: the reverse.
  void chrome_data() {
    QTest::addColumn<qint64>("author");
    QTest::addColumn<QSize>("size");
    QTest::newRow("own, wide") << qint64(1) << QSize(1000, 800);
    QTest::newRow("another's, narrow") << qint64(3) << QSize(460, 800);
  }
  void chrome() {
    QFETCH(qint64, author);
    QFETCH(QSize, size);
    open(size);
    openViewerAt(indexOfAuthor(author));
    const bool own = author == 1;
    QVERIFY(shown("storyViewerAuthor"));
    // isVisible() is true only when all parents are visible as well. The parts for the other kind
    // of author exist too and are merely hidden, so these lookups find an item in both rows.
    QCOMPARE(item("storyViewers")->isVisible(), own);
    QCOMPARE(item("storyDelete")->isVisible(), own);
    QCOMPARE(item("storyReplyRow")->isVisible(), !own);
    // The arrows depend on the window's width alone: 1000 shows them, 460 does not, and the limit
    // is expected at 700.
    QCOMPARE(item("storyArrowNext")->isVisible(), size.width() >= 700);
    if (own) QCOMPARE(item("storyViewers")->property("tooltip").toString(), QString("Просмотры (2)"));
    else QCOMPARE(item("storyLike")->property("color").value<QColor>(), QColor("#FF5252"));
  }

  // Taps, keys and the long press on the page.
  void pageInput() {
    open(QSize(1000, 800));
    openViewerAt(indexOfAuthor(2));
    QQuickItem* area = shown("storyTapArea");
    QVERIFY(area);
    StoryGroupPlayer* p = player();
    // The side of the tap decides the direction: 0.8 of the width goes forward, 0.2 goes back.
    clickAt(area, QPointF(area->width() * 0.8, area->height() / 2));
    QCOMPARE(p->index(), 1);
    clickAt(area, QPointF(area->width() * 0.2, area->height() / 2));
    QCOMPARE(p->index(), 0);
    // Keys reach the page only while it has the focus, so the key press waits for that.
    QTRY_VERIFY(page()->hasActiveFocus());
    QTest::keyClick(_window.get(), Qt::Key_Right);
    QCOMPARE(p->index(), 1);
    click("storyArrowPrev");
    QCOMPARE(p->index(), 0);
    // A long press holds the timer and moves nothing.
    const QPoint at = area->mapToScene(QPointF(area->width() * 0.8, area->height() / 2)).toPoint();
    QTest::mousePress(_window.get(), Qt::LeftButton, {}, at);
    // Nothing is released until the real long press time has passed and the player has stopped.
    // The release is at 0.8 of the width, where a short tap would go forward, so an index still at
    // 0 shows that it was not taken for a tap.
    QTRY_VERIFY(!p->running());
    QTest::mouseRelease(_window.get(), Qt::LeftButton, {}, at);
    QVERIFY(p->running());
    QCOMPARE(p->index(), 0);
    // The reply field holds it while focused; a tap outside unfocuses and moves nothing.
    click("storyReplyField");
    QTRY_VERIFY(item("storyReplyField")->hasActiveFocus());
    QVERIFY(!p->running());
    typeText("Ура");
    clickAt(area, QPointF(area->width() * 0.8, area->height() / 3));
    QTRY_VERIFY(!item("storyReplyField")->hasActiveFocus());
    QVERIFY(p->running());
    QCOMPARE(p->index(), 0);
    // Leaving the field ends only the hold; the unsent reply stays in it.
    QCOMPARE(item("storyReplyField")->property("text").toString(), QString("Ура"));
  }

  // The viewers sheet holds the timer while it is open.
  void viewersSheet() {
    open(QSize(1000, 800));
    openViewerAt(indexOfAuthor(1));
    StoryGroupPlayer* p = player();
    click("storyViewers");
    QVERIFY(shown("storyViewersSheet"));
    QVERIFY(!p->running());
    QTRY_VERIFY(shown("storyViewersRows"));
    keep("viewer-sheet-light");
    // Only the sheet is dismissed, since dismissAll() would close the viewer as well and end the
    // player that is checked next.
    Overlays::instance()->dismiss(item("storyViewersSheet"));
    QTRY_VERIFY(p->running());
    QVERIFY(item("StoryViewerScreen"));
  }

  // Typing into a field changes the selected layer at once; the limit is in
  // characters; another layer selected shows its own text.
  void textFields() {
    open(QSize(1000, 900));
    QMetaObject::invokeMethod(_root.get(), "openEditor");
    StoryEditorState* e = editor();
    QVERIFY(e);
    click("storyTool_text");
    QQuickItem* input = shown("storyTextFieldInput");
    QVERIFY(input);
    QCOMPARE(input->property("text").toString(), QString("Текст"));
    click("storyTextFieldInput");
    QTRY_VERIFY(input->hasActiveFocus());
    // The click puts the cursor where it lands, in the middle of the text. End moves it behind the
    // last letter, so that the result is "Текст!".
    QTest::keyClick(_window.get(), Qt::Key_End);
    typeText("!");
    QCOMPARE(e->layerList()[0].text, QString("Текст!"));
    input->setProperty("text", QString());
    // The limit is 200: after 199 letters the "b" is the 200th and stays, the "c" would be the
    // 201st and is dropped. The layer and the field must agree on this.
    typeText(QString(199, 'a'));
    typeText("bc");
    QCOMPARE(e->layerList()[0].text, QString(199, 'a') + "b");
    QCOMPARE(input->property("text").toString(), e->layerList()[0].text);

    click("storyTool_text");
    QTRY_COMPARE(input->property("text").toString(), QString("Текст"));
    // Layer ids start at 1 while the list starts at 0, so id 1 is layerList()[0] and id 2 is
    // layerList()[1]. The field is the same item throughout and has to swap its text with the
    // selection, without writing one layer's text into the other.
    e->select(1);
    QTRY_COMPARE(input->property("text").toString(), QString(199, 'a') + "b");
    e->select(2);
    QTRY_COMPARE(input->property("text").toString(), QString("Текст"));
    click("storyTextFieldInput");
    QTest::keyClick(_window.get(), Qt::Key_End);
    typeText("2");
    QCOMPARE(e->layerList()[1].text, QString("Текст2"));
    QCOMPARE(e->layerList()[0].text, QString(199, 'a') + "b");
  }

  void pollRows() {
    open(QSize(1000, 900));
    QMetaObject::invokeMethod(_root.get(), "openEditor");
    StoryEditorState* e = editor();
    QVERIFY(e);
    click("storyTool_poll");
    // A poll starts with two options and holds between two and four. At two the remove buttons are
    // hidden, at four the add button is, and both limits are checked here.
    QVERIFY(shown("storyPollOption_1"));
    QVERIFY(!item("storyPollRemove_0")->isVisible());
    click("storyPollAdd");
    click("storyPollAdd");
    QTRY_VERIFY(item("storyPollOption_3"));
    QVERIFY(!item("storyPollAdd")->isVisible());
    QVERIFY(item("storyPollRemove_0")->isVisible());
    e->removeOption(3);
    e->setOption(2, "Может");
    // Removing the first of three shifts the others up: "Нет" moves from row 1 to 0 and "Может"
    // from row 2 to 1. The fields must show the shifted texts too, not what their row number held
    // before.
    click("storyPollRemove_0");
    QTRY_VERIFY(!item("storyPollOption_2"));
    QCOMPARE(e->layerList()[0].options, (QStringList{"Нет", "Может"}));
    QTRY_COMPARE(item("storyPollOption_0Input")->property("text").toString(), QString("Нет"));
    QTRY_COMPARE(item("storyPollOption_1Input")->property("text").toString(), QString("Может"));
  }

  // Colour sheets: a swatch sets the solid colour; closing the second sheet
  // of a gradient leaves the background as it was.
  void colourSheets() {
    open(QSize(1000, 900));
    QMetaObject::invokeMethod(_root.get(), "openEditor");
    StoryEditorState* e = editor();
    QVERIFY(e);
    click("storyBackgroundDot_solid");
    QVERIFY(shown("storySwatchSheet"));
    QCOMPARE(item("storySwatchTitle")->property("text").toString(), QString("Цвет фона"));
    click("storySwatch_3390ec");
    QTRY_COMPARE(e->background(), QString("#3390ec"));
    QTRY_VERIFY(!item("storySwatchSheet"));

    click("storyBackgroundDot_gradient");
    // The sheet may not exist yet at the moment of a try, so a missing title counts as an empty
    // text and the wait goes on.
    QTRY_COMPARE(item("storySwatchTitle") ? item("storySwatchTitle")->property("text").toString() : QString(),
                 QString("Первый цвет"));
    click("storySwatch_f43f5e");
    // The second sheet has the same object names as the first, so its title is the only sign that
    // the first colour was taken. Without this wait the next step could still act on the first
    // sheet.
    QTRY_COMPARE(item("storySwatchTitle") ? item("storySwatchTitle")->property("text").toString() : QString(),
                 QString("Второй цвет"));
    Overlays::instance()->dismiss(item("storySwatchSheet"));
    QTRY_VERIFY(!item("storySwatchSheet"));
    QCOMPARE(e->background(), QString("#3390ec"));

    click("storyBackgroundDot_gradient");
    QTRY_COMPARE(item("storySwatchTitle") ? item("storySwatchTitle")->property("text").toString() : QString(),
                 QString("Первый цвет"));
    click("storySwatch_f43f5e");
    QTRY_COMPARE(item("storySwatchTitle") ? item("storySwatchTitle")->property("text").toString() : QString(),
                 QString("Второй цвет"));
    click("storySwatch_6366f1");
    // A gradient is one string, "grad:" and then the two colours in the order they were picked.
    QTRY_COMPARE(e->background(), QString("grad:#f43f5e:#6366f1"));
  }

  // A turned layer follows the pointer: the drag is in canvas pixels. A tap
  // on the empty canvas clears the selection and closes the tray.
  void dragOnTheCanvas_data() {
    QTest::addColumn<double>("rotate");
    QTest::newRow("upright") << 0.0;
    QTest::newRow("turned 45°") << 45.0;
  }
  void dragOnTheCanvas() {
    QFETCH(double, rotate);
    open(QSize(1000, 900));
    QMetaObject::invokeMethod(_root.get(), "openEditor");
    StoryEditorState* e = editor();
    QVERIFY(e);
    e->addEmoji("🔥");
    // Acts on the selected layer, which is the emoji just added. The layer sits in the middle of
    // the canvas, at 50 and 50.
    e->setRotate(rotate);
    QQuickItem* box = shown("storyCanvasBox");
    QQuickItem* layer = shown("storyEditableLayer_1");
    QVERIFY(box && layer);
    QTest::qWait(50);
    const QPoint from = centreOf(layer);
    QTest::mousePress(_window.get(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= 8; ++i) QTest::mouseMove(_window.get(), from + QPoint(5 * i, 0));
    QTest::mouseRelease(_window.get(), Qt::LeftButton, {}, from + QPoint(40, 0));
    // Positions are percentages of the canvas, and the drag is 8 steps of 5 pixels, 40 in all. On
    // a canvas 400 wide that is 10 percent, so x goes from 50 to 60.
    const double expected = 50 + 40 / box->width() * 100;
    QVERIFY2(qAbs(e->layerList()[0].x - expected) < 0.6, qPrintable(QString::number(e->layerList()[0].x)));
    // The drag is level, so y must stay. Were the movement measured along the axes of a layer
    // turned by 45°, the 40 pixels would split into about 28 on each axis and both checks would
    // fail.
    QVERIFY2(qAbs(e->layerList()[0].y - 50) < 0.3, qPrintable(QString::number(e->layerList()[0].y)));

    click("storyTool_emoji");
    QTRY_VERIFY(e->trayOpen());
    // Near the lower left corner, away from the layer in the middle, so the tap meets empty
    // canvas. An id of -1 means that nothing is selected.
    clickAt(box, QPointF(20, box->height() - 20));
    QTRY_VERIFY(!e->trayOpen());
    QCOMPARE(e->selectedIdValue(), -1);
  }

  // A layer that is not selected stays under the pointer from the first
  // move on, though selecting it opens its panel and the canvas shrinks.
  void dragOfAnUnselectedLayer_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("wide") << QSize(1000, 900);
    QTest::newRow("narrow") << QSize(420, 860);
  }
  void dragOfAnUnselectedLayer() {
    QFETCH(QSize, size);
    open(size);
    QMetaObject::invokeMethod(_root.get(), "openEditor");
    StoryEditorState* e = editor();
    QVERIFY(e);
    e->addText();
    // A new text is selected at once; tapping the canvas clears that, so the drag begins on an
    // unselected layer.
    e->tapCanvas();
    QCOMPARE(e->selectedIdValue(), -1);
    QQuickItem* box = shown("storyCanvasBox");
    QQuickItem* layer = shown("storyEditableLayer_1");
    QVERIFY(box && layer);
    QTest::qWait(100);
    const qreal widthBefore = box->width();
    // Taken a little off its centre.
    const QPointF grabbed(layer->width() / 2 + 10, layer->height() / 2 - 4);
    const QPoint from = layer->mapToScene(grabbed).toPoint();
    // Where on the layer the pointer is, as a share of the layer's size.
    auto heldAt = [&](QPoint pointer) {
      // A share and not pixels, because the layer may change size along with the canvas. A point
      // 30 pixels into a layer 120 wide is at 0.25, and at 25 pixels it is still at 0.25 once the
      // layer is 100 wide.
      const QPointF local = layer->mapFromScene(QPointF(pointer));
      return QPointF(local.x() / layer->width(), local.y() / layer->height());
    };
    // Measured from the rounded point that is really pressed, not from "grabbed", so rounding to
    // whole pixels does not count as drift.
    const QPointF held = heldAt(from);
    QTest::mousePress(_window.get(), Qt::LeftButton, {}, from);
    for (int i = 1; i <= 6; ++i) {
      const QPoint at = from + QPoint(6 * i, 9 * i);
      QTest::mouseMove(_window.get(), at);
      // The same point of the layer under the pointer, once the frame is laid out.
      QTRY_VERIFY2(qAbs(heldAt(at).x() - held.x()) < 0.03 && qAbs(heldAt(at).y() - held.y()) < 0.03,
                   qPrintable(QStringLiteral("move %1: held at %2,%3, pointer at %4,%5 of the layer")
                                  .arg(i).arg(held.x()).arg(held.y()).arg(heldAt(at).x()).arg(heldAt(at).y())));
    }
    // The same place as the last move, 6 × 6 and 6 × 9 pixels from the start, so the release adds
    // no movement.
    QTest::mouseRelease(_window.get(), Qt::LeftButton, {}, from + QPoint(36, 54));
    QCOMPARE(e->selectedIdValue(), 1);
    // The premise: selecting opened the panel and the canvas shrank.
    QVERIFY2(box->width() < widthBefore, qPrintable(QStringLiteral("%1 → %2").arg(widthBefore).arg(box->width())));
  }

  // "x" during a publication: when it ends it closes nothing else.
  void editorClosedMidPublication() {
    open(QSize(1000, 900));
    QMetaObject::invokeMethod(_root.get(), "openEditor");
    StoryEditorState* e = editor();
    QVERIFY(e);
    e->addText();
    // Holds back the answer, which leaves time to see the publication running and to close the
    // editor before it ends.
    _service->delayNext(200, "/api/v1/stories");
    click("storyPublish");
    QTRY_VERIFY(e && e->publishing());
    click("storyEditorClose");
    QTRY_VERIFY(!item("CreateStoryScreen"));
    // Opened so that there is another modal on screen when the publication ends. If its end closed
    // whatever is on top, this viewer would be gone.
    QMetaObject::invokeMethod(_root.get(), "openViewer", Q_ARG(QVariant, _feedValues), Q_ARG(QVariant, 0));
    QVERIFY(shown("StoryViewerScreen"));
    QTRY_VERIFY(StoriesStore::of(*_service)->lastFormParts().size() == 2);
    // The form parts show that the publication reached the service. The wait is longer than the
    // 200 ms delay, so its end has been handled before the viewer is looked for again.
    QTest::qWait(300);
    QVERIFY(item("StoryViewerScreen"));
  }

  // The looks: both themes, a card on a wide window and a page on a narrow one.
  void looks_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QSize>("size");
    QTest::newRow("light wide") << "light" << QSize(1100, 820);
    QTest::newRow("dark wide") << "dark" << QSize(1100, 820);
    QTest::newRow("light narrow") << "light" << QSize(420, 800);
    QTest::newRow("dark narrow") << "dark" << QSize(420, 800);
  }
  void looks() {
    QFETCH(QString, theme);
    QFETCH(QSize, size);
    ThemeController::instance()->setMode(themeModeFromName(theme), false);
    open(size);
    const QString tag = theme + (size.width() > 700 ? "-wide" : "-narrow");
    for (qint64 author : {qint64(1), qint64(3)}) {
      openViewerAt(indexOfAuthor(author));
      QTRY_VERIFY(player());
      // The clock stands still between steps, so every shot shows a story at the same 2.5 seconds,
      // before its end.
      _clock->advance(2500ms);
      keep(QStringLiteral("viewer-%1-%2").arg(tag).arg(author));
      Overlays::instance()->dismissAll();
      QTRY_COMPARE(Overlays::instance()->count(), 0);
    }
    QMetaObject::invokeMethod(_root.get(), "openEditor");
    StoryEditorState* e = editor();
    QVERIFY(e);
    keep("editor-empty-" + tag);
    // Each added layer becomes the selected one, and the calls after it change that layer: the
    // turn by 20 is for the emoji, the one by -10 for the text. The poll is added first and so has
    // id 1, which is selected further down.
    e->setGradient(QColor("#0ea5e9"), QColor("#6366f1"));
    e->addPoll();
    e->addEmoji("🔥");
    e->setRotate(20);
    e->addLink();
    e->addMention();
    e->setUsername("anna");
    e->addText();
    e->setText("Привет из редактора");
    e->toggleHighlight();
    e->setRotate(-10);
    keep("editor-text-" + tag);
    e->select(1);
    keep("editor-poll-" + tag);
    e->toggleTray();
    // The tap clears the selection and closes the tray; the toggle after it opens the tray again
    // with no layer selected, which is the look wanted here.
    e->tapCanvas();
    e->toggleTray();
    keep("editor-background-" + tag);
    click("storyBackgroundDot_solid");
    QVERIFY(shown("storySwatchSheet"));
    keep("editor-swatches-" + tag);
  }
};

// The class with Q_OBJECT is declared in a .cpp file, so the output of moc has to be included
// here, after the class.
QTEST_MAIN(StoryScreensTest)
#include "tst_story_screens.moc"
