/*
 * Drives TokenStorage over two kinds of SecureStorage: a fake that can be told to fail, and
 * GatedStore, whose coroutines stay suspended until a test opens the gate. A test starts read,
 * write or clear, runs the task to its end with awaitTask, then compares the outcome with the
 * cached token and the store's own values. Tests seed or inspect the store under the key
 * sanctum_token, so that key is part of what they pin down.
 */
#include <QTimer>
#include <QtTest>

#include <qcoro/qcorosignal.h>

#include "support/await_task.h"
#include "core/storage/token_storage.h"
#include "core/util/sequence_waits.h"
#include "support/fake_secure_storage.h"
#include "zelvo/platform/platform_error.h"

using namespace zelvo;
using namespace std::chrono_literals;
using test::awaitTask;

namespace {

// A store whose answers wait for a gate: never opened, it never answers.
// Calls still waiting when the store goes fail then, so their frames end. The
// wait is one of ours, not QCoro's on QTimer::timeout: that queued wait binds
// the null tag Qt passes for a private signal to a reference.
class GatedStore final : public platform::SecureStorage {
 public:
  // The lambda needs no context object: the timer is a member, so the connection ends with it and
  // cannot outlast this.
  GatedStore() {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [this] { gate.reach(1); });
  }
  // The destructor body runs while the members still exist, so waiting calls see until() give
  // false and throw before values is destroyed.
  ~GatedStore() override { gate.end(); }
  QTimer timer;
  SequenceWaits gate;
  QHash<QString, QString> values;

  // A zero timeout reaches the gate from the event loop, not inside this call, so the test can
  // start awaiting before a suspended call resumes.
  void open() { timer.start(0); }

  // The key is taken by value because the coroutine outlives the call that started it; a reference
  // could dangle during the wait. The lookup comes after the wait, so the answer reflects values
  // at the time the gate opens.
  QCoro::Task<std::optional<QString>> read(QString key) override {
    const bool opened = co_await gate.until(1);
    if (!opened) throw platform::PlatformError("the store went");
    co_return values.contains(key) ? std::optional<QString>(values.value(key)) : std::nullopt;
  }
  QCoro::Task<void> write(QString key, QString value) override {
    const bool opened = co_await gate.until(1);
    if (!opened) throw platform::PlatformError("the store went");
    values.insert(key, value);
  }
  QCoro::Task<void> remove(QString key) override {
    const bool opened = co_await gate.until(1);
    if (!opened) throw platform::PlatformError("the store went");
    values.remove(key);
  }
};

}  // namespace

class TokenStorageTest : public QObject {
  Q_OBJECT

 private:
  // Suspended store calls may outlive a test; the stores stay until the end.
  std::vector<std::shared_ptr<platform::SecureStorage>> _keep;

  // Keeps a second owner in _keep: a call given up on after a timeout still has a suspended frame
  // that uses this store.
  std::shared_ptr<GatedStore> gatedStore() {
    auto store = std::make_shared<GatedStore>();
    _keep.push_back(store);
    return store;
  }

 private slots:
  void readKeepsWhatItFound() {
    auto store = std::make_shared<test::FakeSecureStorage>();
    store->values.insert("sanctum_token", "first");
    TokenStorage tokens(store);
    QCOMPARE(awaitTask(tokens.read()).value->value_or(""), QString("first"));
    // Changes the store behind TokenStorage's back; the next read still gives "first", so it came
    // from memory.
    store->values.insert("sanctum_token", "second");
    QCOMPARE(awaitTask(tokens.read()).value->value_or(""), QString("first"));
    QCOMPARE(tokens.cachedToken(), std::optional<QString>("first"));
  }

  // An empty answer is not remembered: a token stored after the first read is found by the second.
  void readAsksAgainWhileNothingIsStored() {
    auto store = std::make_shared<test::FakeSecureStorage>();
    TokenStorage tokens(store);
    QVERIFY(!*awaitTask(tokens.read()).value);
    store->values.insert("sanctum_token", "later");
    QCOMPARE(awaitTask(tokens.read()).value->value_or(""), QString("later"));
  }

  void unreadableStoreMeansNoToken_data() {
    QTest::addColumn<QString>("store");
    QTest::newRow("failing") << "failing";
    QTest::newRow("never answers") << "silent";
    QTest::newRow("none") << "none";
  }

