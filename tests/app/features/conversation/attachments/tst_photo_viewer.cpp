// The photo viewer: fade by drag offset, closing by drag, tap and button,
// zoom that turns a drag into panning, and the token rule for its picture.
#include <QtTest>

#include "attachment_fixture.h"
#include "features/conversation/presentation/attachments/photo_viewer.h"
#include "local_service/demo/media_files.h"

using namespace zelvo;
namespace media = local_service::media;

// Sends mouse and wheel events to a viewer opened through the overlay stack, then reads back its
// PhotoViewerState and its named QML items. open() pushes the route and waits for the item,
// stateOf() reaches the state behind it, drag() plays a swipe and closing() asks the overlay model
// what came of it. The fixture is started before and stopped after each data row. The fade, zoom
// flag and address rules are also checked directly on PhotoViewerState, with no gesture involved.
class TestPhotoViewer : public QObject {
  Q_OBJECT

  test::AttachmentFixture _f;
  // Presses, wheel turns and most clicks land here. The longest swipes, 200 px up and 230 px down,
  // run from y 300 to y 100 and y 530.
  QPoint _centre{400, 300};

  // The route hands the address on through the nested "properties" map. Returns null if the item
  // has not appeared by the deadline, so callers check the result before using it.
  QQuickItem* open(const QString& url) {
    Overlays::instance()->pushRoute(QStringLiteral("PhotoViewer"),
                                    {{QStringLiteral("properties"), QVariantMap{{QStringLiteral("url"), url}}}});
    QQuickItem* viewer = nullptr;
    if (!QTest::qWaitFor([&] { return (viewer = _f.find(QStringLiteral("photoViewer"))) != nullptr; }, test::deadline(5000))) return nullptr;
    return viewer;
  }
  // Null when the property is missing or holds another type, since qobject_cast then fails.
  PhotoViewerState* stateOf(QQuickItem* viewer) const {
    return qobject_cast<PhotoViewerState*>(viewer->property("viewerState").value<QObject*>());
  }
  // The viewer's entry is closing, or gone.
  bool closing() const {
    // The cast is unchecked, so it relies on entries() handing out an OverlayEntryModel. The empty
    // test comes first because an entry that has finished closing leaves the list, and first()
    // needs an element.
    const auto& entries = static_cast<OverlayEntryModel*>(Overlays::instance()->entries())->entries();
    return entries.isEmpty() || entries.first()->closing();
  }

  // A mouse drag from the centre, dy in steps of 10 px and the rest.
  void drag(int dy, bool release = true) {
    // For dy = 119 the moves go 10, 20 up to 110, where 9 px remain and the loop stops; the last
    // move then lands on 119 exactly. That exact landing is what lets dragEnd() test either side
    // of the limit. With release false the button stays down and the caller must release it.
    QTest::mousePress(_f.window.get(), Qt::LeftButton, {}, _centre);
    const int step = dy > 0 ? 10 : -10;
    int moved = 0;
    while (qAbs(dy - moved) > 10) {
      moved += step;
      QTest::mouseMove(_f.window.get(), _centre + QPoint(0, moved));
    }
    QTest::mouseMove(_f.window.get(), _centre + QPoint(0, dy));
    if (release) QTest::mouseRelease(_f.window.get(), Qt::LeftButton, {}, _centre + QPoint(0, dy));
  }

 private slots:
  void init() { QVERIFY(_f.start()); }
  void cleanup() { _f.stop(); }

  void fade_data() {
    QTest::addColumn<qreal>("offset");
    QTest::addColumn<qreal>("fade");
    QTest::newRow("at rest") << 0.0 << 1.0;
    QTest::newRow("half way down") << 132.0 << 0.5;
    QTest::newRow("half way up") << -132.0 << 0.5;
    // The fade falls linearly to zero over 264 px but is held at 0.35. At 171 px it is 1 - 171 /
    // 264, about 0.352; the floor is reached at 0.65 * 264 = 171.6.
    QTest::newRow("just above the floor") << 171.0 << 1.0 - 171.0 / 264.0;
    QTest::newRow("the floor at 171.6") << 171.6 << 0.35;
    QTest::newRow("beyond the floor") << 400.0 << 0.35;
    QTest::newRow("beyond, up") << -1000.0 << 0.35;
  }
  void fade() {
    QFETCH(qreal, offset);
    QFETCH(qreal, fade);
    QVERIFY(qAbs(PhotoViewerState::fadeFor(offset) - fade) < 1e-9);
  }

