#include <QtTest>

#include <memory>

#include <qcoro/qcorotask.h>

#include "core/util/sequence_waits.h"

using namespace zelvo;

namespace {

// Waits for `step` and notes how the wait ended: 1 reached, 0 ended, -1 still waiting.
QCoro::Task<void> waitFor(SequenceWaits& waits, quint64 step, int& outcome, QList<int>* order = nullptr, int tag = 0) {
  outcome = -1;
  const bool reached = co_await waits.until(step);
  outcome = reached ? 1 : 0;
  if (order) *order << tag;
}

}  // namespace

class SequenceWaitsTest : public QObject {
  Q_OBJECT

 private slots:
  // A step reached resumes those waiting for it or an earlier one, in the
  // order they began; later ones keep waiting.
  void reachResumesThoseDue() {
    SequenceWaits waits;
    int a = 0, b = 0, c = 0;
    QList<int> order;
    waitFor(waits, 2, a, &order, 2);
    waitFor(waits, 1, b, &order, 1);
    waitFor(waits, 3, c, &order, 3);
    QCOMPARE((QList<int>{a, b, c}), (QList<int>{-1, -1, -1}));
    waits.reach(2);
    QCOMPARE((QList<int>{a, b, c}), (QList<int>{1, 1, -1}));
    QCOMPARE(order, (QList<int>{2, 1}));
    waits.reach(1);  // never goes back
    QCOMPARE(c, -1);
    waits.reach(3);
    QCOMPARE(c, 1);
  }

  // A step already reached, or a list already ended, does not suspend.
  void doneWaitsDoNotSuspend() {
    SequenceWaits waits;
    waits.reach(5);
    int outcome = -2;
    waitFor(waits, 4, outcome);
    QCOMPARE(outcome, 1);
    waits.end();
    waitFor(waits, 9, outcome);
    QCOMPARE(outcome, 0);
  }

  // The owner going (the list ended or destroyed) ends every wait with
  // false; none is left suspended.
  void endingResumesEveryone_data() {
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("ended") << false;
    QTest::newRow("destroyed") << true;
  }

  void endingResumesEveryone() {
    QFETCH(bool, destroyed);
    auto waits = std::make_unique<SequenceWaits>();
    int a = 0, b = 0;
    waitFor(*waits, 1, a);
    waitFor(*waits, 7, b);
    if (destroyed) waits.reset();
    else waits->end();
    QCOMPARE(a, 0);
    QCOMPARE(b, 0);
  }

  // A resumed caller may end the list's owner from inside the wake-up; the
  // others are still resumed, with true.
  void callerMayEndTheOwner() {
    auto waits = std::make_unique<SequenceWaits>();
    int second = 0;
    bool ended = false;
    [](std::unique_ptr<SequenceWaits>& owner, bool& done) -> QCoro::Task<void> {
      co_await owner->until(1);
      owner.reset();
      done = true;
    }(waits, ended);
    waitFor(*waits, 1, second);
    waits->reach(1);
    QVERIFY(ended);
    QVERIFY(!waits);
    QCOMPARE(second, 1);
  }
};

QTEST_GUILESS_MAIN(SequenceWaitsTest)
#include "tst_sequence_waits.moc"