  // Failure, silence and a null store all end as a successful read without a token, not as an
  // error.
  void unreadableStoreMeansNoToken() {
    QFETCH(QString, store);
    std::shared_ptr<platform::SecureStorage> backend;
    if (store == "failing") {
      auto fake = std::make_shared<test::FakeSecureStorage>();
      // A token is present, so the empty result can only come from the failed read.
      fake->values.insert("sanctum_token", "t");
      fake->failReads = true;
      backend = fake;
    } else if (store == "silent") {
      backend = gatedStore();
    }
    TokenStorage tokens(backend);
    // For the silent row this limit is what ends the read, since nobody opens that gate.
    tokens.setStoreTimeout(100ms);
    const auto outcome = awaitTask(tokens.read());
    QVERIFY(outcome.ok());
    QVERIFY(!*outcome.value);
    QVERIFY(!tokens.cachedToken());
  }

  void writeKeepsTokenInStoreAndMemory() {
    auto store = std::make_shared<test::FakeSecureStorage>();
    TokenStorage tokens(store);
    QSignalSpy changed(&tokens, &TokenStorage::tokenChanged);
    const quint64 before = tokens.cache()->generation();
    QVERIFY(awaitTask(tokens.write("abc")).ok());
    QCOMPARE(store->values.value("sanctum_token"), QString("abc"));
    QCOMPARE(tokens.cachedToken(), std::optional<QString>("abc"));
    QCOMPARE(changed.count(), 1);
    // Only a difference is asked for, so the generation may move by any step.
    QVERIFY(tokens.cache()->generation() != before);
  }

  // A token the store did not take is not used for this run either.
  void failedWriteLeavesNoToken_data() {
    QTest::addColumn<QString>("store");
    QTest::newRow("failing") << "failing";
    QTest::newRow("never answers") << "silent";
    QTest::newRow("none") << "none";
  }

  void failedWriteLeavesNoToken() {
    QFETCH(QString, store);
    auto fake = std::make_shared<test::FakeSecureStorage>();
    std::shared_ptr<platform::SecureStorage> backend;
    if (store == "failing") backend = fake;
    else if (store == "silent") backend = gatedStore();
    TokenStorage tokens(backend);
    tokens.setStoreTimeout(100ms);
    // Only the failing row can hold an older token first: the silent store takes no write and the
    // last row has no store. The failed write must then drop "older" too, not fall back to it.
    if (backend == fake) {
      QVERIFY(awaitTask(tokens.write("older")).ok());
      fake->failWrites = true;
    }
    const auto outcome = awaitTask(tokens.write("newer"));
    // Unlike a read, a write reports the trouble to its caller, also on a timeout or without a
    // store.
    QVERIFY(outcome.errorAs<platform::PlatformError>());
    QVERIFY(!tokens.cachedToken());
  }

  void clearForgetsAtOnceAndReportsFailure() {
    auto store = std::make_shared<test::FakeSecureStorage>();
    TokenStorage tokens(store);
    QVERIFY(awaitTask(tokens.write("abc")).ok());
    store->failWrites = true;
    auto task = tokens.clear();
    // Checked before the task is awaited: the token has to go in the part of clear() that runs
    // before its first suspension.
    QVERIFY(!tokens.cachedToken());
    QVERIFY(awaitTask(std::move(task)).errorAs<platform::PlatformError>());
    QVERIFY(!tokens.cachedToken());
  }

  // A read that was under way when a newer token arrived does not put the
  // stored, older one back.
  void slowReadDoesNotUndoANewerWrite() {
    auto store = gatedStore();
    // Put straight into values, since a write through the store would wait at the gate.
    store->values.insert("sanctum_token", "stored");
    TokenStorage tokens(store);
    auto read = tokens.read();
    // The read must be started first, so that both calls are suspended when the newer token
    // arrives.
    auto write = tokens.write("newer");
    store->open();
    QVERIFY(awaitTask(std::move(write)).ok());
    const auto outcome = awaitTask(std::move(read));
    QCOMPARE(outcome.value->value_or(""), QString("newer"));
    QCOMPARE(tokens.cachedToken(), std::optional<QString>("newer"));
  }
};

QTEST_GUILESS_MAIN(TokenStorageTest)
#include "tst_token_storage.moc"
