// The media stack on webrtcbin: two parties in one process, on loopback in a
// network namespace of their own, with test sources.

#include <gst/gst.h>

#include <QtTest>
#include <mutex>

#include "plugins/webrtc/webrtc_parties.h"
#include "support/loopback_netns.h"

using namespace zelvo::test;

namespace {

QString section(const QString& sdp, const QString& kind) {
  const qsizetype at = sdp.indexOf(QStringLiteral("m=") + kind);
  if (at < 0) return {};
  const qsizetype next = sdp.indexOf(QStringLiteral("\nm="), at + 1);
  return sdp.mid(at, next < 0 ? -1 : next - at);
}

QString candidateAddress(const IceCandidate& c) { return c.candidate.split(QLatin1Char(' ')).value(4); }

MediaConstraints camera() {
  MediaConstraints c;
  c.audio = true;
  c.video = VideoConstraints{QStringLiteral("user"), 1280, 720, 30, {}};
  return c;
}

GstTracer* leaksTracer() {
  GstTracer* found = nullptr;
  GList* tracers = gst_tracing_get_active_tracers();
  for (GList* l = tracers; l; l = l->next)
    if (g_strcmp0(G_OBJECT_TYPE_NAME(l->data), "GstLeaksTracer") == 0) found = GST_TRACER(l->data);
  g_list_free_full(tracers, gst_object_unref);
  return found;  // the tracer lives as long as the program
}

// Elements (the tracer is limited to them in main) created since the last
// checkpoint and still alive. The checkpoint names objects only by type and
// address: it holds none of them, so it may be taken while a call runs.
int elementsCreatedAndAlive() {
  GstStructure* checkpoint = nullptr;
  g_signal_emit_by_name(leaksTracer(), "activity-get-checkpoint", &checkpoint);
  const GValue* created = checkpoint ? gst_structure_get_value(checkpoint, "objects-created-list") : nullptr;
  const GValue* removed = checkpoint ? gst_structure_get_value(checkpoint, "objects-removed-list") : nullptr;
  QSet<QByteArray> alive;
  for (guint i = 0; created && i < gst_value_list_get_size(created); ++i)
    alive << gst_structure_get_string(gst_value_get_structure(gst_value_list_get_value(created, i)), "address");
  for (guint i = 0; removed && i < gst_value_list_get_size(removed); ++i)
    alive.remove(gst_structure_get_string(gst_value_get_structure(gst_value_list_get_value(removed, i)), "address"));
  if (checkpoint) gst_structure_free(checkpoint);
  return int(alive.size());
}

}  // namespace

class TestWebRtcCalls : public QObject {
  Q_OBJECT

  std::shared_ptr<WebRtc> _rtc;
  std::unique_ptr<Party> _a, _b;
  QList<StreamPtr> _streams;  // local media of the current call, both parties

  void pair() {
    _a = std::make_unique<Party>();
    _b = std::make_unique<Party>();
    _a->other = _b.get();
    _b->other = _a.get();
    _a->create(*_rtc);
    _b->create(*_rtc);
  }

  // Both parties with a camera and a microphone, connected.
  void connectWithMedia(StreamPtr* aMedia = nullptr, StreamPtr* bMedia = nullptr) {
    pair();
    auto a = awaitTask(_rtc->getUserMedia(camera())).value.value_or(nullptr);
    auto b = awaitTask(_rtc->getUserMedia(camera())).value.value_or(nullptr);
    QVERIFY(a && b);
    for (const auto& t : a->tracks()) QVERIFY(awaitTask(_a->peer->addTrack(t, {a})).ok());
    QVERIFY(negotiate(*_a, *_b, [&] {
      for (const auto& t : b->tracks()) QVERIFY(awaitTask(_b->peer->addTrack(t, {b})).ok());
    }));
    QTRY_COMPARE_WITH_TIMEOUT(_a->peer->connectionState(), PeerConnectionState::Connected, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_b->peer->connectionState(), PeerConnectionState::Connected, 15000);
    _streams = {a, b};
    if (aMedia) *aMedia = a;
    if (bMedia) *bMedia = b;
  }

  void endCall() {
    for (Party* p : {_a.get(), _b.get()})
      if (p && p->peer) {
        awaitTask(p->peer->close());
        awaitTask(p->remoteRenderer->dispose());
      }
    _a.reset();
    _b.reset();
    for (const auto& s : std::exchange(_streams, {})) awaitTask(s->dispose());
  }

 private slots:
  void initTestCase() {
    _rtc = loadWebRtc();
    if (!_rtc || !_rtc->isAvailable()) QSKIP("webrtcbin is not installed");
    _rtc->setSettings(loopbackSettings());
  }

