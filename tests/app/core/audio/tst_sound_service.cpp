/*
 * Drives SoundService over two fake playbacks and checks which files it renders, what it plays and
 * what it prints on failure. init() gives each test an empty sounds folder, a new RenderLog and a
 * new service whose render callback runs on a worker thread, notes itself in the log and may wait
 * at the gate before it calls the real renderer. A test starts tasks, steers the worker through
 * the log, waits with QCoro::waitFor and then reads the calls kept by the fakes. cleanup() opens
 * the gate before it destroys the service.
 */
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <atomic>

#include "core/audio/sound_engine.h"
#include "core/audio/sound_service.h"
#include "support/fake_audio_player.h"
#include "support/stdout_capture.h"

using zelvo::SoundEngine;
using zelvo::SoundService;
using zelvo::test::FakeAudioPlayback;
using zelvo::test::StdoutCapture;

namespace {

// What the worker was asked to render, and on which thread; renders can be
// held back until the test lets them go.
struct RenderLog {
  // The fields are atomic because the worker writes them while the test thread reads and sets
  // them.
  std::atomic_int count{0};
  std::atomic<QThread*> thread{nullptr};
  std::atomic_bool gated{false};
  // Starts without permits, so a gated render blocks until the test releases one. Each permit lets
  // one render through.
  QSemaphore gate;
  // How many of the next renders throw. It goes on falling below zero afterwards, which no longer
  // matters.
  std::atomic_int failuresLeft{0};
};

}  // namespace

class TestSoundService : public QObject {
  Q_OBJECT

  QTemporaryDir _temp;
  std::shared_ptr<RenderLog> _log;
  std::unique_ptr<SoundService> _service;
  // Both fakes belong to the service. These pointers dangle once _service is reset, and
  // makeService() sets them anew.
  FakeAudioPlayback* _notification = nullptr;
  FakeAudioPlayback* _ring = nullptr;

  QString soundsDir() const { return _temp.path() + "/zelvo_sounds"; }

  void makeService() {
    auto notification = std::make_unique<FakeAudioPlayback>();
    auto ring = std::make_unique<FakeAudioPlayback>();
    _notification = notification.get();
    _ring = ring.get();
    // The callback holds its own share of the log and not this, so a render that outlives its test
    // still writes to the log it started with.
    auto log = _log;
    _service = std::make_unique<SoundService>(std::move(notification), std::move(ring), [log](const QString& id) {
      log->thread = QThread::currentThread();
      // The wait comes before the count, so count holds the renders that got past the gate,
      // including those that then throw.
      if (log->gated) log->gate.acquire();
      ++log->count;
      // fetch_sub returns the old value: with failuresLeft at 1 the first render sees 1 and
      // throws, the second sees 0 and goes on.
      if (log->failuresLeft.fetch_sub(1) > 0) throw std::runtime_error("synthesis failed");
      return SoundService::_render(id);
    });
  }

 private slots:
  void initTestCase() {
    QVERIFY(_temp.isValid());
    qputenv("TMPDIR", _temp.path().toUtf8());
    // init() deletes a folder under _temp, while the service finds its folder through the system
    // temp path. The tests only work if both are the same place.
    QCOMPARE(QDir::tempPath(), QDir::cleanPath(_temp.path()));
  }

  void init() {
    // A file left by the test before would count as ready and keep the render count at zero.
    QDir(soundsDir()).removeRecursively();
    _log = std::make_shared<RenderLog>();
    makeService();
  }

  void cleanup() {
    // A worker still blocked in acquire() would never end. 100 permits are more than any test here
    // has waiting, and the surplus goes away with the log.
    if (_log->gated) _log->gate.release(100);
    _service.reset();
  }

