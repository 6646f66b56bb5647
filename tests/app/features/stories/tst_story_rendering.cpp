/*
 * Shows stories in a real window and checks what comes of it: pixels, item positions, pictures
 * built, links opened and overlays shown. A test calls open() with a QML body, sets a story or
 * calls openViewer, waits until the items exist and then finds them by object name. The window,
 * the network factory and the link catcher are shared fields, so open() has to run before item(),
 * setStory() or tapAt(), and cleanup() closes overlays and window after each test. Items and
 * pictures appear with a delay, so checks wait with the QTRY macros. The last test also starts a
 * local service and signs a client in.
 */
#include <QDesktopServices>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QTemporaryDir>
#include <QtTest>

#include "app/core/widgets/kit_window.h"
#include "core/network/image_network_factory.h"
#include "core/theme/app_fonts.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/overlays/overlays.h"
#include "features/stories/data/stories_repository.h"
#include "features/stories/domain/story_content.h"
#include "features/stories/presentation/render/story_layer_picture.h"
#include "local_service/state/stories_store.h"
#include "support/await_task.h"
#include "support/signed_in_client.h"

using namespace zelvo;
using local_service::LocalService;
using local_service::StoriesStore;

namespace {

// Records the addresses the system was asked to open.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // Grows with each opening and is emptied by init(), so a test sees only its own.
  QList<QUrl> opened;
 public slots:
  // QDesktopServices calls this by the name "open", so it has to stay a slot with one QUrl
  // parameter. The address goes no further, and no browser starts during the tests.
  void open(const QUrl& url) { opened << url; }
};

// Holds the schemes that must not be opened as well, so that opening one by mistake is recorded
// here and does not reach the system.
const QStringList kCaughtSchemes{"http", "https", "mailto", "tel", "sms", "file", "javascript", "ftp"};

// Compares channel by channel and ignores alpha. With the default tolerance a red of 255 passes
// down to 243.
bool near(QRgb a, QColor b, int tolerance = 12) {
  return qAbs(qRed(a) - b.red()) <= tolerance && qAbs(qGreen(a) - b.green()) <= tolerance &&
         qAbs(qBlue(a) - b.blue()) <= tolerance;
}

// A story of the feed as the client reads it.
Story storyOf(const QJsonObject& json) { return *Story::fromJson(json); }

Story showcaseStory() {
  return storyOf(QJsonObject{{"id", 1},
                             {"kind", "text"},
                             {"background", "grad:#6a3093:#a044ff"},
                             {"elements", StoriesStore::showcaseElements()}});
}

// A story page of the given size, and a thin bar that can change alone.
const QByteArray kPage = R"(
    property var story: null
    property alias barWidth: bar.width
    StoryContent { objectName: "page"; anchors.fill: parent; story: parent.story }
    Rectangle { id: bar; objectName: "bar"; x: 0; y: 20; width: 0; height: 6; color: "white" }
)";

// The viewer as the sidebar opens it.
const QByteArray kViewerHost = R"(
    function openViewer(groups, index) {
        Overlays.showPortraitModal("StoryViewerScreen", { properties: { groups: groups, initialIndex: index } })
    }
)";

}  // namespace

class StoryRenderingTest : public QObject {
  Q_OBJECT

  // Pictures from the service get the session's headers when a container
  // is given; the factory outlives the window's engine.
  QTemporaryDir _cache;
  // Fields are destroyed in reverse order, so declaring this before _window lets the engine go
  // first. The engine does not own the factory it is given.
  std::unique_ptr<ImageNetworkFactory> _factory;
  // Null between tests. The helpers below dereference it unchecked.
  std::unique_ptr<test::KitWindow> _window;
  // Stays registered for the whole run, so cleanupTestCase() has to unregister it before the
  // object goes.
  UrlCatcher _catcher;

