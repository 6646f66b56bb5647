// The video tile, the full-screen player page and the video note on a fake
// video player, hosted with the overlay layer as in the program: failures,
// releases during set-up, taps, looping and which origin gets the token.

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QtTest>

#include "app/app_context.h"
#include "core/providers/platform_providers.h"
#include "core/storage/token_storage.h"
#include "core/widgets/overlays/overlays.h"
#include "features/conversation/presentation/attachments/video_playback_state.h"
#include "support/await_task.h"
#include "support/fake_secure_storage.h"
#include "support/fake_video_player.h"
#include "support/quick_find.h"
#include "core/widgets/media/video_surface.h"

using namespace zelvo;
using zelvo::test::FakeVideoPlayer;

namespace {

// Hosts a video tile, a video note and the overlay layer in one window, with a fake player behind
// them that records what it was asked to do. host() builds the container, context, engine, window
// and QML root in that order, and cleanup() takes them down in reverse. A test arms the fake after
// host() and before the tap that starts playback, then compares the visible items and state
// objects with the fake's record of calls, headers and live playbacks. Two table tests at the end
// call the duration and fitting functions directly.
const QString kService = QStringLiteral("http://127.0.0.1:9");
// Built from kService so that both share one origin; it must stay below it, as constants in a file
// are initialised from top to bottom.
const QString kServiceVideo = kService + QStringLiteral("/media/clip.mp4");
// Differs from the service in scheme and host, so it counts as a foreign origin.
const QString kOtherVideo = QStringLiteral("https://cdn.example.org/clip.mp4");

}  // namespace

class TestVideoViews : public QObject {
  Q_OBJECT

  std::unique_ptr<ProviderContainer> _container;
  // Holds a plain pointer to the container, so it has to be destroyed first.
  std::unique_ptr<AppContext> _context;
  // Made anew by each host() call and shared with the container. Without a video service it still
  // exists but is not registered, so its counters can be read and stay at zero.
  std::shared_ptr<FakeVideoPlayer> _player;
  std::unique_ptr<QQmlEngine> _engine;
  std::unique_ptr<QQuickWindow> _window;
  // setParentItem() sets only the visual parent, so ownership stays here and the root is deleted
  // before its window.
  std::unique_ptr<QQuickItem> _root;

