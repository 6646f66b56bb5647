// How a press is judged, by its steps as the loop delivers them: a busy
// loop runs overdue timers before the release that waited behind them, or
// delivers a long-held press and its release back to back.
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "core/widgets/kit/press_hold.h"

using namespace zelvo;

class PressHoldTest : public QObject {
  Q_OBJECT

 private slots:
  void judged_data() {
    QTest::addColumn<bool>("holdEnabled");
    QTest::addColumn<int>("blockedMs");  // the loop held up after the press
    QTest::addColumn<bool>("timersRun");  // whether the loop turns before the release
    QTest::addColumn<qreal>("heldSeconds");  // what the release says
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<int>("taps");
    QTest::addColumn<int>("holds");
    QTest::newRow("quick release") << true << 0 << true << 0.05 << false << 1 << 0;
    QTest::newRow("release queued behind a slow frame") << true << 1000 << true << 0.05 << false << 1 << 0;
    QTest::newRow("release of a press held behind a slow frame") << true << 1000 << false << 1.0 << false << 0 << 1;
    QTest::newRow("no holds: a long release is a tap") << false << 1000 << true << 5.0 << false << 1 << 0;
    QTest::newRow("cancelled after a slow frame") << true << 1000 << true << 0.05 << true << 0 << 0;
  }
  void judged() {
    QFETCH(bool, holdEnabled);
    QFETCH(int, blockedMs);
    QFETCH(bool, timersRun);
    QFETCH(qreal, heldSeconds);
    QFETCH(bool, cancelled);
    QFETCH(int, taps);
    QFETCH(int, holds);
    PressHold hold;
    hold.setHoldEnabled(holdEnabled);
    hold.setHoldMs(800);
    QSignalSpy tapped(&hold, &PressHold::tapped), held(&hold, &PressHold::longPressed);
    hold.press();
    QVERIFY(hold.pressed());
    if (blockedMs > 0) QThread::msleep(blockedMs);
    if (timersRun) QCoreApplication::processEvents();
    if (cancelled) hold.cancel();
    else hold.release(heldSeconds);
    QCOMPARE(tapped.count(), taps);
    QCOMPARE(held.count(), holds);
    // Nothing left to judge later.
    QVERIFY(!hold.pressed());
  }

  // A press really held is a long press while the button is still down,
  // and its release is no tap.
  void heldPressReportsOnce() {
    PressHold hold;
    hold.setHoldMs(200);
    QSignalSpy tapped(&hold, &PressHold::tapped), held(&hold, &PressHold::longPressed);
    hold.press();
    QTRY_COMPARE(held.count(), 1);
    hold.release(0.3);
    QCOMPARE(held.count(), 1);
    QCOMPARE(tapped.count(), 0);
  }
};

QTEST_MAIN(PressHoldTest)
#include "tst_press_hold.moc"