  test::KitWindow& open(QSize size, const QByteArray& body = kPage, ProviderContainer* images = nullptr,
                        const QString& origin = {}) {
    // The old window has to go before the old factory, which its engine may still be using.
    _window.reset();
    _factory.reset();
    if (images)
      _factory = std::make_unique<ImageNetworkFactory>(images->read(tokenStorageProvider).cache(), QUrl(origin),
                                                       _cache.path());
    // The factory is set through this hook because Qt wants it in place before the engine makes
    // its first network manager. Without images the engine keeps its default one.
    _window = std::make_unique<test::KitWindow>(size, body, [this](QQmlEngine& engine) {
      if (_factory) engine.setNetworkAccessManagerFactory(_factory.get());
    });
    return *_window;
  }
  // Gives null for a name that is not found, which the tests use to check that an item is absent.
  QQuickItem* item(const char* name) { return _window->find(name); }
  void setStory(const Story& story) { _window->root->setProperty("story", QVariant::fromValue(story)); }
  void tapAt(QQuickItem* target) {
    // The centre is mapped to the scene so that a layer that is moved or turned is still hit.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(&_window->window, Qt::LeftButton, {}, centre.toPoint());
  }
  // Saves a look when ZELVO_SHOT_DIR names a folder.
  void keep(const QImage& shot, const QString& name) {
    const QString dir = qEnvironmentVariable("ZELVO_SHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    // A failed save marks the test as failed, but returns only from this helper.
    QVERIFY(shot.save(dir + "/" + name + ".png"));
  }

 private slots:
  void initTestCase() {
    AppFonts::install();
    // Handlers are global to the process, which is why cleanupTestCase() removes the same list
    // again.
    for (const QString& scheme : kCaughtSchemes) QDesktopServices::setUrlHandler(scheme, &_catcher, "open");
  }
  void cleanupTestCase() {
    for (const QString& scheme : kCaughtSchemes) QDesktopServices::unsetUrlHandler(scheme);
  }
  void init() { _catcher.opened.clear(); }
  void cleanup() {
    if (Overlays* overlays = Overlays::instance()) {
      overlays->dismissAll();
      // Overlays may take a while to close, so the window is kept until none is left.
      QTRY_COMPARE(overlays->count(), 0);
    }
    _window.reset();
  }

  // The showcase over its gradient: painted from the top-left colour to the
  // bottom-right one, every layer drawn, at a phone's size and a big one.
  void showcase_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("360x640") << QSize(360, 640);
    QTest::newRow("1080x1920") << QSize(1080, 1920);
  }
  void showcase() {
    QFETCH(QSize, size);
    open(size);
    setStory(showcaseStory());
    // Layer 11 is the last of the twelve, so its presence is taken as the sign that the page is
    // filled.
    QTRY_VERIFY(item("storyLayer_11"));
    QTest::qWait(20);
    const QImage shot = _window->window.grabWindow();
    keep(shot, QStringLiteral("showcase-%1x%2").arg(size.width()).arg(size.height()));
    // One pixel in from the corner the gradient has already moved a little from its first colour,
    // hence the wider tolerance of 16.
    QVERIFY(near(shot.pixel(1, 1), QColor("#6a3093"), 16));
    QVERIFY(near(shot.pixel(shot.width() - 2, shot.height() - 2), QColor("#a044ff"), 16));
    // All twelve layers, each at its natural size scaled with the width.
    const double s = size.width() / 360.0;
    for (int i = 0; i < 12; ++i) QVERIFY(item(qPrintable(QStringLiteral("storyLayer_%1").arg(i))));
    QQuickItem* poll = item("storyLayer_10");
    // A poll is 224 wide on a 360 page, so 672 at 1080.
    QCOMPARE(poll->width(), 224 * s);
    const QPointF centre = poll->mapToItem(item("page"), QPointF(poll->width() / 2, poll->height() / 2));
    QCOMPARE(centre.x(), size.width() * 0.5);
    // A layer's y is a percentage for its centre, not its top edge: at 69.5 percent the centre
    // lies at 444.8 on a page 640 high.
    QCOMPARE(centre.y(), size.height() * 0.695);
  }