  void cleanup() { endCall(); }

  void trickledCandidatesConnectOnLoopbackOnly() {
    StreamPtr a;
    connectWithMedia(&a);
    QVERIFY(!_a->gathered.isEmpty());
    QVERIFY(!_b->gathered.isEmpty());
    for (const auto& c : _a->gathered + _b->gathered) {
      QCOMPARE(candidateAddress(c), QStringLiteral("127.0.0.1"));
      QVERIFY(c.sdpMid.has_value() && !c.sdpMid->isEmpty());
    }
    // A frame counted has its size known, before the UI thread is told of it:
    // no event is processed while this waits.
    QTRY_VERIFY_WITH_TIMEOUT(_b->remoteStream, 10000);
    const auto fresh = _rtc->createRenderer();
    awaitTask(fresh->setSource(_b->remoteStream, std::nullopt));
    QDeadlineTimer until(zelvo::test::deadline(10000));
    while (fresh->framesRendered() == 0 && !until.hasExpired()) QThread::msleep(2);
    QVERIFY(fresh->framesRendered() > 0);
    QCOMPARE(fresh->frameWidth(), 320.0);
    QCOMPARE(fresh->frameHeight(), 240.0);
    awaitTask(fresh->dispose());
    QTRY_VERIFY_WITH_TIMEOUT(_b->remoteRenderer->framesRendered() > 5, 10000);
    QCOMPARE(_b->remoteRenderer->frameWidth(), 320.0);
    QCOMPARE(_b->remoteRenderer->frameHeight(), 240.0);
    // The picture that arrives is the moving pattern on its blue ground.
    const QImage frame = _b->remoteRenderer->currentFrame();
    QVERIFY(meanLuma(frame) > 40);
    // The same picture made at a view's size, up or down.
    for (const QSize size : {QSize(160, 120), QSize(640, 480)}) {
      const QImage scaled = _b->remoteRenderer->scaledFrame(size);
      QCOMPARE(scaled.size(), size);
      QVERIFY2(qAbs(meanLuma(scaled) - meanLuma(_b->remoteRenderer->currentFrame())) < 12,
               qPrintable(QString::number(meanLuma(scaled))));
    }
  }

  // A caller without devices offers audio to receive and video to send and
  // receive; a camera turned on later reaches the peer on that video sender.
  void devicelessCallerThenCameraWithoutRenegotiation() {
    pair();
    QVERIFY(awaitTask(_a->peer->addTransceiver(MediaKind::Audio, RtpDirection::RecvOnly, {})).ok());
    auto call = _rtc->createLocalStream(QStringLiteral("call"));
    auto video = awaitTask(_a->peer->addTransceiver(MediaKind::Video, RtpDirection::SendRecv, {call}));
    QVERIFY(video.ok());
    auto offer = awaitTask(_a->peer->createOffer());
    QVERIFY(offer.ok());
    const QString sdp = offer.value->sdp;
    const qsizetype audioAt = sdp.indexOf(QLatin1String("m=audio")), videoAt = sdp.indexOf(QLatin1String("m=video"));
    QVERIFY(audioAt >= 0 && videoAt > audioAt);
    QVERIFY(sdp.mid(audioAt, videoAt - audioAt).contains(QLatin1String("a=recvonly")));
    QVERIFY(sdp.mid(videoAt).contains(QLatin1String("a=sendrecv")));

    StreamPtr bMedia = awaitTask(_rtc->getUserMedia(camera())).value.value_or(nullptr);
    QVERIFY(bMedia);
    QVERIFY(awaitTask(_a->peer->setLocalDescription(*offer.value)).ok());
    QVERIFY(awaitTask(_b->peer->setRemoteDescription(*offer.value)).ok());
    _b->drain();
    for (const auto& t : bMedia->tracks()) QVERIFY(awaitTask(_b->peer->addTrack(t, {bMedia})).ok());
    // The callee's video goes out on the offered section, both ways.
    const auto bTransceivers = _b->peer->transceivers();
    QCOMPARE(bTransceivers.size(), 2);
    QCOMPARE(bTransceivers[1]->direction(), RtpDirection::SendRecv);
    auto answer = awaitTask(_b->peer->createAnswer());
    QVERIFY(answer.ok());
    QVERIFY(awaitTask(_b->peer->setLocalDescription(*answer.value)).ok());
    QVERIFY(awaitTask(_a->peer->setRemoteDescription(*answer.value)).ok());
    _a->drain();
    QTRY_COMPARE_WITH_TIMEOUT(_a->peer->connectionState(), PeerConnectionState::Connected, 15000);
    QVERIFY(section(answer.value->sdp, QStringLiteral("video")).contains(QLatin1String("a=sendrecv")));
    // With nothing to send, a's video section carries the placeholder: b's
    // video track arrives and its renderer shows no picture.
    QTRY_COMPARE_WITH_TIMEOUT(_b->tracks.size(), 1, 10000);
    QCOMPARE(_b->tracks.first().track->kind(), MediaKind::Video);
    QTest::qWait(1500);
    QCOMPARE(_b->remoteRenderer->framesRendered(), 0);
    QCOMPARE(_b->remoteRenderer->frameWidth(), 0.0);
    QVERIFY(_b->remoteRenderer->currentFrame().isNull());

    auto cam = awaitTask(_rtc->getUserMedia(MediaConstraints{false, VideoConstraints{QStringLiteral("user")}}));
    QVERIFY(cam.ok());
    const auto sender = (*video.value)->sender();
    QVERIFY(awaitTask(sender->replaceTrack((*cam.value)->videoTracks().first())).ok());
    QTRY_VERIFY_WITH_TIMEOUT(_b->remoteRenderer->framesRendered() > 3, 10000);
    QCOMPARE(_a->peer->signalingState(), SignalingState::Stable);
    QCOMPARE(_b->peer->signalingState(), SignalingState::Stable);
    awaitTask((*cam.value)->dispose());
    awaitTask(bMedia->dispose());
  }