  // withService false: the platform has no video playback.
  void host(const QString& url, bool withService = true) {
    _container = std::make_unique<ProviderContainer>();
    // The overrides come before the first read, because the token storage read below is meant to
    // work on the fake secure storage.
    _container->overrideValue<platform::SecureStorage>(secureStorageProvider,
                                                       std::make_shared<test::FakeSecureStorage>());
    _player = std::make_shared<FakeVideoPlayer>();
    if (withService) _container->overrideValue<platform::VideoPlayer>(videoPlayerProvider, _player);
    else
      _container->overrideWith<platform::VideoPlayer>(videoPlayerProvider,
                                                      [](ProviderContainer&) { return nullptr; });
    // The write is awaited before any view exists, so the first playback already finds the token
    // that the header test expects as "Bearer tok-1".
    QVERIFY(test::awaitTask(_container->read(tokenStorageProvider).write(QStringLiteral("tok-1"))).ok());
    _context = std::make_unique<AppContext>(_container.get());
    AppContext::setInstance(_context.get());

    _engine = std::make_unique<QQmlEngine>();
    _engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    _window = std::make_unique<QQuickWindow>();
    _window->resize(600, 500);
    QQmlComponent component(_engine.get());
    // The address is pasted into QML source inside quotes, so it must not contain a quote or
    // backslash. Tile and note get the same one, which lets a single host() serve checks on both.
    const QByteArray qml = "import QtQuick\nimport Zelvo\n"
                           "Item {\n"
                           "  Column {\n    objectName: \"home\"\n    spacing: 8\n"
                           "    VideoView { attachment: ({ url: \"" + url.toUtf8() + "\" }) }\n"
                           "    VideoNoteView { attachment: ({ url: \"" + url.toUtf8() + "\", duration: 75 }) }\n"
                           "  }\n"
                           "  OverlayHost { anchors.fill: parent; z: 900 }\n"
                           "}\n";
    component.setData(qml, QUrl(QStringLiteral("qrc:/video_views_host.qml")));
    // create() returns null when the QML has errors; the check below then prints the component's
    // own message.
    _root.reset(qobject_cast<QQuickItem*>(component.create()));
    QVERIFY2(_root, qPrintable(component.errorString()));
    _root->setParentItem(_window->contentItem());
    _root->setSize(_window->size());
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get(), test::deadline(5000)));
  }

  QQuickItem* find(const char* name) const { return test::findItem(_root.get(), QString::fromLatin1(name)); }

  // Clicks the middle of the item through the window, so whatever lies on top there receives the
  // event, as with a real tap.
  void tap(const char* name) {
    QQuickItem* item = find(name);
    QVERIFY2(item, name);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(_window.get(), Qt::LeftButton, {}, centre.toPoint());
  }

  // Returns null if the page does not appear in time.
  QQuickItem* openPage() {
    tap("videoTileTap");
    if (!QTest::qWaitFor([this] { return find("videoPlayerPage") != nullptr; }, test::deadline(5000))) return nullptr;
    return find("videoPlayerPage");
  }

  VideoPlayerPageState* pageState(QQuickItem* page) const {
    return qobject_cast<VideoPlayerPageState*>(page->property("playerState").value<QObject*>());
  }
  // Null once the note has been removed from the scene.
  VideoNoteState* noteState() const {
    QQuickItem* note = find("videoNote");
    return note ? qobject_cast<VideoNoteState*>(note->property("videoNoteState").value<QObject*>()) : nullptr;
  }
  QString noteIcon() const { return find("videoNoteIcon")->property("name").toString(); }

 private slots:
  // Runs once, before any context or QML exists: the style has to be chosen before Controls are
  // loaded, and the base address makes kService the service's own origin.
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    qputenv("ZELVO_API_BASE_URL", kService.toUtf8());
  }

  void cleanup() {
    // The overlay layer outlives a test: nothing may stay open for the next.
    Overlays::instance()->dismissAll();
    // Waits while the window and the overlay host are still alive, because closing an entry takes
    // some turns of the event loop.
    QTRY_COMPARE(Overlays::instance()->count(), 0);
    _root.reset();
    _window.reset();
    _engine.reset();
    // The global pointer is cleared before the context goes, so nothing can reach a destroyed one
    // through it.
    AppContext::setInstance(nullptr);
    _context.reset();
    _container.reset();
  }

  // Any failure on the way shows the fixed text; the close button still works.
  void pageFailureShowsText_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("no video service") << "service";
    QTest::newRow("creation") << "create";
    QTest::newRow("initialisation") << "initialize";
    QTest::newRow("playing") << "play";
  }
  void pageFailureShowsText() {
    QFETCH(QString, failure);
    host(kServiceVideo, failure != "service");
    // The faults are set after host(), which replaces the fake, and before openPage(), whose tap
    // starts the set-up. The "service" row sets none, since no player is registered there.
    if (failure == "create") _player->failCreate = "no decoder";
    if (failure == "initialize") _player->failInitialize = "unreachable";
    if (failure == "play") _player->failPlay = "refused";

    QQuickItem* page = openPage();
    QVERIFY(page);
    QTRY_VERIFY(find("videoUnavailable")->isVisible());
    QCOMPARE(find("videoUnavailable")->property("text").toString(),
             QStringLiteral("Видео недоступно на этой платформе"));
    QVERIFY(!find("videoLoading")->isVisible());
    QVERIFY(!find("videoBox")->isVisible());
    // Holds for a failed play too, where the playback had already been created and initialised: a
    // failure must release it.
    QCOMPARE(_player->alive(), 0);

    tap("videoClose");
    QTRY_VERIFY(!find("videoPlayerPage"));
  }

  void pageClosedDuringSetUpReleasesAfterIt() {
    host(kServiceVideo);
    // Keeps initialisation pending until release() is called, so the page can be closed in the
    // middle of it.
    _player->holdInitialize = true;
    QQuickItem* page = openPage();
    QVERIFY(page);
    QVERIFY(find("videoLoading")->isVisible());
    QCOMPARE(_player->alive(), 1);
    auto* playback = _player->created.first();
    bool destroyed = false;
    // The playback reports its end through this pointer to a local, so it has to be destroyed
    // before the test returns. After that the raw playback pointer is dead as well.
    playback->destroyedFlag = &destroyed;

    tap("videoClose");
    QTRY_VERIFY(!find("videoPlayerPage"));
    // The page is gone, yet the playback must outlive it: it may be destroyed only when its
    // pending initialisation has ended.
    QCOMPARE(_player->alive(), 1);  // still initialising
    QVERIFY(!destroyed);
    playback->release();
    QTRY_VERIFY(destroyed);
    QCOMPARE(_player->alive(), 0);
  }

  void pagePlaysOnceAndTapToggles() {
    host(kServiceVideo);
    QQuickItem* page = openPage();
    QVERIFY(page);
    VideoPlayerPageState* state = pageState(page);
    QVERIFY(state);
    QTRY_VERIFY(state->player());
    auto* playback = _player->created.first();
    QCOMPARE(playback->calls, QStringList({"initialize", "play"}));  // never looped
    QVERIFY(!playback->looping);
    QVERIFY(find("videoBox")->isVisible());
    QVERIFY(!find("videoLoading")->isVisible());

    tap("videoToggle");
    // Pausing shows at once, while playing again is polled because it is confirmed later.
    QVERIFY(!state->playing());
    tap("videoToggle");
    QTRY_VERIFY(state->playing());
    QCOMPARE(playback->calls, QStringList({"initialize", "play", "pause", "play"}));

    // A 16:9 picture in the square box: bars above and below, never stretched.
    auto* surface = qobject_cast<VideoSurface*>(find("videoSurface"));
    QVERIFY(surface);
    QQuickItem* box = find("videoBox");
    QCOMPARE(box->width(), box->height());
    playback->newFrame();
    // For a box 320 px wide the picture would be 180 px high with its top at 70. The half pixel of
    // tolerance below allows for rounding.
    const QRectF picture = surface->pictureRect();
    QCOMPARE(picture.width(), box->width());
    QVERIFY(qAbs(picture.height() - box->width() * 9 / 16) < 0.5);
    QVERIFY(qAbs(picture.top() - (box->height() - picture.height()) / 2) < 0.5);
    QVERIFY(!playback->renderSizes.isEmpty());
    // Drawn on the software scene graph: the picture in the middle, black bars above it.
    QTRY_COMPARE(find("modalRoute")->opacity(), 1.0);
    // Grabbed after the route is fully opaque; during the fade-in the page would blend with what
    // lies beneath and the exact colours would not match.
    const QImage shot = _window->grabWindow();
    QCOMPARE(shot.pixelColor(box->mapToScene(QPointF(box->width() / 2, box->height() / 2)).toPoint()),
             QColor(Qt::red));
    // Each bar takes 7/32 of the box height, so 20 px from the top lies inside the bar for any box
    // taller than about 92 px.
    QCOMPARE(shot.pixelColor(box->mapToScene(QPointF(box->width() / 2, 20)).toPoint()), QColor(Qt::black));

    // Dragging the bar seeks within the length.
    playback->report(6.0);
    // Position 6 s gives 0.5, so the fake clip lasts 12 s, and seeking to 0.25 must ask for 3 s.
    QCOMPARE(state->progress(), 0.5);
    state->seekTo(0.25);
    QCOMPARE(playback->seeks.last(), 3.0);

    // Closing releases it.
    tap("videoClose");
    QTRY_COMPARE(_player->alive(), 0);
  }

  void noteTapsStartPauseResume() {
    host(kServiceVideo);
    QCOMPARE(find("videoNoteDuration")->property("text").toString(), QStringLiteral("1:15"));
    tap("videoNoteTap");
    VideoNoteState* state = noteState();
    QTRY_VERIFY(state->started());
    auto* playback = _player->created.first();
    // Unlike the page, the note sets looping, and does so before it starts to play.
    QCOMPARE(playback->calls, QStringList({"initialize", "loop", "play"}));
    QVERIFY(state->playing());
    QCOMPARE(noteIcon(), QStringLiteral("play"));

    tap("videoNoteTap");
    QVERIFY(!state->playing());
    tap("videoNoteTap");
    QTRY_VERIFY(state->playing());
    QCOMPARE(playback->calls, QStringList({"initialize", "loop", "play", "pause", "play"}));
    // Resuming reuses the first playback; a second one would mean a new download and a start from
    // the beginning.
    QCOMPARE(_player->ledger->created, 1);
    QCOMPARE(noteIcon(), QStringLiteral("play"));
  }

  void noteFailureShowsVideoOffAndIgnoresTaps_data() {
    QTest::addColumn<bool>("withService");
    QTest::newRow("no video service") << false;
    QTest::newRow("initialisation fails") << true;
  }
  void noteFailureShowsVideoOffAndIgnoresTaps() {
    QFETCH(bool, withService);
    host(kServiceVideo, withService);
    // Has no effect in the row without a service, where the fake is never asked.
    _player->failInitialize = "unreachable";
    tap("videoNoteTap");
    QTRY_COMPARE(noteIcon(), QStringLiteral("video-off"));
    QCOMPARE(_player->alive(), 0);
    // Stored rather than written as a number because it differs by row: without a service nothing
    // is ever created.
    const int made = _player->ledger->created;
    tap("videoNoteTap");
    tap("videoNoteTap");
    QCOMPARE(_player->ledger->created, made);
    QCOMPARE(noteIcon(), QStringLiteral("video-off"));
  }

  // Removed while starting: released once the start ends; taps meanwhile start nothing more.
  void noteRemovedDuringStartReleasesAfterIt() {
    host(kServiceVideo);
    _player->holdInitialize = true;
    tap("videoNoteTap");
    // The second tap arrives while the start is still pending and must not create another
    // playback.
    tap("videoNoteTap");
    QCOMPARE(_player->ledger->created, 1);
    auto* playback = _player->created.first();
    bool destroyed = false;
    playback->destroyedFlag = &destroyed;
    // Deletes the item directly, with no closing step, so the pending start has to keep the
    // playback alive by itself.
    delete find("videoNote");
    QVERIFY(!destroyed);
    playback->release();
    QTRY_VERIFY(destroyed);
    QCOMPARE(_player->alive(), 0);
  }

  // The token goes only to the service's own origin, on the page and the note.
  void headersOnlyForTheServiceOrigin_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("withToken");
    QTest::newRow("service") << kServiceVideo << true;
    QTest::newRow("other origin") << kOtherVideo << false;
  }
  void headersOnlyForTheServiceOrigin() {
    QFETCH(QString, url);
    QFETCH(bool, withToken);
    // The whole map is compared, so a foreign origin must receive no headers at all, not merely no
    // token.
    const QMap<QString, QString> expected =
        withToken ? QMap<QString, QString>{{"Authorization", "Bearer tok-1"}} : QMap<QString, QString>{};
    host(url);
    QQuickItem* page = openPage();
    QVERIFY(page);
    QTRY_COMPARE(_player->ledger->created, 1);
    QCOMPARE(_player->created.at(0)->source, url);
    QCOMPARE(_player->created.at(0)->headers, expected);
    // The page covers the note, so it has to be gone before the note can be tapped. The note's
    // playback is then the second one created, at index 1.
    tap("videoClose");
    QTRY_VERIFY(!find("videoPlayerPage"));

    tap("videoNoteTap");
    QTRY_COMPARE(_player->ledger->created, 2);
    QCOMPARE(_player->created.at(1)->source, url);
    QCOMPARE(_player->created.at(1)->headers, expected);
  }

  void durationText_data() {
    QTest::addColumn<QVariant>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("absent") << QVariant() << "0:00";
    QTest::newRow("zero") << QVariant(0) << "0:00";
    QTest::newRow("negative") << QVariant(-4) << "0:00";
    QTest::newRow("seconds") << QVariant(5) << "0:05";
    QTest::newRow("minute and a quarter") << QVariant(75) << "1:15";
    // Fractions are cut off, not rounded: 59.9 must not become 1:00.
    QTest::newRow("fraction") << QVariant(59.9) << "0:59";
    // Minutes are not carried into hours, so 3600 s reads as 60 minutes.
    QTest::newRow("hour") << QVariant(3600) << "60:00";
    QTest::newRow("text") << QVariant("abc") << "0:00";
  }
  void durationText() {
    QFETCH(QVariant, seconds);
    QFETCH(QString, text);
    QCOMPARE(VideoNoteState::formatDuration(seconds), text);
  }

  void fitKeepsTheAspect_data() {
    QTest::addColumn<QSizeF>("picture");
    QTest::addColumn<QSizeF>("box");
    QTest::addColumn<QRectF>("rect");
    // The smaller scale wins: 320 / 160 = 2 against 320 / 90, about 3.6. That gives 320 x 180,
    // centred with (320 - 180) / 2 = 70 above.
    QTest::newRow("wide in square") << QSizeF(160, 90) << QSizeF(320, 320) << QRectF(0, 70, 320, 180);
    QTest::newRow("tall in square") << QSizeF(90, 160) << QSizeF(320, 320) << QRectF(70, 0, 180, 320);
    QTest::newRow("same aspect") << QSizeF(64, 36) << QSizeF(128, 72) << QRectF(0, 0, 128, 72);
    // A default QSizeF is invalid, and the result is an empty rectangle rather than a division by
    // its size.
    QTest::newRow("unknown size") << QSizeF() << QSizeF(320, 320) << QRectF();
  }
  void fitKeepsTheAspect() {
    QFETCH(QSizeF, picture);
    QFETCH(QSizeF, box);
    QFETCH(QRectF, rect);
    QCOMPARE(VideoSurface::fit(picture, box), rect);
  }
};

QTEST_MAIN(TestVideoViews)
#include "tst_video_views.moc"