  void twoRequestsShareOneRender() {
    // A task runs as soon as it is called, up to its first wait, so the second request arrives
    // before the test has waited for the first.
    auto first = _service->playNotification("pop", 0.5);
    auto second = _service->playNotification("pop", 0.5);
    QCoro::waitFor(first);
    QCoro::waitFor(second);

    QCOMPARE(_log->count.load(), 1);
    QVERIFY(_log->thread.load() != QThread::currentThread());
    const QString path = soundsDir() + "/pop.wav";
    QCOMPARE(_notification->kinds(), QStringList({"play", "play"}));
    for (const auto& call : _notification->calls) {
      QCOMPARE(call.source, path);
      QCOMPARE(call.loop, false);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The whole file is compared, so a render cut short on its way to disk fails.
    QCOMPARE(file.readAll(), SoundEngine::renderNotification("pop"));
    // Written under a temporary name and renamed: nothing else is left behind.
    QCOMPARE(QDir(soundsDir()).entryList(QDir::Files), QStringList({"pop.wav"}));
  }

  void readyFileIsNotRenderedAgain() {
    QCoro::waitFor(_service->playNotification("chord", 0.5));
    QCoro::waitFor(_service->playNotification("chord", 0.5));
    QCOMPARE(_log->count.load(), 1);
    QCOMPARE(_notification->calls.size(), 2);
  }

  void volumeIsClamped_data() {
    QTest::addColumn<double>("asked");
    QTest::addColumn<double>("played");
    QTest::newRow("above") << 1.5 << 1.0;
    QTest::newRow("below") << -0.2 << 0.0;
    QTest::newRow("inside") << 0.35 << 0.35;
  }
  void volumeIsClamped() {
    QFETCH(double, asked);
    QFETCH(double, played);
    QCoro::waitFor(_service->playNotification("glass", asked));
    QCOMPARE(_notification->calls.size(), 1);
    QCOMPARE(_notification->calls[0].value, played);
  }

  void fileFromAnEarlierRunIsUsed() {
    QVERIFY(QDir().mkpath(soundsDir()));
    QFile file(soundsDir() + "/marimba.wav");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(SoundEngine::renderNotification("marimba"));
    // Closing flushes the bytes, so the service finds a complete file.
    file.close();

    QCoro::waitFor(_service->playNotification("marimba", 0.8));
    // The new service has rendered nothing itself, so a count of zero shows that it goes by the
    // file on disk and not by its own memory.
    QCOMPARE(_log->count.load(), 0);
    QCOMPARE(_notification->calls.size(), 1);
    QCOMPARE(_notification->calls[0].source, file.fileName());
  }

  // The id is mapped to a known sound before it becomes a file name, so its path parts never reach
  // the disk: the folder ends up with glass.wav alone.
  void unknownIdPlaysTheGlassFile() {
    QCoro::waitFor(_service->playNotification("../../evil", 0.8));
    QCOMPARE(_notification->calls.size(), 1);
    QCOMPARE(_notification->calls[0].source, soundsDir() + "/glass.wav");
    QCOMPARE(QDir(soundsDir()).entryList(QDir::Files), QStringList({"glass.wav"}));
  }

  void failedPreparationIsTriedAgain() {
    _log->failuresLeft = 1;
    StdoutCapture out;
    QCoro::waitFor(_service->playNotification("bass", 0.8));
    QCOMPARE(out.text(), QStringLiteral("Не удалось подготовить звук bass: synthesis failed\n"));
    QVERIFY(_notification->calls.isEmpty());

    QCoro::waitFor(_service->playNotification("bass", 0.8));
    // Two renders, the one that threw and the one that worked: a failure is not remembered as the
    // result for that sound.
    QCOMPARE(_log->count.load(), 2);
    QCOMPARE(_notification->kinds(), QStringList({"play"}));
  }

  void unwritableFolderIsReported() {
    // A plain file where the folder should be.
    QFile blocker(soundsDir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    StdoutCapture out;
    QCoro::waitFor(_service->playNotification("glass", 0.8));
    // Only the start is compared, because the reason after the colon depends on the system.
    QVERIFY(out.text().startsWith(QStringLiteral("Не удалось подготовить звук glass: ")));
    QVERIFY(_notification->calls.isEmpty());
    // removeRecursively() in init() deals with folders and would leave this plain file in place,
    // where it would block the folder for the next test.
    QVERIFY(QFile::remove(soundsDir()));
  }

  void notificationPlayerFailure() {
    _notification->failNextPlay = QStringLiteral("no device");
    StdoutCapture out;
    QCoro::waitFor(_service->playNotification("glass", 0.8));
    QCOMPARE(out.text(), QStringLiteral("Не удалось проиграть уведомление: no device\n"));
  }

  void ringLoopsAtSixTenths_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::newRow("incoming") << "incoming" << "ring_incoming.wav";
    QTest::newRow("outgoing") << "outgoing" << "ring_outgoing.wav";
    QTest::newRow("other kind sounds outgoing") << "busy" << "ring_outgoing.wav";
  }
  void ringLoopsAtSixTenths() {
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QCoro::waitFor(_service->startRing(kind));
    QVERIFY(_service->isRinging());
    QCOMPARE(_ring->calls.size(), 1);
    QCOMPARE(_ring->calls[0].what, QStringLiteral("play"));
    QCOMPARE(_ring->calls[0].source, soundsDir() + "/" + file);
    QCOMPARE(_ring->calls[0].loop, true);
    QCOMPARE(_ring->calls[0].value, 0.6);
  }

  void newRingStopsTheOldFirst() {
    QCoro::waitFor(_service->startRing("incoming"));
    QCoro::waitFor(_service->startRing("outgoing"));
    // One player serves both rings, so the order matters: the old ring is stopped before the new
    // one plays, and no stop comes before the first.
    QCOMPARE(_ring->kinds(), QStringList({"play", "stop", "play"}));
    QCOMPARE(_ring->calls[2].source, soundsDir() + "/ring_outgoing.wav");
  }

  void stopWithoutRingTouchesNothing() {
    QCoro::waitFor(_service->stopRing());
    QVERIFY(_ring->calls.isEmpty());
    QCoro::waitFor(_service->startRing("incoming"));
    QCoro::waitFor(_service->stopRing());
    QCoro::waitFor(_service->stopRing());
    // stop reaches the player only while a ring is on: the call before the start and the second
    // one after it leave no entry.
    QCOMPARE(_ring->kinds(), QStringList({"play", "stop"}));
    QVERIFY(!_service->isRinging());
  }

  // The first ring of a kind waits for its file; a stop meanwhile must win.
  void stopWhileThePreparationRunsWins() {
    // Set before startRing, because the worker reads the flag as soon as it begins.
    _log->gated = true;
    auto start = _service->startRing("incoming");
    // The stop runs to its end while the start is still waiting for its file. When the gate opens,
    // the start resumes and must notice that it has been called off.
    QCoro::waitFor(_service->stopRing());
    _log->gate.release();
    QCoro::waitFor(start);
    // Shows that the render did take place, so the empty call list comes from the stop and not
    // from a file that never arrived.
    QCOMPARE(_log->count.load(), 1);
    QVERIFY(_ring->calls.isEmpty());
    QVERIFY(!_service->isRinging());
    // The file is ready for the next ring all the same.
    QVERIFY(QFile::exists(soundsDir() + "/ring_incoming.wav"));
  }

  void laterStartWhileThePreparationRunsWins() {
    _log->gated = true;
    auto incoming = _service->startRing("incoming");
    auto outgoing = _service->startRing("outgoing");
    // Two kinds need two files, so two renders wait for a permit. Whichever is ready first, only
    // the later request may play, and there is no stop because the earlier ring never began.
    _log->gate.release(2);
    QCoro::waitFor(incoming);
    QCoro::waitFor(outgoing);
    QCOMPARE(_ring->kinds(), QStringList({"play"}));
    QCOMPARE(_ring->calls[0].source, soundsDir() + "/ring_outgoing.wav");
  }

  void ringPlayerFailureClearsTheFlag() {
    _ring->failNextPlay = QStringLiteral("no device");
    StdoutCapture out;
    QCoro::waitFor(_service->startRing("incoming"));
    QCOMPARE(out.text(), QStringLiteral("Не удалось проиграть звонок: no device\n"));
    QVERIFY(!_service->isRinging());
    // Nothing is stopped before the next start.
    QCoro::waitFor(_service->startRing("incoming"));
    QCOMPARE(_ring->kinds(), QStringList({"play"}));
  }

  void lateRingFailureClearsTheFlag() {
    QCoro::waitFor(_service->startRing("outgoing"));
    StdoutCapture out;
    // Sent by hand after play has succeeded, as a decoder would fail midway. The event loop
    // doesn't run before the checks, so the service must handle the signal within the emit.
    emit _ring->failed(QStringLiteral("decoder error"));
    QCOMPARE(out.text(), QStringLiteral("Не удалось проиграть звонок: decoder error\n"));
    QVERIFY(!_service->isRinging());
  }

  void withoutPlayersNothingEscapes() {
    // With no players a play can't succeed. The error has to end as a printed line and not leave
    // through waitFor as an exception.
    SoundService silent(nullptr, nullptr);
    StdoutCapture out;
    QCoro::waitFor(silent.playNotification("glass", 0.8));
    QCoro::waitFor(silent.startRing("incoming"));
    QCoro::waitFor(silent.stopRing());
    const QString text = out.text();
    QVERIFY(text.contains(QStringLiteral("Не удалось проиграть уведомление: ")));
    QVERIFY(text.contains(QStringLiteral("Не удалось проиграть звонок: ")));
    QVERIFY(!silent.isRinging());
  }

  void disposedServiceDropsPendingWork() {
    _log->gated = true;
    auto start = _service->startRing("incoming");
    // The gate opens before the service goes, so the worker can finish, but the start is only
    // waited for afterwards, when its service no longer exists.
    _log->gate.release();
    _service.reset();
    // The coroutine resumes after its service is gone and ends quietly.
    QCoro::waitFor(start);
    // Tells cleanup() that nobody is waiting at the gate. Its second reset of the empty pointer
    // does nothing.
    _log->gated = false;
  }
};

QTEST_GUILESS_MAIN(TestSoundService)
#include "tst_sound_service.moc"
