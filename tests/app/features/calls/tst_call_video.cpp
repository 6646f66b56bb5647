// The call's video views and buttons on the software scene graph: frames
// drawn fitted, turned and mirrored, drawn again only on a new frame while
// shown; the preview's tile sizes; the buttons' hover and press looks.
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtTest>

#include "core/theme/app_fonts.h"
#include "features/calls/presentation/call_backdrop_blur.h"
#include "features/calls/presentation/call_video_view.h"
#include "support/call_test_renderer.h"
#include "support/quick_find.h"

using namespace zelvo;

namespace {

// The views inside a plain window, with two renderers the page reads.
class VideoWindow {
 public:
  VideoWindow(QSize size, const QByteArray& body) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    window.resize(size);
    window.setColor(Qt::black);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Zelvo\nItem {\n    anchors.fill: parent\n"
                      "    property QtObject first: null\n    property QtObject second: null\n" +
                          body + "\n}\n",
                      QUrl(QStringLiteral("qrc:/call_video_window.qml")));
    root.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!root) qFatal("%s", qPrintable(component.errorString()));
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, test::deadline(5000))) qWarning("window not exposed");
  }
  QQuickItem* find(const char* name) const { return test::findItem(root.get(), QString::fromLatin1(name)); }
  void set(const char* name, QObject* value) { root->setProperty(name, QVariant::fromValue(value)); }
  QImage grab() { return window.grabWindow(); }

  QQmlEngine engine;
  QQuickWindow window;
  std::unique_ptr<QQuickItem> root;
};

// A frame with a red left half and a blue right half: mirroring and turning show.
QImage halves(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.fillRect(QRect(0, 0, size.width() / 2, size.height()), QColor(220, 30, 30));
  p.fillRect(QRect(size.width() / 2, 0, size.width() - size.width() / 2, size.height()), QColor(30, 30, 220));
  return image;
}

bool isRed(QRgb c) { return qRed(c) > 150 && qBlue(c) < 100; }
bool isBlue(QRgb c) { return qBlue(c) > 150 && qRed(c) < 100; }
bool isBlack(QRgb c) { return qRed(c) < 20 && qGreen(c) < 20 && qBlue(c) < 20; }

}  // namespace

class CallVideoTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppFonts::install();
  }

  void tileSize_data() {
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSizeF>("tile");
    QTest::newRow("16:9") << 16.0 / 9 << QSizeF(168, 94.5);
    QTest::newRow("4:3") << 4.0 / 3 << QSizeF(168, 126);
    QTest::newRow("square") << 1.0 << QSizeF(168, 168);
    QTest::newRow("3:4") << 3.0 / 4 << QSizeF(112, 149.333333);
    QTest::newRow("9:16") << 9.0 / 16 << QSizeF(94.5, 168);
    QTest::newRow("zero") << 0.0 << QSizeF(112, 168);
    QTest::newRow("negative") << -2.0 << QSizeF(112, 168);
    QTest::newRow("nan") << qQNaN() << QSizeF(112, 168);
    QTest::newRow("infinite") << qInf() << QSizeF(112, 168);
  }
  void tileSize() {
    QFETCH(double, ratio);
    QFETCH(QSizeF, tile);
    const QSizeF got = CallVideoGeometry::tileSize(ratio);
    QVERIFY2(qAbs(got.width() - tile.width()) < 0.01 && qAbs(got.height() - tile.height()) < 0.01,
             qPrintable(QString("%1 x %2").arg(got.width()).arg(got.height())));
  }

  void aspectRatio_data() {
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<double>("ratio");
    QTest::newRow("landscape") << 1280.0 << 720.0 << 0 << 16.0 / 9;
    QTest::newRow("turned 90") << 1280.0 << 720.0 << 90 << 0.5625;
    QTest::newRow("turned 180") << 1280.0 << 720.0 << 180 << 16.0 / 9;
    QTest::newRow("turned 270") << 640.0 << 480.0 << 270 << 0.75;
    QTest::newRow("no frame") << 0.0 << 0.0 << 0 << 0.0;
    QTest::newRow("no height") << 640.0 << 0.0 << 90 << 0.0;
  }
  void aspectRatio() {
    QFETCH(double, w);
    QFETCH(double, h);
    QFETCH(int, rotation);
    QFETCH(double, ratio);
    QCOMPARE(CallVideoGeometry::aspectRatio(w, h, rotation), ratio);
  }

  // Before its first frame the surface shows its fallback and the preview
  // takes no space; with frames both show the video at its aspect.
  void fallbackUntilFirstFrame() {
    VideoWindow w(QSize(640, 480), "      CallVideoSurface {\n"
          "          objectName: \"surface\"; anchors.fill: parent; renderer: first\n"
          "          fallback: Component { Rectangle { objectName: \"backdrop\"; color: \"#204060\" } }\n"
          "      }\n"
          "      LocalVideoPip { objectName: \"pip\"; x: 400; y: 20; renderer: second; mirror: true }\n");
    test::CallTestRenderer remote, local;
    w.set("first", &remote);
    w.set("second", &local);
    QTRY_VERIFY(w.find("backdrop"));
    QCOMPARE(w.find("pip")->width(), 0.0);
    QCOMPARE(w.find("pip")->height(), 0.0);

    remote.push(halves(QSize(1280, 720)));
    local.push(halves(QSize(320, 180)));
    QTRY_VERIFY(!w.find("backdrop"));
    QTRY_COMPARE(w.find("pip")->width(), 168.0);
    QCOMPARE(w.find("pip")->height(), 94.5);
    const QImage shot = w.grab();
    // 640 x 360 of video centred in 640 x 480: bars above and below.
    QVERIFY(isBlack(shot.pixel(320, 30)));
    QVERIFY(isRed(shot.pixel(100, 240)));
    QVERIFY(isBlue(shot.pixel(540, 240)));
    // The preview is mirrored: blue on its left.
    QVERIFY(isBlue(shot.pixel(420, 67)));
    QVERIFY(isRed(shot.pixel(548, 67)));
    // Its corners are rounded: the very corner is not video.
    QVERIFY(!isBlue(shot.pixel(401, 21)));

    // The renderer losing its frame size returns to the fallback.
    remote.push(QImage());
    QTRY_VERIFY(w.find("backdrop"));
  }

  // A frame turned by 90 stands upright and fitted; by 180 it is flipped.
  void rotation_data() {
    QTest::addColumn<int>("rotation");
    QTest::addColumn<bool>("mirror");
    QTest::addColumn<QRect>("videoArea");
    QTest::addColumn<bool>("redOnTop");
    QTest::addColumn<bool>("redOnLeft");
    // 1280 x 720 turned fits 400 x 400 as 225 x 400.
    QTest::newRow("90") << 90 << false << QRect(88, 0, 225, 400) << true << false;
    QTest::newRow("270") << 270 << false << QRect(88, 0, 225, 400) << false << false;
    QTest::newRow("180") << 180 << false << QRect(0, 88, 400, 225) << false << false;
    QTest::newRow("0 mirrored") << 0 << true << QRect(0, 88, 400, 225) << false << false;
    QTest::newRow("0") << 0 << false << QRect(0, 88, 400, 225) << false << true;
  }
  void rotation() {
    QFETCH(int, rotation);
    QFETCH(bool, mirror);
    QFETCH(QRect, videoArea);
    QFETCH(bool, redOnTop);
    QFETCH(bool, redOnLeft);
    VideoWindow w(QSize(400, 400), "      CallVideoView { objectName: \"view\"; anchors.fill: parent; renderer: first }\n");
    test::CallTestRenderer r;
    w.find("view")->setProperty("mirror", mirror);
    w.set("first", &r);
    r.push(halves(QSize(1280, 720)), rotation);
    QTRY_COMPARE(w.find("view")->property("paintCount").toInt(), 1);
    const QImage shot = w.grab();
    const QPoint c = videoArea.center();
    QVERIFY(isBlack(shot.pixel(videoArea.left() > 0 ? videoArea.left() / 2 : c.x(),
                               videoArea.top() > 0 ? videoArea.top() / 2 : c.y())));
    if (videoArea.height() > videoArea.width()) {
      // Portrait: the halves lie above each other.
      const QRgb top = shot.pixel(c.x(), videoArea.top() + 40), bottom = shot.pixel(c.x(), videoArea.bottom() - 40);
      QVERIFY(redOnTop ? isRed(top) && isBlue(bottom) : isBlue(top) && isRed(bottom));
    } else {
      const QRgb left = shot.pixel(videoArea.left() + 40, c.y()), right = shot.pixel(videoArea.right() - 40, c.y());
      QVERIFY(redOnLeft ? isRed(left) && isBlue(right) : isBlue(left) && isRed(right));
    }
  }

  // One drawing per new frame while shown; none while hidden, the newest
  // once shown again; a size change alone takes no frame.
  void drawsOnlyNewFramesWhileVisible() {
    VideoWindow w(QSize(320, 240), "      CallVideoView { objectName: \"view\"; anchors.fill: parent; renderer: first }\n");
    test::CallTestRenderer r;
    QQuickItem* view = w.find("view");
    w.set("first", &r);
    const auto paints = [view] { return view->property("paintCount").toInt(); };
    r.push(halves(QSize(320, 180)));
    QTRY_COMPARE(paints(), 1);
    QTest::qWait(100);
    QCOMPARE(paints(), 1);
    for (int i = 0; i < 3; ++i) {
      r.push(halves(QSize(320, 180)));
      QTRY_COMPARE(paints(), 2 + i);
    }
    const int taken = r.taken;
    view->setVisible(false);
    r.push(halves(QSize(320, 180)));
    r.push(halves(QSize(320, 180)));
    QTest::qWait(100);
    QCOMPARE(paints(), 4);
    QCOMPARE(r.taken, taken);
    view->setVisible(true);
    QTRY_COMPARE(paints(), 5);
    QCOMPARE(r.taken, taken + 1);
    w.window.resize(400, 300);
    w.root->setSize(QSizeF(400, 300));
    QTest::qWait(100);
    QCOMPARE(paints(), 5);
  }

  // Hover dims a white (not active) fill to 88 % and brightens a glass
  // (active) one to 28 %; a press shrinks the button, and dragging off
  // before the release restores it without a tap.
  void buttonStates_data() {
    QTest::addColumn<bool>("active");
    QTest::addColumn<double>("rest");
    QTest::addColumn<double>("hovered");
    QTest::newRow("active") << true << 0.16 << 0.28;
    QTest::newRow("not active") << false << 1.0 << 0.88;
  }
  void buttonStates() {
    QFETCH(bool, active);
    QFETCH(double, rest);
    QFETCH(double, hovered);
    VideoWindow w(QSize(300, 200), "      property int taps: 0\n"
          "      property int hangups: 0\n"
          "      CallControlBar {\n"
          "          objectName: \"bar\"; anchors.centerIn: parent\n"
          "          GlassCallButton { objectName: \"glass\"; iconName: \"mic\"; active: false; tooltip: \"Выключить микрофон\"; onTapped: taps++ }\n"
          "          HangupButton { objectName: \"hangup\"; tooltip: \"Завершить\"; onTapped: hangups++ }\n"
          "      }\n");
    QQuickItem* glass = w.find("glass");
    glass->setProperty("active", active);
    QTRY_COMPARE(glass->property("fillOpacity").toDouble(), rest);
    const QPoint centre = glass->mapToScene(QPointF(24, 24)).toPoint();
    QTest::mouseMove(&w.window, centre);
    QTRY_COMPARE(glass->property("fillOpacity").toDouble(), hovered);
    QTest::mouseMove(&w.window, QPoint(5, 5));
    QTRY_COMPARE(glass->property("fillOpacity").toDouble(), rest);

    QQuickItem* circle = w.find("glassCircle");
    QTest::mousePress(&w.window, Qt::LeftButton, {}, centre);
    QTRY_COMPARE(circle->scale(), 0.92);
    QTest::mouseMove(&w.window, QPoint(5, 5));
    QTest::mouseRelease(&w.window, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_COMPARE(circle->scale(), 1.0);
    QCOMPARE(w.root->property("taps").toInt(), 0);
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, centre);
    QTRY_COMPARE(w.root->property("taps").toInt(), 1);

    QQuickItem* hangup = w.find("hangupPill");
    QCOMPARE(hangup->width(), 68.0);
    QCOMPARE(hangup->height(), 48.0);
    // 8 px between round buttons, 12 before hang-up.
    const qreal gap = hangup->mapToScene(QPointF(0, 0)).x() - glass->mapToScene(QPointF(48, 0)).x();
    QCOMPARE(gap, 12.0);
    QTest::mouseClick(&w.window, Qt::LeftButton, {}, hangup->mapToScene(QPointF(34, 24)).toPoint());
    QTRY_COMPARE(w.root->property("hangups").toInt(), 1);
  }

  // The bar's soft shadow shows below it, outside the layer the bar is drawn in.
  void barShadowOutsideItsLayer() {
    VideoWindow w(QSize(300, 200), "      Rectangle { anchors.fill: parent; color: \"#ffffff\" }\n"
          "      CallControlBar {\n"
          "          objectName: \"bar\"; anchors.centerIn: parent\n"
          "          GlassCallButton { iconName: \"mic\"; tooltip: \"Выключить микрофон\" }\n"
          "          HangupButton { tooltip: \"Завершить\" }\n"
          "      }\n");
    QQuickItem* bar = w.find("bar");
    QVERIFY(w.find("callBarLayer")->property("layer").value<QObject*>()->property("enabled").toBool());
    QTest::qWait(50);
    const QImage shot = w.grab();
    const QPointF below = bar->mapToScene(QPointF(bar->width() / 2, bar->height() + 6));
    const QPointF beside = bar->mapToScene(QPointF(-4, bar->height() / 2 + 6));
    const QPointF far = bar->mapToScene(QPointF(bar->width() / 2, bar->height() + 40));
    QVERIFY2(qRed(shot.pixel(below.toPoint())) < 235, qPrintable(QString::number(qRed(shot.pixel(below.toPoint())))));
    QVERIFY2(qRed(shot.pixel(beside.toPoint())) < 250, qPrintable(QString::number(qRed(shot.pixel(beside.toPoint())))));
    QCOMPARE(qRed(shot.pixel(far.toPoint())), 255);
  }

  // The blur of a black-and-white edge: a sigma of 28 reaches about three
  // sigmas either side of it, the middle grey, the far sides untouched.
  void backdropBlurOfAnEdge_data() {
    QTest::addColumn<int>("offset");  // from the edge, in full-size pixels
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::newRow("far on the black side") << -120 << 0 << 3;
    QTest::newRow("one sigma into the black") << -28 << 20 << 70;
    QTest::newRow("at the edge") << 0 << 100 << 155;
    QTest::newRow("one sigma into the white") << 28 << 185 << 235;
    QTest::newRow("far on the white side") << 120 << 252 << 255;
  }
  void backdropBlurOfAnEdge() {
    QFETCH(int, offset);
    QFETCH(int, low);
    QFETCH(int, high);
    const qreal scale = CallBackdropBlur::kScale;
    QImage edge(QSize(800, 40) * scale, QImage::Format_RGB32);
    edge.fill(Qt::white);
    QPainter(&edge).fillRect(QRect(0, 0, edge.width() / 2, edge.height()), Qt::black);
    const QImage blurred = CallBackdropBlur::blurSnapshot(edge, 28, scale);
    QCOMPARE(blurred.size(), edge.size());
    QCOMPARE(blurred.format(), QImage::Format_ARGB32_Premultiplied);
    const int x = int(std::lround((400 + offset) * scale));
    const int value = qRed(blurred.pixel(std::clamp(x, 0, blurred.width() - 1), blurred.height() / 2));
    QVERIFY2(value >= low && value <= high, qPrintable(QString::number(value)));
    QVERIFY(CallBackdropBlur::blurSnapshot({}, 28, scale).isNull());
  }

  // On the software renderer the item takes one snapshot of its source,
  // blurs it and draws it; frames after that take none.
  void backdropBlurOnce() {
    VideoWindow w(QSize(400, 200), "      Item {\n"
          "          id: pages; objectName: \"pages\"; anchors.fill: parent\n"
          "          Rectangle { width: parent.width / 2; height: parent.height; color: \"#000000\" }\n"
          "          Rectangle { x: parent.width / 2; width: parent.width / 2; height: parent.height; color: \"#ffffff\" }\n"
          "      }\n"
          "      property bool showBlur: false\n"
          "      Loader {\n"
          "          anchors.fill: parent; active: showBlur\n"
          "          sourceComponent: CallBackdropBlur { objectName: \"blur\"; source: pages; sigma: 28 }\n"
          "      }\n");
    w.root->setProperty("showBlur", true);
    QQuickItem* blur = nullptr;
    QTRY_VERIFY((blur = w.find("blur")));
    QTRY_VERIFY(blur->property("ready").toBool());
    QCOMPARE(blur->property("snapshotCount").toInt(), 1);
    QTest::qWait(50);
    const QImage shot = w.grab();
    auto red = [&](int x) { return qRed(shot.pixel(x, 100)); };
    QVERIFY2(red(200 - 28) > 15 && red(200 - 28) < 90, qPrintable(QString::number(red(200 - 28))));
    QVERIFY2(red(200 + 28) > 165 && red(200 + 28) < 240, qPrintable(QString::number(red(200 + 28))));
    QVERIFY(red(10) < 5);
    QVERIFY(red(390) > 250);
    // What changes behind later is not taken again.
    w.find("pages")->setProperty("opacity", 0.5);
    w.window.resize(420, 200);
    QTest::qWait(100);
    QCOMPARE(blur->property("snapshotCount").toInt(), 1);
  }
};

QTEST_MAIN(CallVideoTest)
#include "tst_call_video.moc"
