// A picture laid in nine parts: a node per part that draws something, and a
// shadow's one-pixel stretches painted by repetition exactly as a scaled,
// nearest-sampled picture would paint them.

#include <QPainter>
#include <QQuickWindow>
#include <QtTest>

#include "core/widgets/kit/box_shadow.h"
#include "core/widgets/kit/nine_slice.h"

using namespace zelvo;

namespace {

QImage canvas(const QSize& size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0xDB, 0xE2, 0xEB));
  return image;
}

}  // namespace

class NineSliceTest : public QObject {
  Q_OBJECT

 private slots:
  void nodesForShownParts_data() {
    QTest::addColumn<QMarginsF>("fixed");
    QTest::addColumn<QRectF>("target");
    QTest::addColumn<bool>("skipMiddle");
    QTest::addColumn<int>("nodes");
    // A picture kept whole is one part.
    QTest::newRow("whole") << QMarginsF(40, 30, 0, 0) << QRectF(-3, -3, 40, 30) << false << 1;
    QTest::newRow("stretched") << QMarginsF(10, 10, 10, 10) << QRectF(0, 0, 300, 80) << false << 9;
    QTest::newRow("stretched, no middle") << QMarginsF(10, 10, 10, 10) << QRectF(0, 0, 300, 80) << true << 8;
    QTest::newRow("stretched one way") << QMarginsF(10, 30, 10, 0) << QRectF(0, 0, 300, 30) << false << 3;
  }
  void nodesForShownParts() {
    QFETCH(QMarginsF, fixed);
    QFETCH(QRectF, target);
    QFETCH(bool, skipMiddle);
    QFETCH(int, nodes);
    QQuickWindow window;
    QImage picture(40, 30, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    NineSliceNode node;
    node.update(&window, picture, fixed, target, NineSliceNode::Options{.uniformStretch = false, .skipMiddle = skipMiddle});
    QCOMPARE(node.childCount(), nodes);
    // Another size with other parts shown: the nodes follow.
    node.update(&window, picture, QMarginsF(40, 30, 0, 0), QRectF(0, 0, 40, 30));
    QCOMPARE(node.childCount(), 1);
  }

  // The bubble's soft shadow around boxes at whole and fractional places and
  // sizes: painting it by repeated rows and columns gives the pixels of the
  // scaled picture sampled at the nearest pixel, to the last bit.
  void repeatedStretches_data() {
    QTest::addColumn<QRectF>("box");
    QTest::newRow("whole pixels") << QRectF(30, 30, 300, 120);
    QTest::newRow("fractional size") << QRectF(30, 30, 201.5, 77.25);
    QTest::newRow("fractional place") << QRectF(30.4, 29.6, 180.7, 90.5);
    QTest::newRow("short") << QRectF(30, 30, 90, 36);
  }
  void repeatedStretches() {
    QFETCH(QRectF, box);
    const ShadowLook look{QColor(0x10, 0x23, 0x2F, 28), 0, 4, 10, -3, 18};
    QMarginsF fixed;
    const QImage picture = look.picture(box.size(), &fixed);
    QVERIFY(!picture.isNull());
    const qreal m = look.reach();
    const QRectF outer = box.adjusted(-m, -m, m, m);
    QImage scaled = canvas(QSize(420, 220)), repeated = scaled;
    {
      QPainter p(&scaled);
      const QList<QRectF> from = NineSliceNode::split(QRectF(QPointF(0, 0), QSizeF(picture.size())), fixed);
      const QList<QRectF> to = NineSliceNode::split(outer, fixed);
      for (int k = 0; k < 9; ++k)
        if (k != 4 && !from.at(k).isEmpty() && !to.at(k).isEmpty()) p.drawImage(to.at(k), picture, from.at(k));
    }
    {
      QPainter p(&repeated);
      NineSliceNode::paint(&p, picture, fixed, outer, NineSliceNode::Options{.uniformStretch = true, .skipMiddle = true});
    }
    QCOMPARE(repeated, scaled);
  }
};

QTEST_MAIN(NineSliceTest)
#include "tst_nine_slice.moc"
