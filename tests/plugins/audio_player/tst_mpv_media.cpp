// The real mpv behind voice messages and video: what a voice message and
// the video views rely on, on small files made here (null audio output,
// software rendering). Skipped where libmpv is not installed.

#include <QLibrary>
#include <QTemporaryDir>
#include <QtTest>

#include "support/audio_plugin.h"
#include "support/await_task.h"
#include "support/wav_tone.h"
#include "zelvo/platform/platform_error.h"
#include "zelvo/platform/video_player.h"

using zelvo::platform::AudioPlayback;
using zelvo::platform::PlatformError;
using zelvo::platform::ProcessingState;
using zelvo::platform::VideoPlayback;
using zelvo::platform::VideoPlayer;
using zelvo::test::awaitTask;

namespace {

// The plug-in's video service, registered afresh (it looks for libmpv anew).
std::shared_ptr<VideoPlayer> loadVideoPlayer() {
  // One static handle serves repeated calls, so ZELVO_OUT is read only on the first of them. The
  // register function below still runs on each call and gives a new service.
  static QLibrary library(qEnvironmentVariable("ZELVO_OUT") + QStringLiteral("/libaudio_player_plugin.so"));
  using Register = void (*)(zelvo::engine::PluginRegistrar*);
  auto registerPlugin = reinterpret_cast<Register>(library.resolve("AudioPlayerPluginRegisterWithRegistrar"));
  if (!registerPlugin) return nullptr;
  // The engine is a local that ends with this function. The returned shared_ptr is what keeps the
  // service alive for the caller.
  zelvo::test::ServiceOnlyEngine engine;
  registerPlugin(engine.registrarForPlugin("audio_player"));
  return engine.services().find<VideoPlayer>();
}

// A raw 4:2:0 video: frames of one grey that brightens, at 25 frames a second.
QByteArray y4m(int width, int height, int frames) {
  // Width and height must be even, because the chroma planes are half as wide and half as high and
  // the division rounds down. For 64 x 36 a frame holds 2304 luma bytes and 2 x 576 chroma bytes.
  QByteArray out = QByteArrayLiteral("YUV4MPEG2 W") + QByteArray::number(width) + " H" + QByteArray::number(height) +
                   " F25:1 Ip A1:1 C420jpeg\n";
  const int luma = width * height;
  const int chroma = (width / 2) * (height / 2);
  for (int f = 0; f < frames; ++f) {
    out += "FRAME\n";
    // Luma rises by 8 a frame, so ten frames go from 40 to 112. Frame 26 has 248; a 28th frame
    // would reach 256 and wrap to black.
    out += QByteArray(luma, char(40 + f * 8));
    // Both chroma planes are written at once; 128 is the neutral value, which leaves the picture
    // without colour.
    out += QByteArray(chroma * 2, char(128));
  }
  return out;
}

bool near(double a, double b) { return qAbs(a - b) < 0.1; }

}  // namespace

// Qt Test runs the slots in the order declared. The tests share the two services and the two media
// files, but each creates its own playback, so one test's state does not reach the next.
class TestMpvMedia : public QObject {
  Q_OBJECT

  QTemporaryDir _dir;
  std::shared_ptr<zelvo::platform::AudioPlayer> _audio;
  std::shared_ptr<VideoPlayer> _video;
  QString _voice;  // 1.5 s
  QString _clip;   // 64 x 36, 0.4 s

 private slots:
  // Runs after each test, also one that returned early on a failed check, so the false path set by
  // the last test cannot outlive it.
  void cleanup() { qunsetenv("LIBMPV_LIBRARY_PATH"); }

  void initTestCase() {
    // Set before the plug-ins are loaded, so it is already in place whenever mpv is started.
    qputenv("ZELVO_MPV_AO", "null");
    _voice = zelvo::test::writeMediaFile(_dir, "voice.wav", zelvo::test::wavTone(1.5));
    _clip = zelvo::test::writeMediaFile(_dir, "clip.y4m", y4m(64, 36, 10));
    _audio = zelvo::test::loadAudioPlayerPlugin();
    _video = loadVideoPlayer();
    QVERIFY(_audio && _video);
    // A plug-in that does not load fails the run above, while a failed initialize() counts as
    // libmpv being absent. A skip here skips every test of the class.
    if (!_audio->initialize()) QSKIP(qPrintable(QStringLiteral("no libmpv here: ") + _audio->lastError()));
  }

  void voiceOpensPlaysSeeksAndCompletes() {
    auto playback = _audio->createPlayback();
    QList<ProcessingState> states;
    // Loading is a passing state that polling could miss, so the changes are recorded from before
    // the file is set.
    connect(playback.get(), &AudioPlayback::processingStateChanged, this,
            [&](ProcessingState s) { states << s; });
    QCOMPARE(playback->processingState(), ProcessingState::Idle);

    auto opened = awaitTask(playback->setFile(_voice));
    QVERIFY(opened.ok());
    QVERIFY(playback->knownDuration());
    QVERIFY2(near(*playback->knownDuration(), 1.5), qPrintable(QString::number(*playback->knownDuration())));
    QVERIFY(!playback->isPlaying());
    QCOMPARE(playback->processingState(), ProcessingState::Ready);
    QVERIFY(states.contains(ProcessingState::Loading));

    QVERIFY(awaitTask(playback->start()).ok());
    QVERIFY(playback->isPlaying());

    // Near the end, then it stays open at the end: completed, still "playing".
    playback->seek(1.3);
    // The seek leaves about 0.2 s to play, and the macro turns the event loop until the end is
    // reported.
    QTRY_COMPARE_WITH_TIMEOUT(playback->processingState(), ProcessingState::Completed, 10000);
    QVERIFY(playback->isPlaying());
    // Completion does not rewind: the position stays near the end until someone seeks.
    QVERIFY(playback->position() > 1.0);

    // Back to the start: ready again, and it plays on.
    playback->pause();
    playback->seek(0);
    QTRY_COMPARE_WITH_TIMEOUT(playback->processingState(), ProcessingState::Ready, 10000);
    // Polled rather than checked once, since the pause may be reported only after the event loop
    // has turned.
    QTRY_VERIFY_WITH_TIMEOUT(!playback->isPlaying(), 10000);
    QVERIFY(awaitTask(playback->start()).ok());
    QVERIFY(playback->isPlaying());
  }