  void dragEnd_data() {
    QTest::addColumn<int>("dy");
    QTest::addColumn<bool>("closes");
    // The limit is 120 px in either direction and is itself included, so the rows sit one pixel
    // apart.
    QTest::newRow("119 down springs back") << 119 << false;
    QTest::newRow("119 up springs back") << -119 << false;
    QTest::newRow("120 up closes") << -120 << true;
    QTest::newRow("120 down closes") << 120 << true;
  }
  void dragEnd() {
    QFETCH(int, dy);
    QFETCH(bool, closes);
    QQuickItem* viewer = open(_f.mediaUrl(media::kPhotoLandscape));
    QVERIFY(viewer);
    PhotoViewerState* state = stateOf(viewer);
    QVERIFY(state);
    // The button is held so that offset and fade can be read in mid-drag; the release below then
    // decides the outcome.
    drag(dy, false);
    QCOMPARE(state->offset(), qreal(dy));
    QCOMPARE(_f.find("photoViewerBackground")->opacity(), PhotoViewerState::fadeFor(dy));
    QTest::mouseRelease(_f.window.get(), Qt::LeftButton, {}, _centre + QPoint(0, dy));
    if (closes) {
      QVERIFY(closing());
      // Closing starts with the release itself, but the entry leaves the stack later, hence the
      // polling here and not above.
      QTRY_COMPARE(Overlays::instance()->count(), 0);
    } else {
      QCOMPARE(state->offset(), 0.0);
      QVERIFY(!closing());
    }
  }

  void fadeFloorWhileDragging() {
    QQuickItem* viewer = open(_f.mediaUrl(media::kPhotoLandscape));
    QVERIFY(viewer);
    // Unclamped, 230 px would give 1 - 230 / 264, about 0.13, so both items must show the floor
    // instead.
    drag(230, false);
    QCOMPARE(_f.find("photoViewerBackground")->opacity(), 0.35);
    QCOMPARE(_f.find("photoViewerClose")->opacity(), 0.35);
    QTest::mouseRelease(_f.window.get(), Qt::LeftButton, {}, _centre + QPoint(0, 230));
  }

  // Zoomed in, a swipe pans the picture and never closes; a tap still does.
  void zoomedSwipePans() {
    QQuickItem* viewer = open(_f.mediaUrl(media::kPhotoLandscape));
    QVERIFY(viewer);
    PhotoViewerState* state = stateOf(viewer);
    QSignalSpy zoomed(state, &PhotoViewerState::zoomedChanged);
    QQuickItem* zoom = _f.find("photoViewerZoom");
    for (int i = 0; i < 12; ++i) {
      // An angle delta of 120 is one wheel notch. Twelve of them are more than the zoom needs, so
      // the scale has to stop at its upper bound.
      QWheelEvent wheel(_centre, _f.window->mapToGlobal(_centre), {}, QPoint(0, 120), Qt::NoButton, {},
                        Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(_f.window.get(), &wheel);
    }
    QCOMPARE(zoom->scale(), 4.0);  // at most 4
    QVERIFY(state->zoomed());
    QCOMPARE(zoomed.count(), 1);  // changed once, when it flipped
    // At normal size 200 px would be well past the 120 px limit and close the viewer. Here the
    // offset stays at 0 and the zoomed item itself moves up.
    drag(-200);
    QCOMPARE(state->offset(), 0.0);
    QVERIFY(zoom->y() < 0);
    QVERIFY(!closing());
    QTest::mouseClick(_f.window.get(), Qt::LeftButton, {}, _centre);
    QVERIFY(closing());
  }

  void zoomFlag_data() {
    QTest::addColumn<qreal>("x");
    QTest::addColumn<qreal>("y");
    QTest::addColumn<bool>("zoomed");
    QTest::newRow("at 1") << 1.0 << 1.0 << false;
    // The flag needs a scale above 1.01, so 1.01 itself still counts as not zoomed; one axis over
    // it is enough.
    QTest::newRow("at 1.01") << 1.01 << 1.0 << false;
    QTest::newRow("above 1.01 on one axis") << 1.0 << 1.02 << true;
    QTest::newRow("at 4") << 4.0 << 4.0 << true;
  }
  void zoomFlag() {
    QFETCH(qreal, x);
    QFETCH(qreal, y);
    QFETCH(bool, zoomed);
    PhotoViewerState state;
    QSignalSpy changed(&state, &PhotoViewerState::zoomedChanged);
    state.zoomEnded(x, y);
    // The same scale is reported twice to show that the signal follows a change of the flag, not
    // each call.
    state.zoomEnded(x, y);
    QCOMPARE(state.zoomed(), zoomed);
    QCOMPARE(changed.count(), zoomed ? 1 : 0);
    // Zoomed, drags do not move the picture.
    state.dragBy(50);
    QCOMPARE(state.offset(), zoomed ? 0.0 : 50.0);
    state.dragCanceled();
    QCOMPARE(state.offset(), 0.0);
  }

  void tapAndButtonClose_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("tap on the picture") << "photoViewerPicture";
    QTest::newRow("close button") << "photoViewerClose";
  }
  void tapAndButtonClose() {
    QFETCH(QString, target);
    QQuickItem* viewer = open(_f.mediaUrl(media::kPhotoLandscape));
    QVERIFY(viewer);
    QQuickItem* item = _f.find(target);
    // mouseClick() wants window coordinates, and scene coordinates are the same thing for items in
    // this window.
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(_f.window.get(), Qt::LeftButton, {}, at.toPoint());
    QVERIFY(closing());
    QTRY_COMPARE(Overlays::instance()->count(), 0);
  }

