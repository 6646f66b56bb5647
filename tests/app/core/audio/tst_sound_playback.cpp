// The sound service over the real audio-player plug-in (libmpv, no audio device).
#include <QTemporaryDir>
#include <QtTest>

#include "support/audio_plugin.h"
#include "core/audio/sound_service.h"
#include "core/providers/platform_providers.h"
#include "support/stdout_capture.h"

using zelvo::SoundService;
using zelvo::platform::AudioPlayback;

// The tests share the process environment: TMPDIR and ZELVO_MPV_AO are set once for the whole run,
// while LIBMPV_LIBRARY_PATH is set by one test and removed after each.
class TestSoundPlayback : public QObject {
  Q_OBJECT

  QTemporaryDir _temp;

 private slots:
  // libmpv is looked for on first need, so the variable stays set until then.
  void cleanup() { qunsetenv("LIBMPV_LIBRARY_PATH"); }

  void initTestCase() {
    QVERIFY(_temp.isValid());
    qputenv("TMPDIR", _temp.path().toUtf8());
    qputenv("ZELVO_MPV_AO", "null");
  }

  void notificationPlaysToTheEnd() {
    QString error;
    auto player = zelvo::test::loadAudioPlayerPlugin(&error);
    QVERIFY2(player, qPrintable(error));
    auto notification = player->createPlayback();
    // The pointer is taken before ownership moves into the service and is valid only while the
    // service lives. The spies are attached before play starts, so no early signal is missed.
    AudioPlayback* playback = notification.get();
    QSignalSpy finished(playback, &AudioPlayback::finished);
    QSignalSpy failed(playback, &AudioPlayback::failed);
    SoundService service(std::move(notification), player->createPlayback());

    zelvo::test::StdoutCapture out;
    QCoro::waitFor(service.playNotification("pop", 0.5));
    QVERIFY(finished.wait(zelvo::test::deadline(15000)));
    QCOMPARE(failed.count(), 0);
    // The service prints its failures to stdout, so empty output means that none was reported.
    QCOMPARE(out.text(), QString());
  }

  void ringLoopsUntilStopped() {
    zelvo::ProviderContainer container;
    // The override goes in before soundServiceProvider is read, so that the service is built on
    // the loaded plug-in. The container owns the service, hence the plain reference.
    container.overrideValue(zelvo::audioPlayerProvider, zelvo::test::loadAudioPlayerPlugin());
    SoundService& service = container.read(zelvo::soundServiceProvider);

    QCoro::waitFor(service.startRing("incoming"));
    QVERIFY(service.isRinging());
    QCoro::waitFor(service.stopRing());
    QVERIFY(!service.isRinging());
  }

  void missingLibraryIsReportedAndSilent() {
    // Names a file in a folder that doesn't exist, and is set before the plug-in is loaded, so the
    // first need of the library meets this path.
    qputenv("LIBMPV_LIBRARY_PATH", _temp.filePath("nowhere/libmpv.so.2").toUtf8());
    auto player = zelvo::test::loadAudioPlayerPlugin();
    QVERIFY(player);
    SoundService service(player->createPlayback(), player->createPlayback());

    zelvo::test::StdoutCapture out;
    QCoro::waitFor(service.playNotification("glass", 0.8));
    QCoro::waitFor(service.startRing("outgoing"));
    QCoro::waitFor(service.stopRing());
    const QStringList lines = out.text().split('\n', Qt::SkipEmptyParts);
    // Three calls but two lines: the failed start has already cleared the ringing flag, so
    // stopRing has nothing to stop or report.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith("Не удалось проиграть уведомление: libmpv could not be loaded"), qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith("Не удалось проиграть звонок: libmpv could not be loaded"), qPrintable(lines[1]));
    QVERIFY(!service.isRinging());
  }
};

QTEST_GUILESS_MAIN(TestSoundPlayback)
#include "tst_sound_playback.moc"