  // No ICE agent of a call looks for routers to open ports (UPnP's SSDP
  // multicast): every agent that gathers has port mapping off.
  void iceAgentsSeekNoRouters() {
    pair();
    const GType agentType = g_type_from_name("NiceAgent");
    QVERIFY(agentType);
    const guint gathered = g_signal_lookup("new-candidate-full", agentType);
    QVERIFY(gathered);
    // Static: an agent's thread may still be inside the hook as it is removed.
    static struct Seen {
      std::mutex lock;
      QSet<quintptr> agents, mapping;
    } seen;
    {
      std::lock_guard guard(seen.lock);
      seen.agents.clear();
      seen.mapping.clear();
    }
    const gulong hook = g_signal_add_emission_hook(
        gathered, 0,
        [](GSignalInvocationHint*, guint n, const GValue* values, gpointer data) -> gboolean {
          auto* s = static_cast<Seen*>(data);
          GObject* agent = n > 0 ? G_OBJECT(g_value_get_object(&values[0])) : nullptr;
          if (!agent) return TRUE;
          gboolean upnp = TRUE;
          g_object_get(agent, "upnp", &upnp, nullptr);
          std::lock_guard guard(s->lock);
          s->agents << quintptr(agent);
          if (upnp) s->mapping << quintptr(agent);
          return TRUE;
        },
        &seen, nullptr);
    QVERIFY(awaitTask(_a->peer->addTransceiver(MediaKind::Audio, RtpDirection::SendRecv, {})).ok());
    QVERIFY(awaitTask(_a->peer->addTransceiver(MediaKind::Video, RtpDirection::SendRecv, {})).ok());
    const bool negotiated = negotiate(*_a, *_b, [] {});
    QTRY_COMPARE_WITH_TIMEOUT(_a->peer->connectionState(), PeerConnectionState::Connected, 15000);
    g_signal_remove_emission_hook(gathered, hook);
    QVERIFY(negotiated);
    std::lock_guard guard(seen.lock);
    QCOMPARE(seen.agents.size(), 2);
    QVERIFY(seen.mapping.isEmpty());
  }

