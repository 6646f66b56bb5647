// One-to-one calls end to end: two signed-in clients in one process, each
// with its call controller on the real media stack, signalling through the
// local service, media on loopback inside a network namespace of their own.
#include <QGuiApplication>
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

// First: its helpers name the platform's types unqualified, which the call
// feature's own types of the same names would make ambiguous.
#include "plugins/webrtc/call_clients.h"

#include "core/realtime/realtime_service.h"
#include "features/auth/application/realtime_connection.h"
#include "features/calls/application/call_controller.h"
#include "features/calls/application/webrtc_call_media.h"
#include "features/calls/data/call_repository.h"
#include "features/calls/presentation/call_video_view.h"
#include "local_service/routes/calls_testing.h"
#include "local_service/realtime/realtime_server.h"
#include "support/loopback_netns.h"
#include "support/quick_find.h"
#include "support/shots.h"
#include "support/signed_in_client.h"

using namespace zelvo;
using namespace zelvo::test;
namespace calls_testing = local_service::calls_testing;

namespace {

constexpr qint64 kAnna = 1;
constexpr qint64 kBoris = 2;

struct Client {
  Client(local_service::LocalService& service, qint64 user, std::shared_ptr<platform::WebRtc> rtc) : userId(user) {
    client = std::make_unique<SignedInClient>(service, user);
    media = std::make_shared<WebRtcCallMedia>(std::move(rtc));
    CallControllerDeps deps;
    ProviderContainer* c = client->container.get();
    deps.repository = [c] { return c->readShared(callRepositoryProvider); };
    deps.media = media;
    deps.ownUserId = [user] { return std::optional<qint64>(user); };
    deps.callKitConnected = [](QString) {};
    deps.callKitEnd = [](QString) {};
    calls = std::make_unique<CallController>(std::move(deps));
    client->container->read(realtimeConnectionProvider);
    calls->listenTo(client->container->read(realtimeEventsProvider));
  }
  ~Client() {
    calls.reset();
    media.reset();
    client.reset();
  }

  CallPhase phase() const { return calls->state().phase; }
  platform::VideoRenderer& sees() { return *media->remote(); }
  std::shared_ptr<WebRtcCallPeer> peer() { return media->lastPeer(); }
  QList<platform::StatsReport> stats() {
    auto p = peer();
    if (!p || !p->connection()) return {};
    return awaitTask(p->connection()->getStats()).value.value_or(QList<platform::StatsReport>{});
  }
  double heardLevel() {
    auto in = report(stats(), QStringLiteral("inbound-rtp"), QStringLiteral("audio"));
    return in ? in->values.value(QStringLiteral("audioLevel")).toDouble() : -1.0;
  }

  qint64 userId;
  std::unique_ptr<SignedInClient> client;
  std::shared_ptr<WebRtcCallMedia> media;
  std::unique_ptr<CallController> calls;
};

}  // namespace

class TestWebRtcCallControllers : public QObject {
  Q_OBJECT

  std::unique_ptr<local_service::LocalService> _service;
  std::shared_ptr<platform::WebRtc> _rtc;
  std::unique_ptr<Client> _anna, _boris;

  std::unique_ptr<Client> client(qint64 user) {
    auto c = std::make_unique<Client>(*_service, user, _rtc);
    auto* server = local_service::RealtimeServer::of(*_service);
    const QString channel = RealtimeService::userChannel(user);
    const int before = server->subscribeCount(channel);
    if (!QTest::qWaitFor([&] { return server->subscribeCount(channel) > before; }, test::deadline(10000)))
      qWarning("user %lld did not subscribe", qlonglong(user));
    return c;
  }

  // Anna calls Boris, who answers (with his camera unless told otherwise).
  void connect(bool video, std::optional<bool> withCamera = std::nullopt) {
    _anna->calls->startCall(User{.id = kBoris, .name = QStringLiteral("Борис")}, video);
    QTRY_COMPARE_WITH_TIMEOUT(_boris->phase(), CallPhase::Ringing, 10000);
    QCOMPARE(_boris->calls->state().isVideo, video);
    _boris->calls->accept(withCamera);
    QTRY_COMPARE_WITH_TIMEOUT(_anna->phase(), CallPhase::Active, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_boris->phase(), CallPhase::Active, 15000);
  }

