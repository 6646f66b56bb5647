// Waiting for a signal's next emission, as the draft saves and the
// conversation header do.
#include <QtTest>

#include <qcoro/qcorotask.h>

#include "core/util/next_signal.h"

using namespace zelvo;

class Pending : public QObject {
  Q_OBJECT

 public:
  int left = 0;
  void end() {
    --left;
    emit ended(left);
  }

 signals:
  void ended(int left);
};

namespace {

// Waits while anything is pending, as a settle wait does; counts its wakes.
QCoro::Task<void> settle(Pending* pending, int* wakes, bool* done) {
  while (pending->left > 0) {
    co_await nextSignal(pending, &Pending::ended);
    ++*wakes;
  }
  *done = true;
}

}  // namespace

class TestNextSignal : public QObject {
  Q_OBJECT

 private slots:
  // Two ends in one go: the waiter wakes once, finds nothing pending and
  // ends; the second emission does not resume it again (QCoro's own wait
  // would, into the ended frame).
  void emittedTwiceInOneGo() {
    Pending pending;
    pending.left = 2;
    int wakes = 0;
    bool done = false;
    QCoro::Task<void> task = settle(&pending, &wakes, &done);
    QVERIFY(!done);
    pending.end();
    pending.end();
    QVERIFY(!done);  // resumed through the event loop, never inside the emission
    QTRY_VERIFY(done);
    QTest::qWait(20);
    QCOMPARE(wakes, 1);
  }

  // Each emission that comes while it waits again wakes it again.
  void emittedOneAtATime() {
    Pending pending;
    pending.left = 3;
    int wakes = 0;
    bool done = false;
    QCoro::Task<void> task = settle(&pending, &wakes, &done);
    for (int i = 1; i <= 3; ++i) {
      pending.end();
      QTRY_COMPARE(wakes, i);
    }
    QVERIFY(done);
  }

  void senderAlreadyGone() {
    auto pending = std::make_unique<Pending>();
    QPointer<Pending> gone = pending.get();
    pending.reset();
    bool resumed = false;
    auto wait = [](Pending* p, bool* r) -> QCoro::Task<void> {
      co_await nextSignal(p, &Pending::ended);
      *r = true;
    };
    QCoro::Task<void> task = wait(gone.data(), &resumed);
    QVERIFY(resumed);
  }
};

QTEST_GUILESS_MAIN(TestNextSignal)
#include "tst_next_signal.moc"