  void screenAndBackToCamera() {
    StreamPtr a;
    connectWithMedia(&a);
    QTRY_VERIFY_WITH_TIMEOUT(_b->remoteRenderer->framesRendered() > 3, 10000);
    const double cameraChroma = meanChroma(_b->remoteRenderer->currentFrame());
    SenderPtr video;
    for (const auto& s : _a->peer->senders())
      if (s->track() && s->track()->kind() == MediaKind::Video) video = s;
    QVERIFY(video);

    MediaConstraints screen;
    screen.video = VideoConstraints{{}, 0, 0, 15.0, QStringLiteral("screen:0")};
    auto shared = awaitTask(_rtc->getDisplayMedia(screen));
    QVERIFY(shared.ok());
    QVERIFY(awaitTask(video->replaceTrack((*shared.value)->videoTracks().first())).ok());
    // The colour bars arrive in place of the pattern.
    QTRY_VERIFY_WITH_TIMEOUT(meanChroma(_b->remoteRenderer->currentFrame()) > cameraChroma + 0.15, 10000);
    QVERIFY(awaitTask(video->replaceTrack(a->videoTracks().first())).ok());
    awaitTask((*shared.value)->dispose());
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(meanChroma(_b->remoteRenderer->currentFrame()) - cameraChroma) < 0.1, 10000);
    awaitTask(a->dispose());
  }

  void mutedSendsSilenceAndCameraOffSendsBlack() {
    StreamPtr a;
    connectWithMedia(&a);
    const auto level = [&] {
      auto stats = awaitTask(_b->peer->getStats()).value.value_or(QList<StatsReport>{});
      auto in = report(stats, QStringLiteral("inbound-rtp"), QStringLiteral("audio"));
      return in ? in->values.value(QStringLiteral("audioLevel")).toDouble() : -1.0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(level() > 0.1, 10000);
    a->audioTracks().first()->setEnabled(false);
    QTRY_VERIFY_WITH_TIMEOUT(level() >= 0 && level() < 0.01, 10000);
    a->audioTracks().first()->setEnabled(true);
    QTRY_VERIFY_WITH_TIMEOUT(level() > 0.1, 10000);

    QTRY_VERIFY_WITH_TIMEOUT(meanLuma(_b->remoteRenderer->currentFrame()) > 40, 10000);
    a->videoTracks().first()->setEnabled(false);
    QTRY_VERIFY_WITH_TIMEOUT(meanLuma(_b->remoteRenderer->currentFrame()) < 25, 10000);
    const int frames = _b->remoteRenderer->framesRendered();
    QTRY_VERIFY_WITH_TIMEOUT(_b->remoteRenderer->framesRendered() > frames + 5, 10000);  // black still flows
    awaitTask(a->dispose());
  }

  void statsCountPerKindAndBitrateCapsTheEncoder() {
    StreamPtr a;
    connectWithMedia(&a);
    QTRY_VERIFY_WITH_TIMEOUT(_b->remoteRenderer->framesRendered() > 10, 10000);
    SenderPtr video;
    for (const auto& s : _a->peer->senders())
      if (s->track() && s->track()->kind() == MediaKind::Video) video = s;
    auto parameters = video->parameters();
    QCOMPARE(parameters.encodings.size(), 1);
    parameters.encodings[0].maxBitrate = 150000;
    QVERIFY(awaitTask(video->setParameters(parameters)).ok());

    auto sent = awaitTask(_a->peer->getStats()).value.value_or(QList<StatsReport>{});
    auto outVideo = report(sent, QStringLiteral("outbound-rtp"), QStringLiteral("video"));
    auto outAudio = report(sent, QStringLiteral("outbound-rtp"), QStringLiteral("audio"));
    QVERIFY(outVideo && outAudio);
    QCOMPARE(outVideo->values.value(QStringLiteral("targetBitrate")).toInt(), 150000);
    QVERIFY(outVideo->values.value(QStringLiteral("framesEncoded")).toLongLong() > 10);
    QVERIFY(outAudio->values.value(QStringLiteral("packetsSent")).toLongLong() > 10);
    QVERIFY(outVideo->values.value(QStringLiteral("ssrc")) != outAudio->values.value(QStringLiteral("ssrc")));
    auto got = awaitTask(_b->peer->getStats()).value.value_or(QList<StatsReport>{});
    auto inVideo = report(got, QStringLiteral("inbound-rtp"), QStringLiteral("video"));
    QVERIFY(inVideo);
    QVERIFY(inVideo->values.value(QStringLiteral("framesDecoded")).toLongLong() > 10);
    QCOMPARE(inVideo->values.value(QStringLiteral("frameWidth")).toInt(), 320);
    bool pairSeen = false;
    for (const auto& r : got) pairSeen |= r.type == QLatin1String("candidate-pair");
    QVERIFY(pairSeen);

    // Over two seconds the video stays under its cap (with room for packet overhead).
    const qint64 before = outVideo->values.value(QStringLiteral("bytesSent")).toLongLong();
    QTest::qWait(2000);
    sent = awaitTask(_a->peer->getStats()).value.value_or(QList<StatsReport>{});
    const qint64 after = report(sent, QStringLiteral("outbound-rtp"), QStringLiteral("video"))
                             ->values.value(QStringLiteral("bytesSent"))
                             .toLongLong();
    QVERIFY2((after - before) * 8 / 2 < 150000 * 3 / 2, qPrintable(QString::number((after - before) * 4)));
    awaitTask(a->dispose());
  }

  // A peer that goes silent while "connected" is declared failed; parties
  // that send no media are not.
  void livenessFailsAVanishedPeerOnly() {
    auto settings = loopbackSettings();
    settings.livenessTimeoutMs = 1500;
    _rtc->setSettings(settings);
    pair();
    // Audio that may send but has no track, video to receive only (a video
    // section that may send carries the placeholder, which is media).
    QVERIFY(awaitTask(_a->peer->addTransceiver(MediaKind::Audio, RtpDirection::SendRecv, {})).ok());
    QVERIFY(awaitTask(_a->peer->addTransceiver(MediaKind::Video, RtpDirection::RecvOnly, {})).ok());
    QVERIFY(negotiate(*_a, *_b, [] {}));
    QTRY_COMPARE_WITH_TIMEOUT(_a->peer->connectionState(), PeerConnectionState::Connected, 15000);
    QTRY_COMPARE_WITH_TIMEOUT(_b->peer->connectionState(), PeerConnectionState::Connected, 15000);
    QTest::qWait(4000);  // no media either way: control packets keep it alive
    QCOMPARE(_a->peer->connectionState(), PeerConnectionState::Connected);
    QCOMPARE(_b->peer->connectionState(), PeerConnectionState::Connected);
    endCall();

    // b mutes and turns its camera off: silence and black still flow.
    connectWithMedia();
    for (const auto& t : _streams[1]->tracks()) t->setEnabled(false);
    QTest::qWait(3000);
    QCOMPARE(_a->peer->connectionState(), PeerConnectionState::Connected);
    awaitTask(_b->peer->close());  // b vanishes without a word
    QTRY_COMPARE_WITH_TIMEOUT(_a->peer->connectionState(), PeerConnectionState::Failed, 8000);
    QCOMPARE(_a->states.last(), PeerConnectionState::Failed);
    QCOMPARE(_b->states.last(), PeerConnectionState::Connected);  // closed ones tell nothing more
    _rtc->setSettings(loopbackSettings());
  }

  // A closed connection leaves no element, thread, descriptor or frame behind
  // (each message on the unread bus once kept its pipeline, and with it the
  // ICE agent's sockets and threads, alive).
  void teardownLeavesNothingBehind() {
    QVERIFY(leaksTracer());
    int during = -1;
    const auto call = [&](bool count) {
      StreamPtr a, b;
      connectWithMedia(&a, &b);
      QTRY_VERIFY_WITH_TIMEOUT(_b->remoteRenderer->framesRendered() > 3, 10000);
      if (count) {
        during = elementsCreatedAndAlive();
        // A disposed renderer keeps no frame, whoever still holds it.
        QVERIFY(!_b->remoteRenderer->currentFrame().isNull());
        awaitTask(_b->remoteRenderer->dispose());
        QVERIFY(_b->remoteRenderer->currentFrame().isNull());
      }
      endCall();
      awaitTask(a->dispose());
      awaitTask(b->dispose());
      QCoreApplication::processEvents();
    };
    // The first call makes what GStreamer keeps for good (plug-ins, pools).
    call(false);
    if (QTest::currentTestFailed()) return;
    g_thread_pool_stop_unused_threads();
    QTest::qWait(300);
    const int threads = countEntries("/proc/self/task"), fds = countEntries("/proc/self/fd");
    g_signal_emit_by_name(leaksTracer(), "activity-start-tracking");
    call(true);
    if (QTest::currentTestFailed()) return;
    QVERIFY2(during > 40, qPrintable(QString::number(during)));  // the count sees a call's elements
    elementsCreatedAndAlive();                                     // from here on
    call(false);
    if (QTest::currentTestFailed()) return;
    g_thread_pool_stop_unused_threads();
    QTRY_VERIFY_WITH_TIMEOUT(countEntries("/proc/self/task") <= threads, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(countEntries("/proc/self/fd"), fds, 5000);
    QCOMPARE(elementsCreatedAndAlive(), 0);
    g_signal_emit_by_name(leaksTracer(), "activity-stop-tracking");
  }
};

int main(int argc, char** argv) {
  if (!enterLoopbackOnlyNetwork()) return kSkipExitCode;
  // Counts every GStreamer element alive, for the teardown test.
  qputenv("GST_TRACERS", "leaks(filters=GstElement)");
  qputenv("GST_DEBUG", qgetenv("GST_DEBUG").isEmpty() ? "GST_TRACER:0" : qgetenv("GST_DEBUG"));
  QCoreApplication app(argc, argv);
  TestWebRtcCalls test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_webrtc_calls.moc"