  void voiceFailuresThrow() {
    auto playback = _audio->createPlayback();
    QVERIFY(awaitTask(playback->start()).errorAs<PlatformError>());
    auto missing = awaitTask(playback->setFile(_dir.filePath("absent.wav")));
    QVERIFY(missing.errorAs<PlatformError>());
    // A failed open falls back to Idle with no duration, as before any file was set.
    QCOMPARE(playback->processingState(), ProcessingState::Idle);
    QVERIFY(!playback->knownDuration());
  }

  // A playback released while a task waits on it: the task throws, nothing crashes.
  void releasedWhileOpeningThrows() {
    auto voice = _audio->createPlayback();
    auto opening = voice->setFile(_voice);
    // Released before the test turns the event loop, with the open task still held. The task must
    // then end with an error rather than wait on a playback that is gone.
    voice.reset();
    QVERIFY(awaitTask(std::move(opening)).errorAs<PlatformError>());

    auto video = _video->createPlayback(_clip, {});
    auto initialising = video->initialize();
    video.reset();
    QVERIFY(awaitTask(std::move(initialising)).errorAs<PlatformError>());
  }

  void videoRendersAFrame() {
    auto playback = _video->createPlayback(_clip, {});
    QVERIFY(awaitTask(playback->initialize()).ok());
    QVERIFY(playback->duration());
    // The size may become known only after initialize() has finished, so it is waited for.
    QTRY_COMPARE_WITH_TIMEOUT(playback->videoSize(), QSize(64, 36), 10000);

    QSignalSpy frames(playback.get(), &VideoPlayback::frameReady);
    QVERIFY(awaitTask(playback->play()).ok());
    // A frame may already have come while play() was awaited, and wait() sees only later signals,
    // so the count is checked first.
    QVERIFY(frames.count() > 0 || frames.wait(zelvo::test::deadline(10000)));
    // 48 x 27 keeps the clip's 16:9 shape, so the pixel at 24, 13 is the middle of the picture.
    const QImage image = playback->renderFrame(QSize(48, 27));
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), QSize(48, 27));
    // The grey of the picture, opaque.
    const QRgb centre = image.pixel(24, 13);
    QCOMPARE(qAlpha(centre), 255);
    // The darkest frame has luma 40, well above this limit, while an image left black would give
    // 0.
    QVERIFY(qGray(centre) > 10);

    playback->pause();
    QTRY_VERIFY_WITH_TIMEOUT(!playback->isPlaying(), 10000);
    QVERIFY(playback->renderFrame(QSize()).isNull());
  }

  void videoLoopsAndReleasesWhilePlaying() {
    auto playback = _video->createPlayback(_clip, {});
    QVERIFY(awaitTask(playback->initialize()).ok());
    playback->setLooping(true);
    QVERIFY(awaitTask(playback->play()).ok());
    double last = -1;
    bool wrapped = false;
    connect(playback.get(), &VideoPlayback::positionChanged, this, [&](double seconds) {
      // The 0.1 s margin ignores small steps back. A jump from 0.36 to 0 counts as a loop; the
      // first report cannot, as last starts at -1.
      if (seconds + 0.1 < last) wrapped = true;
      last = seconds;
    });
    QTRY_VERIFY_WITH_TIMEOUT(wrapped, 10000);
    QVERIFY(playback->isPlaying());
    playback.reset();
    // Turns the loop once more, so that anything still queued for the released playback is
    // delivered inside this test.
    QCoreApplication::processEvents();
  }

  void videoOfAMissingFileFailsToOpen() {
    auto playback = _video->createPlayback(_dir.filePath("absent.y4m"), {});
    QVERIFY(awaitTask(playback->initialize()).errorAs<PlatformError>());
    QVERIFY(awaitTask(playback->play()).errorAs<PlatformError>());
  }

  void withoutLibmpvCreationThrows() {
    qputenv("LIBMPV_LIBRARY_PATH", "/nonexistent/libmpv.so.2");
    auto video = loadVideoPlayer();
    QVERIFY(video);
    QVERIFY_THROWS_EXCEPTION(PlatformError, video->createPlayback(_clip, {}));
    auto audio = zelvo::test::loadAudioPlayerPlugin();
    // The two services fail at different points: video throws from createPlayback itself, while
    // audio still hands out a playback and fails in the task of setFile.
    auto playback = audio->createPlayback();
    QVERIFY(awaitTask(playback->setFile(_voice)).errorAs<PlatformError>());
  }
};

QTEST_GUILESS_MAIN(TestMpvMedia)
#include "tst_mpv_media.moc"
