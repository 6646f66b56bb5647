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

using Result = NextSignal<Pending, decltype(&Pending::ended)>::Result;

// Waits once and keeps what the wait gave.
QCoro::Task<void> record(Pending* pending, std::optional<Result>* out,
                         std::chrono::milliseconds limit = std::chrono::milliseconds(-1)) {
  Result result = co_await nextSignal(pending, &Pending::ended, limit);
  out->emplace(std::move(result));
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
    std::optional<Result> result;
    QCoro::Task<void> task = record(gone.data(), &result);
    QVERIFY(result);
    QVERIFY(!*result);
  }

  // The signal's arguments come with the wake.
  void givesTheArguments() {
    Pending pending;
    pending.left = 5;
    std::optional<Result> result;
    QCoro::Task<void> task = record(&pending, &result);
    pending.end();
    QTRY_VERIFY(result);
    QVERIFY(*result);
    QCOMPARE(std::get<0>(**result), 4);
  }

  // A sender that goes while it is waited for ends the wait with nothing,
  // there and then: no later turn of the event loop is needed (at the
  // program's exit none comes), and the frame is not left suspended.
  void senderGoesWhileWaitedFor() {
    auto pending = std::make_unique<Pending>();
    std::optional<Result> result;
    QCoro::Task<void> task = record(pending.get(), &result);
    pending.reset();
    QVERIFY(result);
    QVERIFY(!*result);
  }

  // An emission and the sender's end in one go: one wake, with the emission
  // (a second would resume the ended frame).
  void emittedThenGoneInOneGo() {
    auto pending = std::make_unique<Pending>();
    pending->left = 1;
    std::optional<Result> result;
    QCoro::Task<void> task = record(pending.get(), &result);
    pending->end();
    pending.reset();
    QTRY_VERIFY(result);
    QVERIFY(*result);
    QCOMPARE(std::get<0>(**result), 0);
    QTest::qWait(20);
  }

  // A limit ends a wait nothing answers.
  void limitPasses() {
    Pending pending;
    std::optional<Result> result;
    QCoro::Task<void> task = record(&pending, &result, std::chrono::milliseconds(10));
    QTRY_VERIFY(result);
    QVERIFY(!*result);
    pending.end();  // too late: nothing resumes it again
    QTest::qWait(20);
  }
};

QTEST_GUILESS_MAIN(TestNextSignal)
#include "tst_next_signal.moc"
