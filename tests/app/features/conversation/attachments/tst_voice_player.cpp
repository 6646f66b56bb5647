// The voice message player on a fake audio back end and the local service:
// streaming, the downloaded copy, the rewind after the end, taps while
// loading, failures, where the token goes, removal, and the view itself.

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include "core/theme/app_fonts.h"
#include "core/widgets/overlays/overlays.h"
#include "features/conversation/presentation/attachments/voice_player_state.h"
#include "features/conversation/presentation/attachments/waveform.h"
#include "local_service/local_service.h"
#include "local_service/state/conversation_store.h"
#include "support/audio_plugin.h"
#include "support/await_task.h"
#include "support/engine_test_main.h"
#include "support/fake_audio_player.h"
#include "support/manual_clock.h"
#include "support/quick_find.h"
#include "support/signed_in_test.h"
#include "support/stdout_capture.h"
#include "support/wav_tone.h"

using namespace zelvo;
using local_service::LocalService;
using platform::ProcessingState;
using test::FakeAudioPlayback;

namespace {

constexpr qint64 kMe = 1;
// The copy's path is derived from this id alone, so states with this id share one file on disk,
// whatever their URL. That is why init() has to empty its directory.
constexpr qint64 kVoiceId = 4242;
// 17 characters repeated 64 times, 1088 bytes. It is not playable audio: the tests compare it byte
// for byte with the downloaded copy.
const QByteArray kClip = QByteArray("voice clip bytes ").repeated(64);

QString clipKey() { return QStringLiteral("voice-test.m4a"); }

QString mediaUrl(LocalService& service) { return service.baseUrl() + QStringLiteral("/media/files/") + clipKey(); }

// The file is entered in one service's own store under the name that ends mediaUrl(), so a second
// LocalService needs its own call before that URL works there.
void serveClip(LocalService& service) {
  service.state().conversations.files.insert(clipKey(), local_service::DemoFile{"audio/mp4", kClip});
}

// A missing file and an empty one both give an empty array. That is enough to fail a comparison
// with kClip, but a test for absence has to ask QFileInfo::exists().
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Tests drive a VoicePlayerState through toggle() and read back the calls the fake playback
// recorded. The playback is created inside the first toggle(), so a fault cannot be planted
// beforehand: the tests hook stateChanged, which fires once the playback exists and before its
// first open, and set the fault there. Each test gets a new service, fake player and clock from
// init().
class VoicePlayerTest : public QObject, test::SignedInTest {
  Q_OBJECT

  std::shared_ptr<test::FakeAudioPlayer> _audio;
  // Stands in for the timers of the rewind: time passes for the state when a test calls advance(),
  // not while it waits.
  std::shared_ptr<test::ManualClock> _timers;

  // An empty url stands for the clip on the test's own service, so an empty URL cannot be tested
  // through this helper. The caller owns the state, which lets removal() destroy it at a chosen
  // moment.
  std::unique_ptr<VoicePlayerState> newState(const QString& url = {}, qint64 seconds = 5) {
    auto state = std::make_unique<VoicePlayerState>();
    state->setAttachmentIdValue(double(kVoiceId));
    state->setUrl(url.isEmpty() ? mediaUrl(*_service) : url);
    state->setDurationValue(double(seconds));
    return state;
  }
  // Null before the first tap, and also when the playback is not the fake, so handlers that run
  // during a load check the result before using it.
  FakeAudioPlayback* fakeOf(VoicePlayerState& state) { return qobject_cast<FakeAudioPlayback*>(state.playback()); }
  QString copy() const { return VoicePlayerState::copyPath(kVoiceId); }

 private slots:
  void initTestCase() {
    // Has to come before init(), which deletes the directory of the copy recursively.
    test::usePrivateTemporaryFolder();
    // Set before realPlayback() loads the mpv plugin in this same process, so the tone goes to
    // mpv's null output and no sound device is needed.
    qputenv("ZELVO_MPV_AO", "null");
    // Qt Quick Controls takes its style when its QML is first loaded, so this has to precede the
    // tests that create components.
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    AppFonts::install();
  }

