// A bubble's frame drawn from its picture in nine parts looks as the frame
// drawn whole at its size, whatever that size, and the picture stays
// bounded however tall the bubble is. With its shadows, a bubble drawn
// whole is one picture that looks as its shadows and frame drawn one by one.

#include <QPainter>
#include <QtTest>
#include <cmath>

#include "core/widgets/kit/nine_slice.h"
#include "features/conversation/presentation/feed/bubble_frame.h"

using namespace zelvo;

namespace {

// The largest difference of one channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
  int worst = 0;
  for (int y = 0; y < a.height(); ++y) {
    const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      worst = std::max({worst, std::abs(qRed(pa[x]) - qRed(pb[x])), std::abs(qGreen(pa[x]) - qGreen(pb[x])),
                        std::abs(qBlue(pa[x]) - qBlue(pb[x])), std::abs(qAlpha(pa[x]) - qAlpha(pb[x]))});
    }
  }
  return worst;
}

}  // namespace

class BubbleFrameTest : public QObject {
  Q_OBJECT

 private slots:
  void nineParts_data() {
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("mine");
    QTest::addColumn<bool>("bordered");
    QTest::newRow("short, own") << QSizeF(90, 36) << true << false;
    QTest::newRow("wide, bordered") << QSizeF(560, 48) << false << true;
    QTest::newRow("fractional") << QSizeF(201.5, 77.25) << true << false;
    QTest::newRow("tall, own") << QSizeF(320, 12000) << true << false;
    QTest::newRow("just past whole, both ways") << QSizeF(700, 660.5) << true << true;
    QTest::newRow("narrow and tall, bordered") << QSizeF(44, 5000) << false << true;
    QTest::newRow("smaller than its corners") << QSizeF(20, 14) << false << true;
  }
  void nineParts() {
    QFETCH(QSizeF, size);
    QFETCH(bool, mine);
    QFETCH(bool, bordered);
    const BubbleFrame::Look look{QColor(0x33, 0x90, 0xEC), mine ? 0.12 : 0.06, mine,
                                 bordered ? QColor(0, 0, 0, 70) : QColor(Qt::transparent)};
    const QImage picture = BubbleFrame::picture(size, look);
    const int most = std::max(BubbleFrame::kWholeUpTo, 2 * BubbleFrame::kCorner + BubbleFrame::kMiddle);
    QVERIFY(picture.width() <= most && picture.height() <= most);

    const QSize pixels(int(std::ceil(size.width())), int(std::ceil(size.height())));
    QImage whole(pixels, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    {
      QPainter p(&whole);
      BubbleFrame::paint(&p, size, look);
    }
    // As the scene graph draws the nine parts: each a stretched piece of the picture.
    QImage parts(pixels, QImage::Format_ARGB32_Premultiplied);
    parts.fill(Qt::transparent);
    {
      QPainter p(&parts);
      p.setRenderHint(QPainter::SmoothPixmapTransform);
      const QMarginsF kept = BubbleFrame::keptParts(size);
      const QList<QRectF> from = NineSliceNode::split(QRectF(QPointF(0, 0), QSizeF(picture.size())), kept);
      const QList<QRectF> to = NineSliceNode::split(BubbleFrame::covered(size), kept);
      for (int k = 0; k < 9; ++k)
        if (!from.at(k).isEmpty() && !to.at(k).isEmpty()) p.drawImage(to.at(k), picture, from.at(k));
    }
    QVERIFY2(largestDifference(whole, parts) <= 3, qPrintable(QString::number(largestDifference(whole, parts))));
  }

  void layers_data() {
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<bool>("mine");
    QTest::addColumn<int>("count");
    QTest::newRow("short, own") << QSizeF(90, 36) << true << 1;
    QTest::newRow("wide, bordered") << QSizeF(560, 48) << false << 1;
    QTest::newRow("fractional") << QSizeF(201.5, 77.25) << true << 1;
    QTest::newRow("largest drawn whole") << QSizeF(640, 640) << false << 1;
    // Longer: each shadow stretched in its nine parts, then the frame.
    QTest::newRow("tall") << QSizeF(320, 3000) << false << 3;
  }
  void layers() {
    QFETCH(QSizeF, size);
    QFETCH(bool, mine);
    QFETCH(int, count);
    const BubbleFrame::Look look{QColor(0xEF, 0xFD, 0xDE), mine ? 0.12 : 0.06, mine,
                                 mine ? QColor(Qt::transparent) : QColor(0xCC, 0xD4, 0xDE, 77)};
    const QList<ShadowLook> shadows{{QColor(0x10, 0x23, 0x2F, 18), 0, 1, 1.5, 0, 18},
                                    {QColor(0x10, 0x23, 0x2F, 28), 0, 4, 10, -3, 18}};
    const QList<BubbleFrame::Layer> layers = BubbleFrame::layers(size, look, shadows);
    QCOMPARE(layers.size(), count);
    for (const BubbleFrame::Layer& layer : layers)
      QVERIFY(layer.image.width() <= BubbleFrame::kWholeUpTo + 60 && layer.image.height() <= BubbleFrame::kWholeUpTo + 60);
    if (count > 1) return;
    // Over a backdrop, as the scene graph lays them: the one picture, and
    // each shadow's nine parts and then the frame's.
    const int reach = int(shadows.at(1).reach());
    const QPointF origin(reach + 7, reach + 7);
    QImage backdrop(QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))) + QSize(2, 2) * int(origin.x()),
                    QImage::Format_ARGB32_Premultiplied);
    backdrop.fill(QColor(0xDB, 0xE2, 0xEB));
    QImage one = backdrop, apart = backdrop;
    {
      QPainter p(&one);
      p.translate(origin);
      NineSliceNode::paint(&p, layers.at(0).image, layers.at(0).fixed, layers.at(0).target, layers.at(0).options);
    }
    {
      QPainter p(&apart);
      p.translate(origin);
      for (const ShadowLook& shadow : shadows) {
        QMarginsF fixed;
        const QImage picture = shadow.picture(size, &fixed);
        const qreal m = shadow.reach();
        NineSliceNode::paint(&p, picture, fixed, QRectF(-m, -m, size.width() + 2 * m, size.height() + 2 * m),
                             NineSliceNode::Options{.uniformStretch = true, .skipMiddle = true});
      }
      p.drawImage(QPointF(0, 0), BubbleFrame::picture(size, look));
    }
    // Blending over a blend rounds otherwise than blending the blended.
    QVERIFY2(largestDifference(one, apart) <= 2, qPrintable(QString::number(largestDifference(one, apart))));
  }

  void split_data() {
    QTest::addColumn<QRectF>("whole");
    QTest::addColumn<QMarginsF>("kept");
    QTest::addColumn<QRectF>("middle");
    QTest::newRow("room to stretch") << QRectF(0, 0, 100, 50) << QMarginsF(10, 10, 10, 10) << QRectF(10, 10, 80, 30);
    QTest::newRow("sides meet") << QRectF(0, 0, 16, 50) << QMarginsF(10, 10, 10, 10) << QRectF(8, 10, 0, 30);
    QTest::newRow("offset") << QRectF(5, 7, 40, 40) << QMarginsF(4, 6, 8, 2) << QRectF(9, 13, 28, 32);
  }
  void split() {
    QFETCH(QRectF, whole);
    QFETCH(QMarginsF, kept);
    QFETCH(QRectF, middle);
    const QList<QRectF> parts = NineSliceNode::split(whole, kept);
    QCOMPARE(parts.size(), 9);
    QCOMPARE(parts.at(4), middle);
    // The parts tile the whole, none overlapping.
    qreal area = 0;
    for (const QRectF& r : parts) {
      QVERIFY(r.width() >= 0 && r.height() >= 0);
      QVERIFY(whole.contains(r) || r.isEmpty());
      area += r.width() * r.height();
    }
    QCOMPARE(area, whole.width() * whole.height());
  }
};

QTEST_MAIN(BubbleFrameTest)
#include "tst_bubble_frame.moc"
