/*
 * Checks Motion's curves at fixed progress values: the typing dots, the popover, the ease-out
 * curve and the entrance of cards and pages. No animation or clock runs, so the expected numbers
 * follow from the progress value and direction alone.
 */
#include <QTest>

#include "core/theme/motion.h"

using namespace zelvo;

class MotionTest : public QObject {
  Q_OBJECT

 private slots:
  void typingDots_data() {
    QTest::addColumn<int>("dot");
    QTest::addColumn<double>("v");
    QTest::addColumn<double>("lift");
    // v runs over 900 ms; dot i starts 0.15 (135 ms) after dot i-1.
    QTest::newRow("first dot at rest at the start") << 0 << 0.0 << 0.0;
    QTest::newRow("first dot peaks at a quarter") << 0 << 0.25 << 3.6;
    QTest::newRow("first dot rests in its second half") << 0 << 0.7 << 0.0;
    QTest::newRow("third dot still resting at 270 ms") << 2 << 0.3 << 0.0;
    QTest::newRow("third dot at rest before its start") << 2 << 0.1 << 0.0;
    // Dot 2 starts 2 * 0.15 = 0.30 into the cycle, so 0.55 is a quarter of a cycle into its own
    // movement.
    QTest::newRow("third dot peaks a quarter after its start") << 2 << 0.55 << 3.6;
    // 1.05 - 0.15 = 0.90, which falls in the resting half of dot 1, so a v above 1 gives no lift
    // here.
    QTest::newRow("second dot wraps around") << 1 << 1.05 << 0.0;
  }

  void typingDots() {
    QFETCH(int, dot);
    QFETCH(double, v);
    QFETCH(double, lift);
    QVERIFY2(qAbs(Motion::typingLift(dot, v) - lift) < 0.01, qPrintable(QString::number(Motion::typingLift(dot, v))));
  }

  void firstDotLiftsFirst() {
    QVERIFY(Motion::typingLift(0, 0.05) > 0);
    QCOMPARE(Motion::typingLift(1, 0.05), 0.0);
    QCOMPARE(Motion::typingLift(2, 0.05), 0.0);
    // 0.35 - 0.30 = 0.05, the same phase at which dot 0 was already rising above.
    QVERIFY(Motion::typingLift(2, 0.35) > 0);
  }

  void popover_data() {
    QTest::addColumn<double>("t");
    QTest::addColumn<bool>("closing");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("scale");
    QTest::newRow("opening starts small and clear") << 0.0 << false << 0.0 << 0.96;
    // Opacity is done at 0.4 while the scale still follows a cubic: 1 - 0.6^3 = 0.784, so 0.96 +
    // 0.04 * 0.784 = 0.99136.
    QTest::newRow("opaque after 40 %") << 0.4 << false << 1.0 << 0.96 + 0.04 * (1 - 0.6 * 0.6 * 0.6);
    QTest::newRow("open") << 1.0 << false << 1.0 << 1.0;
    // When closing, t counts down from 1 to 0, and the scale stays at 1 throughout.
    QTest::newRow("closing only fades") << 0.5 << true << Motion::easeOut(0.5) << 1.0;
    QTest::newRow("closed") << 0.0 << true << 0.0 << 1.0;
  }

  void popover() {
    QFETCH(double, t);
    QFETCH(bool, closing);
    QFETCH(double, opacity);
    QFETCH(double, scale);
    QVERIFY(qAbs(Motion::popoverOpacity(t, closing) - opacity) < 1e-9);
    QVERIFY(qAbs(Motion::popoverScale(t, closing) - scale) < 1e-9);
  }

  void easeOutIsTheClassicCurve() {
    // cubic-bezier(0, 0, 0.58, 1) at a few points.
    QVERIFY(qAbs(Motion::easeOut(0.5) - 0.6847) < 0.005);
    QCOMPARE(Motion::easeOut(0.0), 0.0);
    QCOMPARE(Motion::easeOut(1.0), 1.0);
  }

  void entranceCurvesAndReverse() {
    // Forward is 1 - (1 - t)^3, here 0.875; reverse is t^3, here 0.125.
    QCOMPARE(Motion::entrance(0.5, false), 1 - 0.125);
    QCOMPARE(Motion::entrance(0.5, true), 0.125);
    // A card half way in: 3 % of its height below its place, then none.
    QCOMPARE(Motion::cardOffset(0.0, false, 400), 12.0);
    QCOMPARE(Motion::cardOffset(1.0, false, 400), 0.0);
    QCOMPARE(Motion::cardScale(0.0, false), 0.97);
    // 15 of 1000 is a shift of 1.5 % at the start of the entrance.
    QCOMPARE(Motion::pageShift(0.0, false, 1000), 15.0);
    QCOMPARE(Motion::pageOpacity(1.0, true), 1.0);
  }
};

QTEST_GUILESS_MAIN(MotionTest)
#include "tst_motion.moc"