 private slots:
  void initTestCase() {
    _rtc = loadWebRtc();
    if (!_rtc || !_rtc->isAvailable()) QSKIP("webrtcbin is not installed");
    _rtc->setSettings(loopbackSettings());
    _service = std::make_unique<local_service::LocalService>();
    QVERIFY(_service->start());
  }
  void init() {
    calls_testing::clear(*_service);
    _anna = client(kAnna);
    _boris = client(kBoris);
  }
  void cleanup() {
    _anna.reset();
    _boris.reset();
    _rtc->setSettings(loopbackSettings());
  }
  void cleanupTestCase() { _service.reset(); }

  // Each sees the other's moving pattern; mute and camera off reach the other
  // side; the hang-up ends both.
  void videoCall() {
    connect(true);
    QTRY_VERIFY_WITH_TIMEOUT(_anna->sees().framesRendered() > 5, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(_boris->sees().framesRendered() > 5, 10000);
    QCOMPARE(_anna->sees().frameWidth(), 320.0);
    QVERIFY(meanLuma(_boris->sees().currentFrame()) > 40);
    QVERIFY(_anna->calls->state().hasRemoteVideo && _boris->calls->state().hasRemoteVideo);
    QVERIFY(_anna->calls->state().hasLocalVideo && !_anna->calls->state().muted);
    const QStringList addresses = calls_testing::offeredAddresses(*_service);
    QVERIFY(!addresses.isEmpty());
    QCOMPARE(addresses.count(QStringLiteral("127.0.0.1")), addresses.size());
    // The video sender is capped once connected.
    const auto sender = _anna->peer()->videoSender();
    QVERIFY(sender);
    QCOMPARE(sender->parameters().encodings.first().maxBitrate, std::optional<int>(WebRtcCallPeer::kVideoBitrateCap));

    QTRY_VERIFY_WITH_TIMEOUT(_boris->heardLevel() > 0.1, 10000);
    _anna->calls->toggleMute();
    QVERIFY(_anna->calls->state().muted);
    QTRY_VERIFY_WITH_TIMEOUT(_boris->heardLevel() >= 0 && _boris->heardLevel() < 0.01, 10000);
    _anna->calls->toggleMute();
    QTRY_VERIFY_WITH_TIMEOUT(_boris->heardLevel() > 0.1, 10000);

    awaitTask(_anna->calls->toggleCamera());
    QVERIFY(_anna->calls->state().cameraOff);
    QTRY_VERIFY_WITH_TIMEOUT(meanLuma(_boris->sees().currentFrame()) < 25, 10000);
    awaitTask(_anna->calls->toggleCamera());
    QTRY_VERIFY_WITH_TIMEOUT(meanLuma(_boris->sees().currentFrame()) > 40, 10000);

    _anna->calls->hangup();
    QCOMPARE(_anna->calls->state().endReason, std::optional<QString>(QStringLiteral("Звонок завершён")));
    QTRY_COMPARE_WITH_TIMEOUT(_boris->phase(), CallPhase::Ended, 10000);
    QCOMPARE(_boris->calls->state().endReason, std::optional<QString>(QStringLiteral("Звонок завершён")));
    QVERIFY(!_anna->peer() && !_boris->peer());
    QVERIFY(!_anna->sees().source() && !_boris->sees().source());
  }

  // Answered as audio: the camera is captured but off, and the other side
  // sees black until it is turned on, on the sender already negotiated.
  void videoCallAnsweredWithAudioThenCamera() {
    connect(true, false);
    QVERIFY(_boris->calls->state().cameraOff);
    QTRY_VERIFY_WITH_TIMEOUT(_anna->sees().framesRendered() > 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(meanLuma(_anna->sees().currentFrame()) < 25, 10000);
    awaitTask(_boris->calls->toggleCamera());
    QVERIFY(!_boris->calls->state().cameraOff);
    QTRY_VERIFY_WITH_TIMEOUT(meanLuma(_anna->sees().currentFrame()) > 40, 10000);
  }

  // An audio call: no camera is opened, yet a screen reaches the other side
  // on the video section every offer carries, and the switch back leaves it.
  void audioCallSharesAScreen() {
    connect(false);
    QVERIFY(!_anna->calls->state().hasLocalVideo);
    QTRY_VERIFY_WITH_TIMEOUT(_boris->heardLevel() > 0.1, 10000);
    awaitTask(_anna->calls->startScreenShare(QStringLiteral("screen:0")));
    QVERIFY(_anna->calls->state().sharingScreen);
    QTRY_VERIFY_WITH_TIMEOUT(_boris->sees().framesRendered() > 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(meanChroma(_boris->sees().currentFrame()) > 0.3, 10000);
    awaitTask(_anna->calls->startScreenShare(QStringLiteral("screen:0")));  // pressed twice
    QVERIFY(_anna->calls->state().sharingScreen);
    awaitTask(_anna->calls->stopScreenShare());
    QVERIFY(!_anna->calls->state().sharingScreen && !_anna->calls->state().hasLocalVideo);
    QVERIFY(!_anna->peer()->videoSender()->track());
    awaitTask(_anna->calls->stopScreenShare());  // nothing to stop
    QCOMPARE(_anna->phase(), CallPhase::Active);
  }

  // The very first call of a fresh client is an incoming video call: the
  // call screen, bound before the stack started, draws both pictures.
  void firstCallOfAFreshClientIsIncoming() {
    _boris.reset();
    auto* server = local_service::RealtimeServer::of(*_service);
    const QString channel = RealtimeService::userChannel(kBoris);
    const int before = server->subscribeCount(channel);
    auto boris = std::make_unique<AppClient>(*_service, kBoris, _rtc);
    QTRY_VERIFY_WITH_TIMEOUT(server->subscribeCount(channel) > before, 10000);
    CallVideoView* remote = boris->view("remote");
    CallVideoView* local = boris->view("local");
    QVERIFY(remote && local);
    QVERIFY(!remote->renderer() && !local->renderer());  // the stack has not started

    _anna->calls->startCall(User{.id = kBoris, .name = QStringLiteral("Борис")}, true);
    QTRY_COMPARE_WITH_TIMEOUT(boris->phase(), CallPhase::Ringing, 10000);
    boris->calls->accept(true);
    QTRY_COMPARE_WITH_TIMEOUT(boris->phase(), CallPhase::Active, 15000);
    QVERIFY(remote->renderer() && local->renderer());
    QTRY_VERIFY_WITH_TIMEOUT(remote->paintCount() > 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(local->paintCount() > 3, 10000);
    QCOMPARE(remote->frameWidth(), 320.0);
    QVERIFY(meanLuma(boris->window.grabWindow().copy(0, 0, 320, 240)) > 40);
    QVERIFY(keepShot(boris->window, QStringLiteral("first_incoming_call")));
    boris->calls->hangup();
    QTRY_COMPARE_WITH_TIMEOUT(_anna->phase(), CallPhase::Ended, 10000);
  }

  // Without camera and microphone the callee still answers a video call:
  // it connects receive-only and shows what it receives.
  void calleeWithoutDevicesAnswers_data() {
    QTest::addColumn<bool>("withCamera");
    QTest::newRow("answered with video") << true;
    QTest::newRow("answered with audio") << false;
  }
  void calleeWithoutDevicesAnswers() {
    QFETCH(bool, withCamera);
    _anna->calls->startCall(User{.id = kBoris, .name = QStringLiteral("Борис")}, true);
    QTRY_COMPARE_WITH_TIMEOUT(_boris->phase(), CallPhase::Ringing, 10000);
    auto settings = loopbackSettings();
    settings.noCaptureDevices = true;  // Anna's capture is done: only Boris has none
    _rtc->setSettings(settings);
    _boris->calls->accept(withCamera);
    QTRY_COMPARE_WITH_TIMEOUT(_boris->phase(), CallPhase::Active, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_anna->phase(), CallPhase::Active, 15000);
    QVERIFY(_boris->calls->state().muted);
    QVERIFY(!_boris->calls->state().hasLocalVideo);
    QTRY_VERIFY_WITH_TIMEOUT(_boris->sees().framesRendered() > 5, 10000);
    QVERIFY(_boris->calls->state().hasRemoteVideo);
    QVERIFY(meanLuma(_boris->sees().currentFrame()) > 40);
    QTRY_VERIFY_WITH_TIMEOUT(_boris->heardLevel() > 0.1, 10000);
    // Boris sends nothing, yet his answer took the video section both ways.
    const QStringList answers = postedDescriptions(*_service, kBoris);
    QCOMPARE(answers.size(), 1);
    const QList<Section> sections = sectionsOf(answers.first());
    QCOMPARE(sections.size(), 2);
    QCOMPARE(sections[0].direction, QStringLiteral("recvonly"));
    QCOMPARE(sections[1].direction, QStringLiteral("sendrecv"));
  }

  // Each party's offers and answers name their sending tracks in one stream,
  // as a browser's do: a page that plays the video's stream hears it too.
  void descriptionsNameOneStream_data() {
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("later");
    QTest::newRow("video call") << true << QString();
    QTest::newRow("audio call") << false << QString();
    QTest::newRow("camera turned on later") << false << QStringLiteral("camera");
    QTest::newRow("screen shared") << true << QStringLiteral("screen");
  }
  void descriptionsNameOneStream() {
    QFETCH(bool, video);
    QFETCH(QString, later);
    connect(video);
    const QStringList annas = postedDescriptions(*_service, kAnna), boriss = postedDescriptions(*_service, kBoris);
    QCOMPARE(annas.size(), 1);
    QCOMPARE(boriss.size(), 1);
    const QString annaStream = checkedStream(annas.first(), "Anna's offer");
    const QString borisStream = checkedStream(boriss.first(), "Boris's answer");
    QVERIFY(!annaStream.isEmpty() && !borisStream.isEmpty());
    QVERIFY(annaStream != borisStream);
    for (const QString& sdp : {annas.first(), boriss.first()}) {
      QCOMPARE(sectionsOf(sdp).size(), 2);
      QCOMPARE(sectionsOf(sdp)[1].direction, QStringLiteral("sendrecv"));  // the video section always sends
    }
    const auto audio = _anna->peer()->localStream()->audioTracks();
    QVERIFY(!audio.isEmpty());
    QCOMPARE(msidTrack(annas.first(), QStringLiteral("audio")), audio.first()->id());
    if (video) {
      QCOMPARE(msidTrack(annas.first(), QStringLiteral("video")),
               _anna->peer()->localStream()->videoTracks().first()->id());
    }

    if (later == QLatin1String("camera")) {
      awaitTask(_anna->calls->toggleCamera());
      QVERIFY(_anna->calls->state().hasLocalVideo);
      QTRY_VERIFY_WITH_TIMEOUT(_boris->sees().framesRendered() > 3, 10000);
    } else if (later == QLatin1String("screen")) {
      awaitTask(_anna->calls->startScreenShare(QStringLiteral("screen:0")));
      QVERIFY(_anna->calls->state().sharingScreen);
    }
    if (!later.isEmpty()) {
      // What Anna would offer now: the same stream, the same names.
      auto offer = awaitTask(_anna->peer()->connection()->createOffer());
      const auto failure = offer.errorAs<std::runtime_error>();
      // webrtcbin, without the peer's video SSRC in the descriptions, can
      // give that stream the audio section's pad when its first packets
      // come before the audio's; it then refuses every later offer, since
      // that pad's branch takes no audio caps. Seen under load.
      if (failure && QByteArray(failure->what()).contains("Caps negotiation on pad src_"))
        QSKIP(qPrintable(QStringLiteral("webrtcbin refused the later offer: %1").arg(failure->what())));
      QVERIFY2(offer.ok(), failure ? failure->what() : "not a runtime error");
      QCOMPARE(checkedStream(offer.value->sdp, "Anna's later offer"), annaStream);
      QCOMPARE(msidTrack(offer.value->sdp, QStringLiteral("video")), msidTrack(annas.first(), QStringLiteral("video")));
      QCOMPARE(sectionsOf(offer.value->sdp).size(), 2);
    }
  }

  // The other side vanishes without a word: the call ends as lost.
  void vanishedPeerEndsTheCall() {
    auto settings = loopbackSettings();
    settings.livenessTimeoutMs = 2000;
    _rtc->setSettings(settings);
    connect(true);
    QTRY_VERIFY_WITH_TIMEOUT(_anna->sees().framesRendered() > 3, 10000);
    _boris.reset();
    QTRY_COMPARE_WITH_TIMEOUT(_anna->phase(), CallPhase::Ended, 10000);
    QCOMPARE(_anna->calls->state().endReason,
             std::optional<QString>(QStringLiteral("Соединение потеряно (ICE failed)")));
  }
};

int main(int argc, char** argv) {
  if (!enterLoopbackOnlyNetwork()) return kSkipExitCode;
  QGuiApplication app(argc, argv);
  TestWebRtcCallControllers test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_webrtc_call_controllers.moc"
