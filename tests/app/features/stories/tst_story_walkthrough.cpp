// The stories walk-through in the whole client, signed in as the demo user:
// others' and own stories played from the strip (taps, keys, a long press),
// a like kept on stepping back, a reply that lands in the private chat, the
// viewers, deleting; then a story composed from "+" with every layer type, a
// photo, a video, a gradient, a drag, a turn and a colour, published: the
// own ring lights up and the viewer places every layer as the editor did.
// The create menu opens the editor too. Both themes, wide and narrow.
// ZELVO_SHOT_DIR=<folder> keeps each step as a PNG file.
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QtTest>

#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/overlays/overlays.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_controller.h"
#include "features/chats/application/chats_providers.h"
#include "features/stories/application/story_editor_state.h"
#include "features/stories/application/story_viewer_state.h"
#include "features/stories/domain/story_layer.h"
#include "local_service/local_service.h"
#include "local_service/state/conversation_store.h"
#include "story_test_clock.h"
#include "support/client_window.h"
#include "support/fake_file_dialogs.h"
#include "support/fake_video_player.h"
#include "support/service_test.h"

using namespace zelvo;
using namespace std::chrono_literals;

// Runs one long scenario per data row: it starts the local service, opens the real client window
// with a manual clock, fake file dialogs and a fake video player, then logs in and drives the
// interface by named items. The lookup helpers find and await items, the click and typing helpers
// send input to the window, and the player and editor helpers reach the state objects behind a
// screen, so input is checked against state as well as drawing. Steps build on each other: the
// replies, deletions and published story of one step are what later ones look at, so their order
// matters.
class StoryWalkthroughTest : public QObject, test::ServiceTest<test::ClientWindow> {
  Q_OBJECT

  std::shared_ptr<test::ManualStoryClock> _clock;
  // The same object the client gets through the provider override; the test sets its nextPath
  // before each click that opens a file dialog.
  std::shared_ptr<test::FakeFileDialogs> _dialogs;
  QTemporaryDir _files;
  // Theme and width class, such as "dark-narrow", put into the picture names so that one row does
  // not overwrite the other's.
  QString _tag;

