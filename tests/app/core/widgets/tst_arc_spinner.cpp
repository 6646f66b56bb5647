// A loading spinner in a clipped list draws only inside it, on the software
// renderer too: nothing of a row scrolled under the list's top edge reaches
// what lies above it (a conversation's header).
#include <QImage>
#include <QTest>

#include "core/widgets/kit/spinner_arc.h"
#include "kit_window.h"

using zelvo::test::KitWindow;

namespace {

int bluePixels(const QImage& image, QRect area) {
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.blue() > 150 && c.red() < 120 && c.green() < 120) ++n;
    }
  return n;
}

}  // namespace

class ArcSpinnerTest : public QObject {
  Q_OBJECT

 private slots:
  // The ring's look: three quarters drawn, from the top.
  void defaults() {
    zelvo::SpinnerArc arc;
    QCOMPARE(arc.sweep(), 270.0);
    QCOMPARE(arc.strokeWidth(), 2.0);
  }

  void staysInsideItsClip_data() {
    QTest::addColumn<int>("y");
    QTest::newRow("wholly above the edge") << -60;
    QTest::newRow("half above the edge") << -20;
    QTest::newRow("inside") << 60;
  }
  void staysInsideItsClip() {
    QFETCH(int, y);
    const QByteArray item = "ArcSpinner { x: 130; y: " + QByteArray::number(y) +
                            "; width: 40; height: 40; running: false; color: \"#0000ff\" }";
    const QByteArray body =
        "Rectangle { objectName: \"header\"; width: 300; height: 100; color: \"#ffffff\" }\n"
        "Item {\n"
        "    objectName: \"feed\"; y: 100; width: 300; height: 200; clip: true\n"
        "    Rectangle { anchors.fill: parent; color: \"#ffffff\" }\n    " + item + "\n}\n";
    KitWindow w({300, 300}, body);
    QTest::qWait(50);
    const QImage shot = w.window.grabWindow();
    QVERIFY(!shot.isNull());
    QCOMPARE(bluePixels(shot, QRect(0, 0, 300, 100)), 0);
    if (y >= 0) QVERIFY(bluePixels(shot, QRect(0, 100, 300, 200)) > 20);
    if (y == -20) QVERIFY(bluePixels(shot, QRect(0, 100, 300, 200)) > 5);
  }
};

QTEST_MAIN(ArcSpinnerTest)
#include "tst_arc_spinner.moc"