  // The full picture loads with the token from the service's origin only;
  // a failure shows "image-off".
  // Only pictures from the network: a message never names a local file.
  void source_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("loads");
    QTest::newRow("http") << "http://127.0.0.1:1/media/files/a.jpg" << true;
    QTest::newRow("https") << "https://cdn.example.org/a.jpg" << true;
    QTest::newRow("local file") << "file:///etc/passwd" << false;
    QTest::newRow("resource") << "qrc:/qt/qml/Zelvo/app/ZelvoApp.qml" << false;
    QTest::newRow("relative") << "media/files/a.jpg" << false;
    QTest::newRow("empty") << "" << false;
  }
  void source() {
    QFETCH(QString, url);
    QFETCH(bool, loads);
    // The accepted addresses go no further than this check, so those rows never open a viewer or
    // touch the network. The refused ones, apart from the empty one, are also opened and must show
    // the failure at once, without a loading phase.
    QCOMPARE(!PhotoViewerState::sourceFor(url).isEmpty(), loads);
    if (!loads && !url.isEmpty()) {
      QQuickItem* viewer = open(url);
      QVERIFY(viewer);
      QVERIFY(_f.find("photoViewerFailed")->isVisible());
      QVERIFY(!_f.find("photoViewerLoading")->isVisible());
    }
  }

  void pictureAndOrigin_data() {
    QTest::addColumn<bool>("foreign");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("shown");
    QTest::newRow("service origin") << false << media::kPhotoLandscape << "photoViewerPicture";
    QTest::newRow("missing") << false << media::kMissingPhoto << "photoViewerFailed";
    // The key is the same as in the first row and only the origin differs, so the failure comes
    // from where the picture is served.
    QTest::newRow("another origin") << true << media::kPhotoLandscape << "photoViewerFailed";
  }
  void pictureAndOrigin() {
    QFETCH(bool, foreign);
    QFETCH(QString, key);
    QFETCH(QString, shown);
    QQuickItem* viewer = open(_f.mediaUrl(key, foreign));
    QVERIFY(viewer);
    QVERIFY(_f.find("photoViewerLoading")->isVisible());
    QQuickItem* picture = _f.find("photoViewerPicture");
    // Loaded or failed (the picture starts at Null until the page has its size).
    QTRY_VERIFY(picture->property("status").toInt() == 1 || picture->property("status").toInt() == 3);
    QVERIFY(!_f.find("photoViewerLoading")->isVisible());
    QCOMPARE(_f.find("photoViewerFailed")->isVisible(), shown == "photoViewerFailed");
    if (shown == "photoViewerPicture") QCOMPARE(picture->property("status").toInt(), 1);  // ready
    // The request is looked up on the server that owns the address. The foreign one must have been
    // asked too, which shows that the token was left off and not that the fetch was skipped.
    const auto request = (foreign ? _f.foreign : _f.service)->lastRequest(QStringLiteral("/media/files/"));
    QVERIFY(request);
    QCOMPARE(request->header("authorization"), foreign ? QByteArray() : "Bearer " + _f.token.toUtf8());
  }
};

QTEST_MAIN(TestPhotoViewer)
#include "tst_photo_viewer.moc"