  void init() {
    // The service has to run first: the clip is put into its state, and signing in and mediaUrl()
    // depend on it.
    QVERIFY(startService());
    serveClip(*_service);
    _audio = std::make_shared<test::FakeAudioPlayer>();
    _timers = std::make_shared<test::ManualClock>();
    // The test keeps its own shared pointers to the objects it hands to the container, so it can
    // inspect the playbacks created and move the clock afterwards.
    QVERIFY(signIn(kMe, [this](ProviderContainer& c) {
      c.overrideValue<platform::AudioPlayer>(audioPlayerProvider, _audio);
      c.overrideValue<TimerFactory>(voiceTimersProvider, _timers);
    }));
    // A copy left by an earlier test would be played without a request, and the request counts
    // below would be wrong.
    QDir(QFileInfo(copy()).absolutePath()).removeRecursively();
    // Done last, so that requests made while signing in do not count in the test.
    _service->clearLog();
  }

  void cleanup() {
    stopAll();
    // Objects released with deleteLater() wait for an event loop, and none is running here.
    // Delivering the events by hand lets them die within the test that made them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // The first tap on a URL that streams: spinner until the source is set and
  // playback started, then "pause"; nothing downloaded.
  void streamingPlays() {
    auto state = newState();
    QCOMPARE(state->hasPlayback(), false);
    QCOMPARE(state->icon(), QStringLiteral("play"));
    // Setting the id, URL and duration must not create a playback; a conversation may show many
    // voice messages that are never played.
    QCOMPARE(_audio->created.size(), 0);

    state->toggle();
    FakeAudioPlayback* fake = fakeOf(*state);
    QVERIFY(fake);
    QCOMPARE(state->loaded(), true);  // the fake's open completes at once
    QVERIFY(!state->loading());
    QVERIFY(!state->spinning());
    QCOMPARE(state->icon(), QStringLiteral("pause"));
    QCOMPARE(fake->kinds(), QStringList({"url", "start"}));
    QCOMPARE(fake->calls.first().source, mediaUrl(*_service));
    // The fake records the URL without fetching it, so a request here could come only from
    // downloading the copy.
    QCOMPARE(_service->requestCount(QStringLiteral("/media/")), 0);

    // Later taps pause and play.
    state->toggle();
    QCOMPARE(state->icon(), QStringLiteral("play"));
    state->toggle();
    // No second "url": once loaded, the same source is paused and resumed.
    QCOMPARE(fake->kinds(), QStringList({"url", "start", "pause", "start"}));
  }

  // A second tap while loading changes nothing; the spinner shows until playback started.
  void tapWhileLoadingIsIgnored() {
    auto state = newState();
    // The playback exists only after the first tap, so hold its open from the signal.
    connect(state.get(), &VoicePlayerState::stateChanged, this, [&state] {
      // An empty call list marks the time between creation and the first open. Once "url" is
      // recorded, later signals leave the flag alone.
      if (auto* fake = qobject_cast<FakeAudioPlayback*>(state->playback()); fake && fake->calls.isEmpty())
        fake->holdNextOpen = true;
    });
    state->toggle();
    FakeAudioPlayback* fake = fakeOf(*state);
    QVERIFY(fake);
    QVERIFY(state->loading());
    QVERIFY(state->spinning());
    QCOMPARE(state->icon(), QStringLiteral("play"));
    // Taps that were queued rather than dropped would appear after release() as extra "pause" or
    // "start" calls.
    state->toggle();
    state->toggle();
    QCOMPARE(fake->kinds(), QStringList({"url"}));
    fake->release();
    // Runs the event loop while waiting, since the held load may need it to carry on after
    // release().
    QTRY_VERIFY(!state->loading());
    QCOMPARE(state->icon(), QStringLiteral("pause"));
    QCOMPARE(fake->kinds(), QStringList({"url", "start"}));
  }

  // Streaming refused: the copy is downloaded with the token and played;
  // a later first tap on the same message streams first, then reuses it.
  void refusedStreamFallsBackToTheCopy() {
    {
      // The inner scope destroys the first state before the second is made, so the second shares
      // nothing with it except the copy on disk.
      auto state = newState();
      test::StdoutCapture out;
      bool armed = false;
      connect(state.get(), &VoicePlayerState::stateChanged, this, [&] {
        // Signals keep coming during the fallback. Without the flag the failure could be planted
        // again after it was used up, and would hit a later open.
        if (auto* fake = fakeOf(*state); fake && !armed) {
          fake->failNextUrl = QStringLiteral("refused");
          armed = true;
        }
      });
      test::awaitTask(state->toggleTask());
      const QString printed = out.text();
      FakeAudioPlayback* fake = fakeOf(*state);
      // The order is the point: the stream is tried, the downloaded file is opened next, and
      // playback starts once, after the open that worked.
      QCOMPARE(fake->kinds(), QStringList({"url", "file", "start"}));
      QCOMPARE(fake->calls.at(1).source, copy());
      QVERIFY(state->loaded());
      QCOMPARE(readFile(copy()), kClip);
      QCOMPARE(printed, QStringLiteral("Голосовое: стрим не пошёл (refused), качаю файл\n"));
      QCOMPARE(_service->requestCount(QStringLiteral("/media/")), 1);
      QVERIFY(_service->lastRequest(QStringLiteral("/media/"))->header("authorization").startsWith("Bearer "));
    }
    // Finishes deferred deletions from the first half before the second state is created.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto again = newState();
    bool armed = false;
    connect(again.get(), &VoicePlayerState::stateChanged, this, [&] {
      if (auto* fake = fakeOf(*again); fake && !armed) {
        fake->failNextUrl = QStringLiteral("refused");
        armed = true;
      }
    });
    test::StdoutCapture out;
    test::awaitTask(again->toggleTask());
    QVERIFY(out.text().startsWith(QStringLiteral("Голосовое: стрим не пошёл (refused)")));
    QCOMPARE(fakeOf(*again)->kinds(), QStringList({"url", "file", "start"}));
    // The log was not cleared between the halves, so a count still at 1 shows that the second
    // fallback opened the existing copy without downloading it.
    QCOMPARE(_service->requestCount(QStringLiteral("/media/")), 1);
  }

  // A failed or cut download leaves no file; an empty copy counts as missing.
  void copyWrittenWhole_data() {
    // "cut" breaks off the next media response, "500" fails it with that status, and an empty
    // string leaves the service working.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("emptyCopyFirst");
    QTest::addColumn<bool>("played");
    QTest::newRow("cut") << "cut" << false << false;
    QTest::newRow("refused") << "500" << false << false;
    QTest::newRow("empty copy fetched again") << "" << true << true;
  }
  void copyWrittenWhole() {
    QFETCH(QString, fault);
    QFETCH(bool, emptyCopyFirst);
    QFETCH(bool, played);
    // Puts a file of zero bytes where the copy belongs. If existence alone counted as a copy, it
    // would be opened and the request count below would stay at 0.
    if (emptyCopyFirst) {
      QDir().mkpath(QFileInfo(copy()).absolutePath());
      QFile empty(copy());
      QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    if (fault == QLatin1String("cut")) _service->cutNext(QStringLiteral("/media/"));
    if (fault == QLatin1String("500")) _service->failNext(500, {}, QStringLiteral("/media/"));
    auto state = newState();
    bool armed = false;
    connect(state.get(), &VoicePlayerState::stateChanged, this, [&] {
      if (auto* fake = fakeOf(*state); fake && !armed) {
        fake->failNextUrl = QStringLiteral("refused");
        armed = true;
      }
    });
    test::StdoutCapture out;
    test::awaitTask(state->toggleTask());
    const QString printed = out.text();
    // One request in all three rows: a failed download is not retried within the same tap.
    QCOMPARE(_service->requestCount(QStringLiteral("/media/")), 1);
    QCOMPARE(state->loaded(), played);
    QVERIFY(!state->loading());
    if (played) {
      QCOMPARE(readFile(copy()), kClip);
    } else {
      QVERIFY(!QFileInfo::exists(copy()));
      // Hidden files are listed too, so a partly written file under some other name in the
      // directory would also be found.
      QCOMPARE(QDir(QFileInfo(copy()).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 0);
      QVERIFY(printed.contains(QStringLiteral("Голосовое: не воспроизвелось: ")));
      // No "file" call: a download that failed must not lead to opening whatever is at the path.
      QCOMPARE(fakeOf(*state)->kinds(), QStringList({"url"}));
    }
  }

  // End of playback: paused and back at 0 after 350 ms, only if still completed.
  void rewindAfterTheEnd_data() {
    QTest::addColumn<bool>("movedOn");
    QTest::newRow("still completed") << false;
    QTest::newRow("playing again meanwhile") << true;
  }
  void rewindAfterTheEnd() {
    QFETCH(bool, movedOn);
    auto state = newState();
    test::awaitTask(state->toggleTask());
    FakeAudioPlayback* fake = fakeOf(*state);
    // Puts the position at 2 of 5 seconds, so the full progress after complete() cannot come from
    // the position.
    fake->report(2.0);
    // Drops "url" and "start", so the checks below see just what the end of playback causes.
    fake->calls.clear();
    fake->complete();
    // Completion counts as full progress even though the last reported position is 2 of 5 seconds,
    // which would give 0.4.
    QCOMPARE(state->progress(), 1.0);
    QCOMPARE(_timers->untilNext(), std::optional<test::ManualClock::ms>(test::ManualClock::ms(350)));
    // One millisecond short of the 350, then one more: nothing may happen early, and the rewind is
    // due exactly on time.
    _timers->advance(test::ManualClock::ms(349));
    QVERIFY(fake->calls.isEmpty());
    // The timer is still pending at this point. When it fires it has to look at the state again,
    // or it would pause and rewind a message the user has already restarted.
    if (movedOn) fake->setProcessing(ProcessingState::Ready);
    _timers->advance(test::ManualClock::ms(1));
    if (movedOn) {
      QVERIFY(fake->calls.isEmpty());
      return;
    }
    // Paused before the seek: a back end still set to play could carry on from 0 after seeking.
    QCOMPARE(fake->kinds(), QStringList({"pause", "seek"}));
    QCOMPARE(fake->calls.at(1).value, 0.0);
    QCOMPARE(state->icon(), QStringLiteral("play"));
    QCOMPARE(state->waveformProgress(), 0.0);
  }

  // A toggle that finds the player stopped at the end seeks to 0 before playing.
  void playAfterTheEndStartsOver() {
    auto state = newState();
    test::awaitTask(state->toggleTask());
    FakeAudioPlayback* fake = fakeOf(*state);
    fake->complete();
    // Pausing the fake directly gives a player that is completed and not playing. The clock is not
    // advanced, so the delayed rewind does not get there first and toggle() has to do the seek
    // itself.
    fake->pause();
    fake->calls.clear();
    test::awaitTask(state->toggleTask());
    // The seek comes before the start, otherwise playback would begin at the end. There is no
    // "url", so the loaded source is reused.
    QCOMPARE(fake->kinds(), QStringList({"seek", "start"}));
    QCOMPARE(fake->calls.first().value, 0.0);
  }

  // Any failure: one debug line, loaded cleared, the snack bar only while on
  // screen, the spinner gone; the next tap loads again (stream first).
  void failureClearsLoaded_data() {
    // The handler below looks for step names inside this string, so "url+file" arms two faults at
    // once.
    QTest::addColumn<QString>("failing");  // which step throws
    QTest::addColumn<bool>("onScreen");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("start") << "start" << true << QStringList({"url", "start"});
    // The list stops at "file": with both sources refused, playback must not be started.
    QTest::newRow("stream and copy") << "url+file" << true << QStringList({"url", "file"});
    QTest::newRow("off screen") << "start" << false << QStringList({"url", "start"});
  }
  void failureClearsLoaded() {
    QFETCH(QString, failing);
    QFETCH(bool, onScreen);
    QFETCH(QStringList, calls);
    // Locals are destroyed in reverse order: the state goes before the item it points to, and the
    // item before the window that shows it.
    QQuickWindow window;
    QQuickItem item;
    // Without a parent the item belongs to no window, which is what counts as off screen here.
    if (onScreen) item.setParentItem(window.contentItem());
    auto state = newState();
    state->setItem(&item);
    bool armed = false;
    connect(state.get(), &VoicePlayerState::stateChanged, this, [&] {
      FakeAudioPlayback* fake = fakeOf(*state);
      if (!fake || armed) return;
      // Set before the faults are planted and never reset, so they apply to the first tap and the
      // second one can succeed.
      armed = true;
      if (failing.contains(QLatin1String("url"))) fake->failNextUrl = QStringLiteral("refused");
      if (failing.contains(QLatin1String("file"))) fake->failNextFile = QStringLiteral("bad file");
      if (failing.contains(QLatin1String("start"))) fake->failNextStart = QStringLiteral("no sound");
    });
    Overlays* overlays = Overlays::instance();
    // The serial rises by one with each snack bar, so it tells a new message from an old one with
    // the same text.
    const int serial = overlays->snackSerial();
    test::StdoutCapture out;
    test::awaitTask(state->toggleTask());
    const QString printed = out.text();
    FakeAudioPlayback* fake = fakeOf(*state);
    QCOMPARE(fake->kinds(), calls);
    QVERIFY(!state->loaded());
    QVERIFY(!state->loading());
    QVERIFY(!state->spinning());
    // When stream and copy both fail, the error of the last step is reported: "bad file", not
    // "refused".
    const QString error = failing == QLatin1String("start") ? QStringLiteral("no sound") : QStringLiteral("bad file");
    // Compares the end of the output, because the "stream and copy" row prints the fallback line
    // first.
    QVERIFY2(printed.endsWith(QStringLiteral("Голосовое: не воспроизвелось: ") + error + QLatin1Char('\n')),
             qPrintable(printed));
    QCOMPARE(overlays->snackSerial(), onScreen ? serial + 1 : serial);
    if (onScreen) QCOMPARE(overlays->snackText(), QStringLiteral("Не удалось воспроизвести голосовое"));

    fake->calls.clear();
    test::awaitTask(state->toggleTask());
    // If loaded had stayed set, the first call would be "start". In the "stream and copy" row the
    // downloaded copy already exists, yet the stream is still tried first.
    QCOMPARE(fake->kinds().first(), QStringLiteral("url"));
    QVERIFY(state->loaded());
  }

  // With a null audio player the tap has to fail like any other load, with the debug line and the
  // snack bar, and leave no playback behind.
  void noAudioService() {
    QVERIFY(signIn(kMe, [](ProviderContainer& c) {
      c.overrideValue<platform::AudioPlayer>(audioPlayerProvider, nullptr);
    }));
    auto state = newState();
    const int serial = Overlays::instance()->snackSerial();
    test::StdoutCapture out;
    test::awaitTask(state->toggleTask());
    QVERIFY(out.text().startsWith(QStringLiteral("Голосовое: не воспроизвелось: ")));
    // setItem() was not called here, yet the snack bar is expected: an item outside a window
    // suppresses it, a missing item does not.
    QCOMPARE(Overlays::instance()->snackSerial(), serial + 1);
    QVERIFY(!state->hasPlayback());
    QVERIFY(!state->loading());
  }

  // The token goes only to the service's origin: a URL elsewhere streams with
  // no headers and its copy is fetched without the token.
  void tokenOnlyToTheServiceOrigin_data() {
    QTest::addColumn<bool>("elsewhere");
    QTest::newRow("service origin") << false;
    QTest::newRow("another loopback origin") << true;
  }
  void tokenOnlyToTheServiceOrigin() {
    QFETCH(bool, elsewhere);
    // Runs beside the signed-in service and serves the same path, so its URL differs in the origin
    // alone. It is started in both rows, which leaves the choice of target as the only difference
    // between them.
    LocalService other;
    QVERIFY(other.start());
    serveClip(other);
    LocalService& target = elsewhere ? other : *_service;
    auto state = newState(mediaUrl(target));
    bool armed = false;
    connect(state.get(), &VoicePlayerState::stateChanged, this, [&] {
      if (auto* fake = fakeOf(*state); fake && !armed) {
        // Refusing the stream makes one tap use both routes, so the headers of the stream and
        // those of the download are checked in the same run.
        fake->failNextUrl = QStringLiteral("refused");
        armed = true;
      }
    });
    test::StdoutCapture out;
    test::awaitTask(state->toggleTask());
    out.text();
    const FakeAudioPlayback::Call streamed = fakeOf(*state)->calls.first();
    QCOMPARE(streamed.source, mediaUrl(target));
    if (elsewhere) QVERIFY(streamed.headers.isEmpty());
    else QVERIFY(streamed.headers.value(QStringLiteral("Authorization")).startsWith(QStringLiteral("Bearer ")));
    const auto fetched = target.lastRequest(QStringLiteral("/media/"));
    // There may be no matching request, so this is checked before the result is dereferenced.
    QVERIFY(fetched);
    // Covers both rows: the header is missing exactly when the URL points elsewhere.
    QCOMPARE(fetched->header("authorization").isEmpty(), elsewhere);
    // The other service wants a token it never gets: nothing is played from there.
    QCOMPARE(state->loaded(), !elsewhere);
  }

  // Removal: a playing message stops and its playback goes; removal during
  // the load neither crashes nor shows anything, and nothing starts later.
  void removal_data() {
    QTest::addColumn<bool>("midLoad");
    QTest::newRow("while playing") << false;
    QTest::newRow("while loading") << true;
  }
  void removal() {
    QFETCH(bool, midLoad);
    auto state = newState();
    connect(state.get(), &VoicePlayerState::stateChanged, this, [&state, midLoad] {
      // Holds the open in the "while loading" row; in the other it completes at once and the
      // message is playing before it is removed.
      if (auto* fake = qobject_cast<FakeAudioPlayback*>(state->playback()); fake && fake->calls.isEmpty())
        fake->holdNextOpen = midLoad;
    });
    state->toggle();
    // A QPointer turns null when the playback is deleted, which is how its end is observed below.
    QPointer<FakeAudioPlayback> fake = fakeOf(*state);
    QVERIFY(fake);
    QCOMPARE(state->playing(), !midLoad);
    const int serial = Overlays::instance()->snackSerial();
    test::StdoutCapture out;
    // Destroying the state is the removal. Nothing else tells the playback to stop.
    state.reset();
    if (midLoad) {
      QVERIFY(fake);  // the pending open keeps it
      fake->release();
    } else {
      // The playback can still be read here, because its deletion is left to the event loop; the
      // QTRY_VERIFY below lets that happen.
      QCOMPARE(fake->kinds().last(), QStringLiteral("pause"));
    }
    QTRY_VERIFY(!fake);
    // An abandoned load is not a failure: the open that completes after the removal prints no line
    // and shows no snack bar.
    QCOMPARE(out.text(), QString());
    QCOMPARE(Overlays::instance()->snackSerial(), serial);
  }

  // The real mpv back end, heard nowhere: a served tone plays to its end and
  // is rewound; a refused stream plays from the downloaded copy.
  void realPlayback_data() {
    QTest::addColumn<bool>("refused");
    QTest::newRow("streamed") << false;
    QTest::newRow("refused stream") << true;
  }
  void realPlayback() {
    QFETCH(bool, refused);
    std::shared_ptr<platform::AudioPlayer> mpv = test::loadAudioPlayerPlugin();
    if (!mpv || !mpv->initialize()) QSKIP("no mpv here");
    // Signs in again with the real player and without the manual clock, as this test waits for the
    // rewind in real time.
    QVERIFY(signIn(kMe, [mpv](ProviderContainer& c) {
      c.overrideValue<platform::AudioPlayer>(audioPlayerProvider, mpv);
    }));
    // The tone lasts 0.4 s while the attachment claims 1 s, so progress reaches 1 only if the
    // shorter, real duration is used.
    _service->state().conversations.files.insert(QStringLiteral("tone.wav"),
                                                 local_service::DemoFile{"audio/wav", test::wavTone(0.4)});
    // Fails the next media request alone: the stream gets the 403 and the download after it goes
    // through.
    if (refused) _service->failNext(403, {}, QStringLiteral("/media/"));
    auto state = newState(_service->baseUrl() + QStringLiteral("/media/files/tone.wav"), 1);
    // Full progress lasts just until the rewind, so a check that polls could miss it. The handler
    // keeps the fact once it has been seen.
    bool ended = false;
    connect(state.get(), &VoicePlayerState::progressChanged, this, [&] {
      if (state->progress() == 1.0) ended = true;
    });
    test::StdoutCapture out;
    const auto outcome = test::awaitTask(state->toggleTask());
    QVERIFY(outcome.ok());
    QVERIFY2(state->loaded(), qPrintable(out.text()));
    QTRY_VERIFY_WITH_TIMEOUT(ended, 10000);
    // Paused and back at the start once the end has stood for a moment.
    QTRY_VERIFY_WITH_TIMEOUT(!state->playing() && state->waveformProgress() == 0.0, 10000);
    QCOMPARE(state->icon(), QStringLiteral("play"));
    const QString printed = out.text();
    // The fallback line and the copy on disk must appear together when the stream is refused, and
    // neither of them when it plays.
    QCOMPARE(printed.contains(QStringLiteral("качаю файл")), refused);
    QCOMPARE(QFileInfo::exists(copy()), refused);
  }

  // The view: nothing made before the first tap, the duration as the label,
  // "pause" while playing, counting seconds, seeking by a tap on the bars.
  // Two messages play at once.
  void view() {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(300, 140);
    QQmlComponent component(&engine);
    const QByteArray url = mediaUrl(*_service).toUtf8();
    // The second message has no duration, which gives the label "0:00", and another id, so the two
    // do not share a copy.
    component.setData("import QtQuick\nimport Zelvo\nColumn {\n"
                      "  VoicePlayer { objectName: \"first\"; attachment: ({id: 4242, url: \"" + url +
                          "\", duration: 7}) }\n"
                          "  VoicePlayer { objectName: \"second\"; own: true; attachment: ({id: 4243, url: \"" +
                          url + "\"}) }\n}\n",
                      QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    QVERIFY2(root, qPrintable(component.errorString()));
    root->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, test::deadline(5000)));

    QQuickItem* first = test::findItem(root.get(), QStringLiteral("first"));
    QQuickItem* second = test::findItem(root.get(), QStringLiteral("second"));
    QVERIFY(first && second);
    QCOMPARE(first->width(), 232.0);
    QCOMPARE(_audio->created.size(), 0);
    QQuickItem* time = test::findItem(first, QStringLiteral("voiceTime"));
    QQuickItem* icon = test::findItem(first, QStringLiteral("voiceIcon"));
    QCOMPARE(time->property("text").toString(), QStringLiteral("0:07"));
    QCOMPARE(test::findItem(second, QStringLiteral("voiceTime"))->property("text").toString(), QStringLiteral("0:00"));
    QCOMPARE(icon->property("name").toString(), QStringLiteral("play"));

    // A tap on the bars before loading does nothing (there is no player yet).
    QQuickItem* bars = test::findItem(first, QStringLiteral("voiceWaveform"));
    // Kept in window coordinates, because the same point is clicked again once the message has
    // loaded.
    const QPointF middle = bars->mapToScene(QPointF(bars->width() / 2, bars->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, middle.toPoint());
    QCOMPARE(_audio->created.size(), 0);

    QQuickItem* button = test::findItem(first, QStringLiteral("voiceButton"));
    QTest::mouseClick(&window, Qt::LeftButton, {}, button->mapToScene(QPointF(20, 20)).toPoint());
    QCOMPARE(_audio->created.size(), 1);
    QPointer<FakeAudioPlayback> one = _audio->created.first();
    QTRY_COMPARE(icon->property("name").toString(), QStringLiteral("pause"));
    QVERIFY(!test::findItem(first, QStringLiteral("voiceSpinner"))->isVisible());

    one->report(3.6);
    // Seconds are cut, not rounded: 3.6 s shows as 0:03.
    QCOMPARE(time->property("text").toString(), QStringLiteral("0:03"));
    // The bars use the unrounded position: 3.6 / 7 is about 0.514, just past the middle.
    QVERIFY(qAbs(bars->property("progress").toDouble() - 3.6 / 7) < 1e-9);

    // The fake knows no duration: seeking waits for one.
    QTest::mouseClick(&window, Qt::LeftButton, {}, middle.toPoint());
    QVERIFY(!one->kinds().contains(QStringLiteral("seek")));

    QQuickItem* otherButton = test::findItem(second, QStringLiteral("voiceButton"));
    QTest::mouseClick(&window, Qt::LeftButton, {}, otherButton->mapToScene(QPointF(20, 20)).toPoint());
    QCOMPARE(_audio->created.size(), 2);
    QTRY_VERIFY(_audio->created.at(1)->isPlaying());
    // Starting the second message must leave the first one playing, with no "pause" recorded.
    QVERIFY(one->isPlaying());
    QVERIFY(!one->kinds().contains(QStringLiteral("pause")));

    // Destroys both players while they play; the first playback has to go with its view.
    root.reset();
    QTRY_VERIFY(!one);
  }

  // A tap at the middle seeks to half the known duration, a drag follows the
  // pointer, clamped to the bars.
  void seekingOnTheBars() {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(300, 80);
    QQmlComponent component(&engine);
    const QByteArray url = mediaUrl(*_service).toUtf8();
    // The offset of 10 makes window and item coordinates differ, so clicks have to be mapped
    // through the item.
    component.setData("import QtQuick\nimport Zelvo\nVoicePlayer { x: 10; attachment: ({id: 7, url: \"" + url +
                          "\", duration: 5}) }\n",
                      QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    QVERIFY2(root, qPrintable(component.errorString()));
    root->setParentItem(window.contentItem());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, test::deadline(5000)));
    auto* state = root->property("voiceState").value<VoicePlayerState*>();
    QVERIFY(state);
    connect(state, &VoicePlayerState::stateChanged, this, [state] {
      // The player reports 10 s although the attachment says 5, so the targets below show which of
      // the two durations a seek uses.
      if (auto* fake = qobject_cast<FakeAudioPlayback*>(state->playback()); fake && fake->calls.isEmpty())
        fake->durationOnOpen = 10.0;
    });
    test::awaitTask(state->toggleTask());
    FakeAudioPlayback* fake = _audio->created.first();
    fake->calls.clear();

    QQuickItem* bars = test::findItem(root.get(), QStringLiteral("voiceWaveform"));
    // Turns a fraction of the bars' width into a window point. toPoint() rounds to whole pixels,
    // hence the tolerance of 0.1 s in the checks.
    auto at = [&](double fx) { return bars->mapToScene(QPointF(bars->width() * fx, 11)).toPoint(); };
    QTest::mouseClick(&window, Qt::LeftButton, {}, at(0.5));
    QCOMPARE(fake->kinds(), QStringList({"seek"}));
    // Half of the player's 10 s is 5.0; measured against the attachment's 5 s it would be 2.5.
    QVERIFY(qAbs(fake->calls.last().value - 5.0) < 0.1);

    fake->calls.clear();
    QTest::mousePress(&window, Qt::LeftButton, {}, at(0.2));
    QTest::mouseMove(&window, at(0.4));
    QTest::mouseMove(&window, at(0.6));
    // 40 pixels past the right edge: the drag goes on outside the bars and its target stays at the
    // end.
    QTest::mouseMove(&window, bars->mapToScene(QPointF(bars->width() + 40, 11)).toPoint());
    QTest::mouseRelease(&window, Qt::LeftButton, {}, bars->mapToScene(QPointF(bars->width() + 40, 11)).toPoint());
    // Three seeks for three moves: the press at 0.2 and the release add none of their own.
    QCOMPARE(fake->kinds(), QStringList({"seek", "seek", "seek"}));
    QVERIFY(qAbs(fake->calls.at(0).value - 4.0) < 0.1);
    QVERIFY(qAbs(fake->calls.at(1).value - 6.0) < 0.1);
    // Compared without a tolerance, since a clamped fraction is exactly 1 and gives the whole 10
    // s.
    QCOMPARE(fake->calls.at(2).value, 10.0);
  }
};

int main(int argc, char** argv) { return test::runWithEngineApplication<VoicePlayerTest>(argc, argv); }
#include "tst_voice_player.moc"