  // Looks once and may return null, so a caller that dereferences the result must already know
  // that the item is there.
  QQuickItem* item(const QString& name) { return _client->find(name); }
  // Polls until the item exists and is visible. An item found but still hidden at the deadline
  // counts as a failure, hence the return depends on ok and not on found alone.
  QQuickItem* shown(const QString& name) {
    QQuickItem* found = nullptr;
    const bool ok = QTest::qWaitFor([&] { return (found = item(name)) && found->isVisible(); }, test::deadline(10000));
    if (!ok) qWarning("not shown: %s", qPrintable(name));
    return ok ? found : nullptr;
  }
  // Mapping through the scene takes in the item's own position, scale and rotation, so the point
  // also hits a turned or scaled layer.
  QPoint centreOf(QQuickItem* target) const {
    return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
  }
  // Looks the item up by name at each click, so no pointer has to survive a rebuilt view. A failed
  // check here returns from this helper only and marks the test failed; the calling code runs on.
  void click(const QString& name) {
    QTest::qWait(50);  // aim at what is drawn, after layout and transitions
    QQuickItem* target = shown(name);
    QVERIFY2(target, qPrintable(name));
    QTest::mouseClick(&_client->window, Qt::LeftButton, {}, centreOf(target));
  }
  void clickAt(QQuickItem* target, QPointF local) {
    QTest::mouseClick(&_client->window, Qt::LeftButton, {}, target->mapToScene(local).toPoint());
  }
  // The characters travel as the event's text with an unknown key code, which lets Cyrillic
  // through without a key mapping. The window passes the events to the item with focus, so the
  // field must be focused first.
  void typeText(const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(&_client->window, &press);
      QCoreApplication::sendEvent(&_client->window, &release);
    }
  }
  void keep(const QString& step) {
    const QString dir = qEnvironmentVariable("ZELVO_SHOT_DIR");
    if (dir.isEmpty()) return;
    QTest::qWait(350);
    QDir().mkpath(dir);
    QVERIFY(_client->window.grabWindow().save(QStringLiteral("%1/walk-%2-%3.png").arg(dir, _tag, step)));
  }

  // The strip's overlay, opened from the cluster when it is not open yet.
  QQuickItem* overlayItem(const std::function<bool(QQuickItem*)>& match) {
    // The cluster takes the tap once the strip's stories have come.
    auto open = [&] { return item("storiesOverlay") && item("storiesOverlay")->isVisible(); };
    // Each round taps the cluster if it is visible, waits 300 ms and looks again. A tap that came
    // too early opens nothing and is simply repeated in the next round.
    const bool opened = QTest::qWaitFor([&] {
      if (open()) return true;
      if (QQuickItem* area = item("storiesClusterArea"); area && area->isVisible()) click("storiesClusterArea");
      QTest::qWait(300);
      return open();
    }, test::deadline(10000));
    if (!opened || !shown("storiesOverlay")) return nullptr;
    QQuickItem* found = nullptr;
    if (!QTest::qWaitFor([&] {
          // Tries the delegates numbered 0 to 11 and keeps the first match; a story group at index
          // 12 or later would not be found. Gaps are skipped, since a delegate may not exist yet.
          for (int i = 0; i < 12 && !found; ++i)
            if (QQuickItem* it = item("storiesOverlayItem" + QString::number(i)); it && match(it)) found = it;
          return found != nullptr;
        }, test::deadline(5000)))
      return nullptr;
    return found;
  }
  // Opens the overlay as a side effect if needed. Callers fetch the item anew after each viewer or
  // editor visit instead of keeping the pointer.
  QQuickItem* ownItem() {
    return overlayItem([](QQuickItem* it) { return it->property("kind").toString() == "own"; });
  }
  // Matches the start of the name, so a given name is enough for an author shown with more after
  // it. The item's own index then leads to the avatar to click.
  bool openAuthor(const QString& name) {
    QQuickItem* it = overlayItem([&](QQuickItem* i) { return i->property("name").toString().startsWith(name); });
    if (!it) return false;
    click("storiesOverlayAvatar" + it->property("index").toString());
    return shown("StoryViewerScreen") != nullptr;
  }
  // Goes from the screen's viewerState to the pages and returns the player of the lowest-numbered
  // page that exists, without asking which one is current. Null when the viewer is not open.
  StoryGroupPlayer* player() {
    QQuickItem* viewer = item("StoryViewerScreen");
    auto* state = viewer ? viewer->property("viewerState").value<StoryViewerState*>() : nullptr;
    if (!state) return nullptr;
    for (int i = 0; i < state->pages().size(); ++i)
      if (QQuickItem* p = item("storyGroupPage_" + QString::number(i)))
        return p->property("player").value<StoryGroupPlayer*>();
    return nullptr;
  }
  StoryEditorState* editor() {
    QQuickItem* screen = shown("CreateStoryScreen");
    QTest::qWait(400);  // the card's opening transition
    return screen ? screen->property("editor").value<StoryEditorState*>() : nullptr;
  }
  // Waits until the screen is really gone, so that the next lookup by name cannot find the viewer
  // being closed.
  void closeViewer() {
    click("storyViewerClose");
    QTRY_VERIFY(!item("StoryViewerScreen"));
  }

 private slots:
  void initTestCase() {
    // The style has to be chosen before any Qt Quick Controls are loaded, so it is set here, ahead
    // of the first client window.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    AppFonts::install();
    QVERIFY(_files.isValid());
    // A real, decodable image, because the editor step waits for the canvas photo to finish
    // loading.
    QImage photo(900, 1600, QImage::Format_RGB32);
    photo.fill(QColor("#2a9d8f"));
    QVERIFY(photo.save(_files.filePath("beach.png")));
    QFile video(_files.filePath("trip.mp4"));
    QVERIFY(video.open(QIODevice::WriteOnly));
    // Filler bytes, not a playable film: the file only has to exist, as the video player is
    // replaced by a fake.
    video.write(QByteArray(4096, '\1'));
  }
  // Runs after each row. The theme controller is a singleton that outlives the client, so a dark
  // row would otherwise leave its mode to what follows.
  void cleanup() {
    stopAll();
    ThemeController::instance()->setMode(ThemeMode::Light, false);
  }

  // Two rows cover both themes and both widths by pairing them, not by running all four
  // combinations.
  void walkthrough_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QSize>("size");
    QTest::newRow("light wide") << "light" << QSize(1200, 820);
    QTest::newRow("dark narrow") << "dark" << QSize(480, 860);
  }
  void walkthrough() {
    QFETCH(QString, theme);
    QFETCH(QSize, size);
    _tag = theme + (size.width() > 700 ? "-wide" : "-narrow");
    // The service is started inside the row because the scenario deletes both own stories, and the
    // next row needs them there again.
    QVERIFY(startService());
    _clock = std::make_shared<test::ManualStoryClock>();
    _dialogs = std::make_shared<test::FakeFileDialogs>();
    _client = std::make_unique<test::ClientWindow>(*_service, size, std::make_shared<test::FakeSecureStorage>(),
                                                   [this](ProviderContainer& c) {
      // Nothing in this test advances the clock, so no story runs out during the waits and window
      // grabs; the index changes only through taps and keys.
      c.overrideValue<StoryClock>(storyClockProvider, _clock);
      c.overrideValue<platform::FileDialogs>(fileDialogsProvider, _dialogs);
      c.overrideValue<platform::VideoPlayer>(videoPlayerProvider, std::make_shared<test::FakeVideoPlayer>());
    });
    QVERIFY(_client->started && _client->exposed);
    ThemeController::instance()->setMode(themeModeFromName(theme), false);
    AuthController& auth = _client->container.read(authControllerProvider);
    // Logging in waits until the controller has left its initial Unknown status, so the login does
    // not overlap with the start-up check.
    QTRY_VERIFY(auth.state().status != AuthStatus::Unknown);
    auth.login(QStringLiteral("anna@zelvo.local"), QString::fromLatin1(local_service::State::kDemoPassword));
    QTRY_COMPARE_WITH_TIMEOUT(_client->router().location(), QString("/chats"), 10000);
    QVERIFY(shown("HomeScreen"));
    QVERIFY(_client->activate());
    keep("home");

    // Another author's stories: taps, a key, a long press.
    QVERIFY(openAuthor(QStringLiteral("Борис")));
    StoryGroupPlayer* p = player();
    QVERIFY(p);
    keep("viewer-other");
    QQuickItem* area = shown("storyTapArea");
    QVERIFY(area);
    // Four fifths of the width lies outside the left third that steps back: on an area 360 wide
    // this is x = 288, so the tap goes on to the second story.
    clickAt(area, QPointF(area->width() * 0.8, area->height() / 2));
    QTRY_COMPARE(p->index(), 1);
    keep("viewer-other-second");
    QTest::keyClick(&_client->window, Qt::Key_Left);
    QCOMPARE(p->index(), 0);
    QTest::keyClick(&_client->window, Qt::Key_Right);
    QCOMPARE(p->index(), 1);
    // The press is at a spot where a short tap would go forward. The index must still be 1 after
    // the release, which shows that ending a long press is not taken as a tap.
    const QPoint hold = area->mapToScene(QPointF(area->width() * 0.8, area->height() / 2)).toPoint();
    QTest::mousePress(&_client->window, Qt::LeftButton, {}, hold);
    QTRY_VERIFY(!p->running());
    QTest::mouseRelease(&_client->window, Qt::LeftButton, {}, hold);
    QVERIFY(p->running());
    QCOMPARE(p->index(), 1);

    // Liked, then one story back and forth again: still liked.
    QVERIFY(!p->liked());
    click("storyLike");
    // Polled, since the like changes only with the service's answer and not at the click.
    QTRY_VERIFY(p->liked());
    QTRY_COMPARE(item("storyLike")->property("color").value<QColor>(), QColor("#FF5252"));
    QTest::keyClick(&_client->window, Qt::Key_Left);
    QTest::keyClick(&_client->window, Qt::Key_Right);
    QCOMPARE(p->index(), 1);
    QVERIFY(p->liked());
    QCOMPARE(item("storyLike")->property("color").value<QColor>(), QColor("#FF5252"));
    keep("viewer-liked");

    // A reply: it lands in the private chat with the author.
    click("storyReplyField");
    QTRY_VERIFY(item("storyReplyField")->hasActiveFocus());
    typeText(QStringLiteral("Отличная история!"));
    keep("viewer-reply-typed");
    QTest::keyClick(&_client->window, Qt::Key_Return);
    QTRY_VERIFY(!item("storyReplyField")->hasActiveFocus());
    // Asks the service for the chat between users 1 and 2, the signed-in user and the author. The
    // client's own chat list is polled next, so the reply must have come back to the client, not
    // just reached the service.
    const qint64 privateChat = _service->state().conversations.ensurePrivate(1, 2).id;
    ChatsController& chats = _client->container.read(chatsControllerProvider);
    QTRY_VERIFY_WITH_TIMEOUT(chats.state().find(privateChat) && chats.state().find(privateChat)->lastMessage &&
                                 chats.state().find(privateChat)->lastMessage->body ==
                                     std::optional<QString>(QStringLiteral("Отличная история!")),
                             10000);
    keep("viewer-replied");
    closeViewer();

    // Own stories: the viewers, then both deleted; the ring goes dark.
    for (int round = 0; round < 2; ++round) {
      QQuickItem* own = ownItem();
      QVERIFY(own);
      QVERIFY(own->property("active").toBool());
      click("storiesOverlayAvatar" + own->property("index").toString());
      QVERIFY(shown("StoryViewerScreen"));
      if (round == 0) {
        keep("viewer-own");
        click("storyViewers");
        QVERIFY(shown("storyViewersRows"));
        keep("viewer-own-viewers");
        // The sheet has to be gone before the delete button is clicked, or it could still take the
        // click.
        Overlays::instance()->dismiss(item("storyViewersSheet"));
        QTRY_VERIFY(!item("storyViewersSheet"));
      }
      click("storyDelete");
      QVERIFY(shown("storyDeleteDialog"));
      if (round == 0) keep("viewer-own-delete");
      click("storyDeleteConfirm");
      QTRY_VERIFY(!item("StoryViewerScreen"));
    }
    // The lambda is called again on each poll, so the own item is looked up afresh until the
    // reloaded feed shows it without stories.
    QTRY_VERIFY([&] {
      QQuickItem* own = ownItem();
      return own && !own->property("active").toBool();
    }());
    keep("strip-no-own");

    // Composed from "+": every layer type, a photo, a video, then a gradient.
    click("storiesAddArea");
    StoryEditorState* e = editor();
    QVERIFY(e);
    click("storyTool_text");
    click("storyTextFieldInput");
    QTRY_VERIFY(item("storyTextFieldInput")->hasActiveFocus());
    // Selects the text already in the field, so that typing replaces it instead of adding to it.
    QTest::keyClick(&_client->window, Qt::Key_A, Qt::ControlModifier);
    typeText(QStringLiteral("Летим на море"));
    // The layer just added is the last in the list, which is why the text, colour and font checks
    // all read last().
    QTRY_COMPARE(e->layerList().last().text, QString("Летим на море"));
    click("storyColour_amber");
    QTRY_COMPARE(e->layerList().last().color, QString("amber"));
    click("storyFontChip");
    QTRY_COMPARE(e->layerList().last().font, StoryFont::Neon);
    keep("editor-text");
    click("storyTool_emoji");
    QTRY_VERIFY(e->trayOpen());
    keep("editor-tray");
    click("storyEmoji_2");
    QTRY_COMPARE(e->layerCount(), 2);
    click("storyTool_link");
    QTRY_COMPARE(e->layerCount(), 3);
    click("storyLinkUrlInput");
    typeText(QStringLiteral("https://example.org/sea"));
    click("storyTool_mention");
    click("storyMentionFieldInput");
    typeText(QStringLiteral("boris"));
    click("storyTool_poll");
    QTRY_COMPARE(e->layerCount(), 5);
    keep("editor-layers");

    // Has to be set before the click, because the fake dialog answers with this path instead of
    // asking anyone.
    _dialogs->nextPath = _files.filePath("beach.png");
    click("storyTool_photo");
    QTRY_VERIFY(e->hasMedia());
    // Status 1 is Image.Ready in Qt Quick: the photo is decoded, not merely assigned.
    QTRY_VERIFY(item("storyCanvasPhoto")->property("status").toInt() == 1);
    keep("editor-photo");
    _dialogs->nextPath = _files.filePath("trip.mp4");
    click("storyTool_video");
    QTRY_VERIFY(!e->videoPath().isEmpty());
    // Media is exclusive: choosing the video has dropped the photo.
    QVERIFY(e->photoPath().isEmpty());
    keep("editor-video");
    click("storyTool_clear");
    QTRY_VERIFY(!e->hasMedia());
    e->tapCanvas();
    QTest::qWait(300);  // the background panel replaces the poll's
    // The dots' row scrolls sideways: on the narrow card the gradient dot
    // lies past its end, so the screen's own action opens the sheets.
    QMetaObject::invokeMethod(item("CreateStoryScreen"), "pickGradient");
    QVERIFY(shown("storySwatchSheet"));
    QTest::qWait(300);  // the sheet's opening
    click("storySwatch_f43f5e");
    // The same sheet serves both picks. Waiting for the title to change makes sure that the next
    // swatch is taken as the second colour; the order then shows in the background string.
    QTRY_VERIFY(item("storySwatchTitle") && item("storySwatchTitle")->property("text").toString() == "Второй цвет");
    click("storySwatch_6366f1");
    QTRY_COMPARE(e->background(), QString("grad:#f43f5e:#6366f1"));

    // The text dragged down, turned and recoloured.
    QQuickItem* box = shown("storyCanvasBox");
    QQuickItem* text = shown("storyEditableLayer_1");
    QVERIFY(box && text);
    QTest::qWait(100);
    const QPoint from = centreOf(text);
    QTest::mousePress(&_client->window, Qt::LeftButton, {}, from);
    // Ten moves of 6 px make the 60 px drag. Going in steps lets the drag be recognised on the
    // way, as one jump might not.
    for (int i = 1; i <= 10; ++i) QTest::mouseMove(&_client->window, from + QPoint(0, 6 * i));
    QTest::mouseRelease(&_client->window, Qt::LeftButton, {}, from + QPoint(0, 60));
    QTRY_COMPARE(e->selectedIdValue(), 1);
    // The bound turns pixels into percent of the canvas height and asks for 50 of the 60 px,
    // leaving room for a drag threshold. On a box 500 high, 50 px is 10, so y must exceed 42.
    QVERIFY(e->layerList()[0].y > 32 + 50 / box->height() * 100);
    // Acts on the layer that the drag has just selected, so it must come before the selection is
    // cleared.
    e->setRotate(-12);
    click("storyColour_sky");
    QTRY_COMPARE(e->layerList()[0].color, QString("sky"));
    keep("editor-composed");

    // What the editor shows, selection cleared, in canvas fractions.
    e->tapCanvas();
    QTest::qWait(100);
    keep("editor-final");
    struct Placed {
      QPointF centre;
      double width;
      double rotation;
    };
    // Gives the centre and width as fractions of the frame, so canvases of different sizes compare
    // directly. The margin comes off both sides: a layer 208 wide with margin 4 in a frame of 400
    // has width 0.5.
    auto placedIn = [](QQuickItem* layer, QQuickItem* frame, double margin) {
      const QPointF c = layer->mapToItem(frame, QPointF(layer->width() / 2, layer->height() / 2));
      return Placed{QPointF(c.x() / frame->width(), c.y() / frame->height()),
                    (layer->width() - 2 * margin) / frame->width(), layer->rotation()};
    };
    QList<Placed> edited;
    QList<int> meaningful;
    for (const StoryLayer& l : e->layerList()) {
      if (!l.isMeaningful()) continue;
      meaningful << l.id;
      // Editor items are named by layer id and carry 4 px on each side beyond the content; viewer
      // items are named by position and have none. The list keeps the order, so entry i matches
      // storyLayer_i.
      edited << placedIn(item("storyEditableLayer_" + QString::number(l.id)), box, 4);
    }
    QCOMPARE(meaningful.size(), 5);
    // The canvas goes with the editor: its width is kept for the comparison.
    const double canvasWidth = box->width();

    click("storyPublish");
    QTRY_VERIFY_WITH_TIMEOUT(!item("CreateStoryScreen"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT([&] {
      QQuickItem* own = ownItem();
      return own && own->property("active").toBool();
    }(), 10000);
    keep("strip-published");

    QQuickItem* own = ownItem();
    QVERIFY(own);
    click("storiesOverlayAvatar" + own->property("index").toString());
    QVERIFY(shown("StoryViewerScreen"));
    QQuickItem* content = shown("storyPageContent");
    QVERIFY(content);
    // The numbering starts at 0, so this is the last of the five published layers.
    QTRY_VERIFY(item("storyLayer_4"));
    keep("viewer-published");
    const double scale = content->width() / canvasWidth;
    for (int i = 0; i < edited.size(); ++i) {
      const Placed shownLayer = placedIn(item("storyLayer_" + QString::number(i)), content, 0);
      const QString what = QStringLiteral("layer %1").arg(i);
      // Centres may differ by half a percent of the canvas, which is 2 px at a width of 400.
      QVERIFY2(qAbs(shownLayer.centre.x() - edited[i].centre.x()) < 0.005, qPrintable(what));
      QVERIFY2(qAbs(shownLayer.centre.y() - edited[i].centre.y()) < 0.005, qPrintable(what));
      // Widths get more room than centres: at 400 px the limit is 0.02 + 0.005, or 10 px, as text
      // does not scale exactly with its size.
      QVERIFY2(qAbs(shownLayer.width - edited[i].width) < 0.02 + 2 / content->width(), qPrintable(what));
      // The published angle is in whole degrees, so the editor's angle is rounded before
      // comparing; -12 stays -12.
      QCOMPARE(shownLayer.rotation, qRound(edited[i].rotation) * 1.0);
    }
    Q_UNUSED(scale);
    closeViewer();

    // The create menu opens the editor as well.
    if (!item("createFab") || !item("createFab")->isVisible()) return;
    // Looking up the own item left the strip's overlay open; it is closed before the create button
    // is clicked.
    if (QQuickItem* close = item("storiesCloseButton"); close && close->isVisible()) click("storiesCloseButton");
    click("createFab");
    click("popoverRow");
    QVERIFY(editor());
    keep("editor-from-menu");
    click("storyEditorClose");
    QTRY_VERIFY(!item("CreateStoryScreen"));
  }
};

// Supplies main() and runs the slots, calling walkthrough once per data row with cleanup after
// each. The moc output is included below because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(StoryWalkthroughTest)
#include "tst_story_walkthrough.moc"