  // Unknown maps are skipped without shifting ids; a layer at x 0, y 100 has
  // its centre on the bottom-left corner; turning keeps the centre.
  void placement() {
    open(QSize(720, 1280));
    const QJsonArray elements{QJsonObject{{"type", "sticker"}},
                              QJsonObject{{"type", "text"}, {"text", "Угол"}, {"x", 0}, {"y", 100}, {"rotate", 30}}};
    setStory(storyOf(QJsonObject{{"id", 1}, {"elements", elements}}));
    QTRY_VERIFY(item("storyLayer_1"));
    QVERIFY(!item("storyLayer_0"));
    QQuickItem* layer = item("storyLayer_1");
    QCOMPARE(layer->rotation(), 30.0);
    // mapToItem includes the rotation, so the centre lands on the corner only if the layer turns
    // around its own centre.
    const QPointF centre = layer->mapToItem(item("page"), QPointF(layer->width() / 2, layer->height() / 2));
    // QCOMPARE on doubles is relative and hardly allows any error next to 0, so a fixed margin is
    // used.
    QVERIFY(qAbs(centre.x()) < 0.01);
    QVERIFY(qAbs(centre.y() - 1280) < 0.01);
  }

  // Only http, https, mailto, tel and sms go to the system; the tap hits a
  // link layer only.
  void links_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opens");
    QTest::newRow("https") << "https://example.org/a?b=1" << true;
    QTest::newRow("http") << "http://example.org" << true;
    QTest::newRow("mailto") << "mailto:a@example.org" << true;
    QTest::newRow("tel") << "tel:+79990001122" << true;
    // Blanks are trimmed before the address is judged, and the opened address is compared with the
    // trimmed one.
    QTest::newRow("blanks around") << "  https://example.org  " << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("ftp") << "ftp://example.org" << false;
    QTest::newRow("relative") << "/stories/1" << false;
    // An allowed scheme is not enough: an address without a host, or one that does not parse,
    // stays closed.
    QTest::newRow("no host") << "https://" << false;
    QTest::newRow("invalid") << "http://exa mple.org" << false;
    QTest::newRow("empty") << "" << false;
  }
  void links() {
    QFETCH(QString, url);
    QFETCH(bool, opens);
    open(QSize(360, 640));
    // The layers sit at 30 and 60 percent of the height, far enough apart for each tap to hit just
    // one.
    const QJsonArray elements{QJsonObject{{"type", "link"}, {"url", url}, {"label", "Открыть"}, {"y", 30}},
                              QJsonObject{{"type", "mention"}, {"username", "anna"}, {"y", 60}}};
    setStory(storyOf(QJsonObject{{"id", 1}, {"elements", elements}}));
    QTRY_VERIFY(item("storyLayer_1"));
    // The mention is tapped first and has to add nothing, so a row that opens ends with one
    // address, not two.
    tapAt(item("storyLayer_1"));
    tapAt(item("storyLayer_0"));
    // A refused link gives no signal to wait for, so a short pause leaves time for an unwanted
    // opening to show up.
    QTest::qWait(20);
    QCOMPARE(_catcher.opened.size(), opens ? 1 : 0);
    if (opens) QCOMPARE(_catcher.opened.first(), QUrl(url.trimmed()));
  }

  // A layer's picture is built once per look and size: a bar changing over
  // it, moving or turning a layer builds nothing; a new size does.
  void picturesBuiltOncePerLook() {
    open(QSize(1080, 1920));
    setStory(showcaseStory());
    QTRY_VERIFY(item("storyLayer_11"));
    // Grabbing forces a full frame, so every picture is built before the count is taken.
    _window->window.grabWindow();
    // The count is a running total for the process, so only differences from this value mean
    // anything.
    const quint64 built = StoryLayerPicture::builtCount();
    for (int w : {100, 500, 1080}) {
      _window->root->setProperty("barWidth", w);
      _window->window.grabWindow();
    }
    QQuickItem* emoji = item("storyLayer_6");
    emoji->setRotation(40);
    emoji->setX(emoji->x() + 30);
    _window->window.grabWindow();
    QCOMPARE(StoryLayerPicture::builtCount(), built);
    _window->window.resize(720, 1280);
    QTRY_COMPARE(_window->root->width(), 720.0);
    _window->window.grabWindow();
    // Going from 1080 to 720 wide changes the scale from 3 to 2, so each of the twelve layers is
    // built again. The exact sum also fails if a layer is built twice.
    QCOMPARE(StoryLayerPicture::builtCount(), built + 12);
  }

  void contentKinds_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("media");
    QTest::addColumn<QString>("shown");
    QTest::newRow("picture") << "image" << "good" << "storyPicture";
    QTest::newRow("broken picture") << "image" << "missing" << "storyPictureFailed";
    QTest::newRow("video") << "video" << "good" << "storyVideoUnavailable";
    QTest::newRow("photo kind") << "photo" << "good" << "storyText";
    QTest::newRow("image without media") << "image" << "" << "storyText";
  }
  void contentKinds() {
    QFETCH(QString, kind);
    QFETCH(QString, media);
    QFETCH(QString, shown);
    // Has to live until the end of the test, because the picture is loaded from it after the
    // window opens.
    QTemporaryDir dir;
    const QString good = dir.filePath("p.png");
    // 90 by 160 has the proportions of the 360 by 640 page, so the picture can fill it without
    // bars.
    QImage red(90, 160, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(good));
    QJsonObject json{{"id", 3}, {"kind", kind}, {"text", "Привет"}, {"background", "#10B981"}};
    if (media == "good") json["media_url"] = QUrl::fromLocalFile(good).toString();
    // The address is well formed but no such file exists, which leads to the failed state and not
    // to the text page.
    if (media == "missing") json["media_url"] = QUrl::fromLocalFile(dir.filePath("none.png")).toString();
    open(QSize(360, 640));
    setStory(storyOf(json));
    QTRY_VERIFY(item(qPrintable(shown)) && item(qPrintable(shown))->isVisible());
    // A visible picture may still be loading; 1 is Image.Ready in QML, and only then are its
    // pixels worth checking.
    if (shown == "storyPicture") QTRY_COMPARE(item("storyPicture")->property("status").toInt(), 1);
    // All four items have to exist at all times with just one visible, as the hidden ones are
    // dereferenced too.
    for (const char* other : {"storyPicture", "storyPictureFailed", "storyVideoUnavailable", "storyText"})
      if (shown != other) QVERIFY2(!item(other)->isVisible(), other);
    QTest::qWait(20);
    const QImage shot = _window->window.grabWindow();
    if (shown == "storyPicture") QVERIFY(near(shot.pixel(180, 320), Qt::red));
    if (shown == "storyText") QVERIFY(near(shot.pixel(4, 4), QColor("#10B981")));
  }

  // The placeholder viewer shows the chosen group's first story; a chosen
  // group without stories closes at once and shows nothing.
  void viewerPlaysOnlyGroupsWithStories_data() {
    QTest::addColumn<int>("chosen");
    QTest::addColumn<QString>("author");
    QTest::newRow("with stories") << 2 << "Вера";
    QTest::newRow("without stories") << 1 << "";
  }
  void viewerPlaysOnlyGroupsWithStories() {
    QFETCH(int, chosen);
    QFETCH(QString, author);
    // The group at index 1 has no stories. Choosing 2 therefore has to reach "Вера", although she
    // is second among the groups that are played.
    const QByteArray feed = R"({"data":[
        {"user":{"id":2,"name":"Борис"},"stories":[{"id":5,"background":"sunset","text":"Первая"}]},
        {"user":{"id":4,"name":"Пустой"},"stories":[]},
        {"user":{"id":3,"name":"Вера"},"stories":[{"id":7,"kind":"text","text":"Вторая"}]}]})";
    const QList<StoryGroup> groups = *StoryGroup::listFromReply(QJsonDocument::fromJson(feed).object());
    QVariantList values;
    for (const StoryGroup& g : groups) values << QVariant::fromValue(g);
    open(QSize(1000, 800), kViewerHost);
    // A QML function with untyped parameters takes QVariant arguments, so the index is passed as
    // one too.
    QMetaObject::invokeMethod(_window->root.get(), "openViewer", Q_ARG(QVariant, values), Q_ARG(QVariant, chosen));
    if (author.isEmpty()) {
      QTRY_COMPARE(Overlays::instance()->count(), 0);
      return;
    }
    QTRY_VERIFY(item("StoryViewerScreen"));
    QCOMPARE(item("storyViewerAuthor")->property("text").toString(), author);
    QTRY_COMPARE(item("storyText")->property("text").toString(), QString("Вторая"));
    // A viewer that closed itself by mistake would do so shortly after opening, so the overlay is
    // counted again after a pause.
    QTest::qWait(300);
    QCOMPARE(Overlays::instance()->count(), 1);
  }

  // The demo as the run command shows it: each author from the feed, in both
  // themes, as a card on a wide window and as a page on a narrow one.
  void demoLooks_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QSize>("size");
    QTest::newRow("light wide") << "light" << QSize(1100, 800);
    QTest::newRow("dark wide") << "dark" << QSize(1100, 800);
    QTest::newRow("light narrow") << "light" << QSize(420, 780);
    QTest::newRow("dark narrow") << "dark" << QSize(420, 780);
  }
  void demoLooks() {
    QFETCH(QString, theme);
    QFETCH(QSize, size);
    // Declared before the client, so it is destroyed after it and still runs while the client
    // winds down.
    LocalService service;
    QVERIFY(service.start());
    test::SignedInClient client(service, 1);
    QVERIFY(client.signedIn());
    ThemeController::instance()->setMode(themeModeFromName(theme), false);
    open(size, kViewerHost, client.container.get(), service.baseUrl());
    StoriesRepository& repo = client.container->read(storiesRepositoryProvider);
    const auto feed = test::awaitTask(repo.feed());
    QVERIFY(feed.ok());
    QVariantList values;
    for (const StoryGroup& g : *feed.value) values << QVariant::fromValue(g);
    const QString dir = qEnvironmentVariable("ZELVO_SHOT_DIR");
    for (int i = 0; i < values.size(); ++i) {
      const StoryGroup& g = (*feed.value)[i];
      // The index counts all groups of the feed, empty ones included, and the viewer finds the
      // place among the played ones.
      QMetaObject::invokeMethod(_window->root.get(), "openViewer", Q_ARG(QVariant, values), Q_ARG(QVariant, i));
      if (g.stories.isEmpty()) {
        QTRY_COMPARE(Overlays::instance()->count(), 0);
        continue;
      }
      QTRY_VERIFY(item("StoryViewerScreen"));
      // The loading item may be absent or just hidden, and either means that loading is over.
      QTRY_VERIFY(!item("storyPictureLoading") || !item("storyPictureLoading")->isVisible());
      if (storyContentKind(g.stories.first()) == StoryContentKind::Picture)
        QTRY_VERIFY(item("storyPicture")->property("status").toInt() == 1);
      if (!dir.isEmpty()) {
        // The pause only lets the look settle for a saved picture, so runs without a folder skip
        // it.
        QTest::qWait(250);
        keep(_window->window.grabWindow(),
             QStringLiteral("viewer-%1-%2-%3").arg(theme, size.width() > 700 ? "wide" : "narrow").arg(g.user.id));
      }
      // Each author needs an empty screen: with the last viewer still open, item() could find its
      // parts in place of the new ones.
      Overlays::instance()->dismissAll();
      QTRY_COMPARE(Overlays::instance()->count(), 0);
    }
    // The theme controller is shared by the whole process, so the light theme is set again for
    // whatever runs next.
    ThemeController::instance()->setMode(ThemeMode::Light, false);
    // The window loads pictures through this client and service, which end with this method, so it
    // has to go before them.
    _window.reset();
  }
};

// UrlCatcher and the test class both carry Q_OBJECT in this .cpp file, so the moc file has to be
// included after them.
QTEST_MAIN(StoryRenderingTest)
#include "tst_story_rendering.moc"
