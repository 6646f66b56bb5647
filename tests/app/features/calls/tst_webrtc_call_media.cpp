// The one-to-one call's media over the platform's WebRTC interface, on the
// scripted stack: capture and its fallbacks, the one video sender, the
// bitrate cap, the switches, renegotiation and closing.
#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#include "features/calls/application/webrtc_call_media.h"
#include "support/await_task.h"
#include "support/fake_webrtc.h"

using namespace zelvo;
using namespace zelvo::test;
namespace p = zelvo::platform;

// The data tables below carry these optionals as columns, and QTest keeps column values through
// Qt's metatype system, so both types are declared ahead of the test class.
Q_DECLARE_METATYPE(std::optional<p::RtpDirection>)
Q_DECLARE_METATYPE(std::optional<QJsonArray>)

namespace {

// One scripted stack, the media on top of it and the current peer, with all that the peers report
// collected in states, candidates and remoteVideo. The event handlers capture this, so a Call must
// not be copied or moved once open() has run. A second open() does not reset the collections; they
// then hold the reports of both peers.
struct Call {
  std::shared_ptr<FakeWebRtc> rtc = std::make_shared<FakeWebRtc>();
  std::shared_ptr<WebRtcCallMedia> media;
  std::shared_ptr<CallPeer> peer;
  QList<PeerConnectionState> states;
  QList<IceCandidate> candidates;
  int remoteVideo = 0;

  Call() { media = std::make_shared<WebRtcCallMedia>(rtc); }

  // The default is an empty list, not a missing one, so a test that doesn't care about ICE gets no
  // servers and the fallback stays out of it. Calling it again replaces peer; the earlier one
  // lives on only if the test kept its own pointer.
  WebRtcCallPeer& open(std::optional<QJsonArray> ice = QJsonArray()) {
    awaitTask(media->ensureRenderers());
    CallPeerEvents events;
    events.connectionState = [this](PeerConnectionState s) { states << s; };
    events.localCandidate = [this](IceCandidate c) { candidates << c; };
    events.remoteVideo = [this] { ++remoteVideo; };
    peer = awaitTask(media->createPeer(ice, events)).value.value_or(nullptr);
    return *static_cast<WebRtcCallPeer*>(peer.get());
  }
  // The downcast reaches what the CallPeer interface is not used for here: the local stream, the
  // screen stream and the video sender.
  WebRtcCallPeer& ours() { return *static_cast<WebRtcCallPeer*>(peer.get()); }
  // This is the newest connection. After a second open() it no longer means the first call's, so a
  // test that needs the older one takes a reference beforehand.
  FakePeerConnection& pc() { return *rtc->peers.last(); }
  // The stack lists renderers in the order they were created: index 0 is the local one, index 1
  // the remote one. Both exist only after ensureRenderers, so open() has to come first.
  FakeRenderer& local() { return *rtc->renderers[0]; }
  FakeRenderer& remote() { return *rtc->renderers[1]; }
  // Null while the peer has no video sender. The pointer owns nothing; the toggle test also
  // compares it before and after to show that the sender stayed the same.
  FakeSender* videoSender() { return static_cast<FakeSender*>(ours().videoSender().get()); }
};

}  // namespace

class TestWebRtcCallMedia : public QObject {
  Q_OBJECT

 private slots:
  // The renderers belong to the media controller and outlive a single peer. Opening, dropping the
  // peer and opening again must still leave two renderers, each initialised once.
  void renderersAreInitialisedOncePerController() {
    Call call;
    call.open();
    call.peer.reset();
    call.open();
    QCOMPARE(call.rtc->renderers.size(), 2);
    QCOMPARE(call.local().initializeCount, 1);
    QCOMPARE(call.remote().initializeCount, 1);
    call.media->disposeRenderers();
    QVERIFY(call.local().disposed && call.remote().disposed);
    // Disposal is final: asking for the renderers afterwards fails instead of quietly making new
    // ones.
    QVERIFY(!awaitTask(call.media->ensureRenderers()).ok());
  }

  // The service's list as it is, an empty one too; the fallback only
  // without a list.
  void iceServers_data() {
    QTest::addColumn<std::optional<QJsonArray>>("given");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QStringList>("used");
    const QJsonArray turn{QJsonObject{{"urls", QJsonArray{"turn:127.0.0.1:3478"}}, {"username", "u"}, {"credential", "c"}}};
    const std::optional<QJsonArray> none;
    QTest::newRow("the service's list") << std::optional(turn) << QStringLiteral("stun:127.0.0.1:9")
                                        << QStringList{"turn:127.0.0.1:3478"};
    // An empty list is an answer in itself and must not be confused with no list: the connection
    // gets no servers even though a fallback is set.
    QTest::newRow("an empty list: no STUN") << std::optional(QJsonArray{}) << QStringLiteral("stun:127.0.0.1:9")
                                            << QStringList{};
    QTest::newRow("no list: the fallback") << none << QStringLiteral("stun:127.0.0.1:9") << QStringList{"stun:127.0.0.1:9"};
    QTest::newRow("no list and no fallback") << none << QString() << QStringList{};
    // Neither the bare number 1 nor an object whose urls is the number 5 gives a server. A list
    // was given all the same, so the fallback is not used and the result is empty.
    QTest::newRow("unusable entries are skipped")
        << std::optional(QJsonArray{1, QJsonObject{{"urls", 5}}}) << QStringLiteral("stun:127.0.0.1:9") << QStringList{};
  }
  void iceServers() {
    QFETCH(std::optional<QJsonArray>, given);
    QFETCH(QString, fallback);
    QFETCH(QStringList, used);
    Call call;
    p::WebRtcSettings settings;
    settings.fallbackStunUrl = fallback;
    // The settings go in before open(), since the connection's configuration is fixed when the
    // peer is created.
    call.rtc->setSettings(settings);
    call.open(given);
    QStringList urls;
    // One server entry can hold several addresses, so they are flattened into one list before
    // comparing.
    for (const auto& s : call.pc().configuration.iceServers) urls << s.urls;
    QCOMPARE(urls, used);
    QCOMPARE(call.pc().configuration.sdpSemantics, QStringLiteral("unified-plan"));
  }

  // What capture brings and which sections the offer carries for it.
  void localMedia_data() {
    // Each row leads from the role and the devices to the flags reported, the number of capture
    // requests and the exact calls on the connection. A video call asks for microphone and camera
    // together; if that fails it asks once more for audio alone, which makes tries 2.
    QTest::addColumn<bool>("asCaller");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("microphone");
    QTest::addColumn<bool>("camera");
    QTest::addColumn<bool>("hasAudio");
    QTest::addColumn<bool>("hasVideo");
    QTest::addColumn<int>("tries");
    QTest::addColumn<QStringList>("steps");
    const QString audioTrack = "addTrack:audio", videoTrack = "addTrack:video";
    const QString recvAudio = "addTransceiver:audio:recvonly", sendVideo = "addTransceiver:video:sendrecv";
    QTest::newRow("caller, video, both devices") << true << true << true << true << true << true << 1
                                                 << QStringList{audioTrack, videoTrack};
    QTest::newRow("caller, video, no camera: audio with a video section")
        << true << true << true << false << true << false << 2 << QStringList{audioTrack, sendVideo};
    QTest::newRow("caller, no devices: receive audio, send-receive video")
        << true << true << false << false << false << false << 2 << QStringList{recvAudio, sendVideo};
    // Even an audio call offers a send-receive video section. A camera switched on later can then
    // use the sender that is already there, without a new offer.
    QTest::newRow("caller, audio call") << true << false << true << true << true << false << 1
                                        << QStringList{audioTrack, sendVideo};
    // The joint request fails for want of a microphone, and so does the audio-only one. The
    // working camera is therefore not used, and hasVideo stays false.
    QTest::newRow("caller, camera but no microphone: no video-only try")
        << true << true << false << true << false << false << 2 << QStringList{recvAudio, sendVideo};
    // A callee adds only the tracks it has and no transceivers. Its sections come from the
    // caller's offer, and ensureVideoSendRecv turns the video one round later.
    QTest::newRow("callee, video, no camera") << false << true << true << false << true << false << 2
                                              << QStringList{audioTrack};
    QTest::newRow("callee, no devices") << false << true << false << false << false << false << 2 << QStringList{};
  }
  void localMedia() {
    QFETCH(bool, asCaller);
    QFETCH(bool, video);
    QFETCH(bool, microphone);
    QFETCH(bool, camera);
    QFETCH(bool, hasAudio);
    QFETCH(bool, hasVideo);
    QFETCH(int, tries);
    QFETCH(QStringList, steps);
    Call call;
    call.rtc->hasMicrophone = microphone;
    call.rtc->hasCamera = camera;
    call.open();
    const auto local = awaitTask(call.peer->addLocalMedia(asCaller, video));
    // Missing devices are no error: with neither microphone nor camera the step still succeeds,
    // with both flags false.
    QVERIFY(local.ok());
    QCOMPARE(local.value->hasAudio, hasAudio);
    QCOMPARE(local.value->hasVideo, hasVideo);
    // The whole list is compared, so an additional call or a changed order fails as well; audio
    // has to come before video.
    QCOMPARE(call.pc().calls, steps);
    QCOMPARE(call.rtc->userMediaRequests.size(), tries);
    if (video) {
      const p::MediaConstraints& first = call.rtc->userMediaRequests.first();
      QVERIFY(first.audio && first.video);
      QCOMPARE(first.video->facingMode, QStringLiteral("user"));
      QCOMPARE(first.video->idealWidth, 1280);
      QCOMPARE(first.video->idealHeight, 720);
      QCOMPARE(first.video->idealFrameRate, 30.0);
    }
    // The second request drops the video constraints and keeps audio. It never asks for video
    // alone.
    if (tries == 2) {
      const p::MediaConstraints& last = call.rtc->userMediaRequests.last();
      QVERIFY(last.audio && !last.video);
    }
    // Whatever video section there is, it is the one sender video goes on.
    QCOMPARE(call.ours().videoSender() != nullptr, steps.contains("addTransceiver:video:sendrecv") || hasVideo);
    if (steps.contains("addTransceiver:video:sendrecv")) {
      auto* sender = call.videoSender();
      // The sender of an empty video section is already tied to the local stream, so video put on
      // it later belongs to the same stream as the audio.
      QCOMPARE(sender->streams, QList<p::StreamPtr>{call.ours().localStream()});
      // With nothing captured there is no stream from the devices, and the peer uses one of its
      // own with the id "call". A captured stream has its own id, so the check is limited to this
      // case.
      if (!hasAudio) QCOMPARE(sender->streams.first()->id(), QStringLiteral("call"));
    }
    // The local renderer gets a source as soon as anything was captured, audio alone included, and
    // stays empty otherwise.
    QCOMPARE(call.local().source() != nullptr, hasAudio || hasVideo);
  }

  void failingStepsFailTheCall_data() {
    QTest::addColumn<QString>("knob");
    QTest::newRow("adding a track") << "addTrack";
    QTest::newRow("adding a transceiver") << "addTransceiver";
  }
  void failingStepsFailTheCall() {
    QFETCH(QString, knob);
    Call call;
    call.rtc->hasMicrophone = false;
    call.open();
    if (knob == "addTrack") call.pc().failAddTrack = true;
    else call.pc().failAddTransceiver = true;
    // The microphone decides which step is reached. With one, the caller starts with addTrack;
    // without one, it must add a receive-only audio transceiver. Each knob therefore hits the call
    // it is meant to break.
    call.rtc->hasMicrophone = knob != "addTransceiver";
    // Unlike a missing device, a refusal by the connection itself fails the whole step.
    QVERIFY(!awaitTask(call.peer->addLocalMedia(true, true)).ok());
  }

  void descriptionsAreReadBack_data() {
    QTest::addColumn<bool>("stackGivesNone");
    QTest::newRow("the stack's local description") << false;
    QTest::newRow("none held: the created one") << true;
  }
  void descriptionsAreReadBack() {
    QFETCH(bool, stackGivesNone);
    Call call;
    call.open();
    // With this set the stack holds no local description after setting one, and the offer just
    // created has to serve instead. Both rows expect the same SDP.
    call.pc().returnNoLocal = stackGivesNone;
    const auto offer = awaitTask(call.peer->createLocalOffer());
    QVERIFY(offer.ok());
    QCOMPARE(offer.value->type, QStringLiteral("offer"));
    QCOMPARE(offer.value->sdp, call.pc().offerSdp);
    // The offer is set as the local description before it is handed out; one sent without that
    // could not be matched with its answer.
    QCOMPARE(call.pc().calls, (QStringList{"createOffer", "setLocalDescription:offer"}));
    // failSetRemote is still off here, so this failure comes from the missing SDP alone. The next
    // check has a complete description and fails because the stack refuses it.
    QVERIFY(!awaitTask(call.peer->setRemoteDescription(SessionDescription{std::nullopt, "answer"})).ok());
    call.pc().failSetRemote = true;
    QVERIFY(!awaitTask(call.peer->setRemoteDescription(SessionDescription{"v=0", "answer"})).ok());
  }

  // The callee's offered video section turns send-receive, however its
  // direction reads.
  void ensureVideoSendRecv_data() {
    // current is the negotiated direction, with no value before the first negotiation.
    // directionsSet counts the changes that went through, not the attempts.
    QTest::addColumn<std::optional<p::RtpDirection>>("current");
    QTest::addColumn<bool>("unreadable");
    QTest::addColumn<int>("setFailures");
    QTest::addColumn<int>("directionsSet");
    QTest::newRow("not negotiated yet") << std::optional<p::RtpDirection>() << false << 0 << 1;
    QTest::newRow("receive-only") << std::optional(p::RtpDirection::RecvOnly) << false << 0 << 1;
    // Both directions that already send are left alone, hence no change in this row and the next.
    QTest::newRow("send-receive already") << std::optional(p::RtpDirection::SendRecv) << false << 0 << 0;
    QTest::newRow("send-only already") << std::optional(p::RtpDirection::SendOnly) << false << 0 << 0;
    // A direction that cannot be read is treated like one that does not send, so it is set once.
    QTest::newRow("direction unreadable: set once") << std::optional<p::RtpDirection>() << true << 0 << 1;
    // One failure is followed by a second attempt, which succeeds and is counted as 1. With two
    // failures, as in the next row, both attempts are used up, nothing is set and the step still
    // reports success.
    QTest::newRow("setting fails once: tried again") << std::optional<p::RtpDirection>() << false << 1 << 1;
    QTest::newRow("setting always fails: dropped") << std::optional<p::RtpDirection>() << false << 2 << 0;
  }
  void ensureVideoSendRecv() {
    QFETCH(std::optional<p::RtpDirection>, current);
    QFETCH(bool, unreadable);
    QFETCH(int, setFailures);
    QFETCH(int, directionsSet);
    Call call;
    call.open();
    // The audio transceiver stands first and is receive-only too, so a search that took the first
    // entry or ignored the kind would change it. It must stay untouched.
    auto audio = std::make_shared<FakeTransceiver>(p::MediaKind::Audio, p::RtpDirection::RecvOnly);
    auto video = std::make_shared<FakeTransceiver>(p::MediaKind::Video, p::RtpDirection::RecvOnly);
    video->current = current;
    video->failCurrentDirection = unreadable;
    video->failSetDirection = setFailures;
    call.pc().fakeTransceivers << audio << video;
    QVERIFY(awaitTask(call.peer->ensureVideoSendRecv()).ok());
    QCOMPARE(video->directionsSet.size(), directionsSet);
    if (directionsSet) QCOMPARE(video->directionsSet.last(), p::RtpDirection::SendRecv);
    QVERIFY(audio->directionsSet.isEmpty());
    // The sender is tied to the "call" stream in every row, also where the direction was right
    // already or could not be set.
    QCOMPARE(video->fakeSender->streams.size(), 1);
    QCOMPARE(video->fakeSender->streams.first()->id(), QStringLiteral("call"));
    // The found sender becomes the peer's video sender, the one a camera or a shared screen goes
    // onto later.
    QCOMPARE(call.ours().videoSender(), video->sender());
  }

  // Only video senders with encodings are capped, every encoding of them;
  // the first refusal ends the pass.
  void bitrateCap_data() {
    QTest::addColumn<QString>("layout");  // per sender: a(udio) v(ideo) n(o track) e(mpty encodings) f(ails) 2 (two encodings)
    QTest::addColumn<QList<int>>("applied");  // setParameters count per sender
    QTest::newRow("audio and video") << "a v" << QList<int>{0, 1};
    // Both encodings are changed in one setParameters call, so the count is 1 and not 2.
    QTest::newRow("two encodings") << "v2" << QList<int>{1};
    QTest::newRow("without encodings skipped") << "ve v" << QList<int>{0, 1};
    QTest::newRow("without a track skipped") << "vn v" << QList<int>{0, 1};
    // The first sender refuses, so its count stays 0, and the second one is not tried at all: 0
    // again, though it would have accepted.
    QTest::newRow("a refusal ends the pass") << "vf v" << QList<int>{0, 0};
  }
  void bitrateCap() {
    QFETCH(QString, layout);
    QFETCH(QList<int>, applied);
    Call call;
    call.open();
    QList<std::shared_ptr<FakeSender>> senders;
    // Each word builds one sender. "ve v" gives a video sender without encodings followed by a
    // plain one; "v2" gives a single sender with two encodings.
    for (const QString& code : layout.split(' ')) {
      const bool audio = code.startsWith('a');
      auto track = std::make_shared<FakeTrack>(audio ? p::MediaKind::Audio : p::MediaKind::Video);
      // With "n" the sender has no track while its transceiver is still a video one. The cap must
      // cope with the missing track and go on to the next sender.
      auto sender = std::make_shared<FakeSender>(code.contains('n') ? nullptr : p::TrackPtr(track));
      if (code.contains('e')) sender->_parameters.encodings.clear();
      // A new sender starts with one encoding, so adding one makes two.
      if (code.contains('2')) sender->_parameters.encodings << p::RtpEncoding{};
      sender->failSetParameters = code.contains('f');
      call.pc().fakeTransceivers << std::make_shared<FakeTransceiver>(
          audio ? p::MediaKind::Audio : p::MediaKind::Video, p::RtpDirection::SendRecv, sender);
      senders << sender;
    }
    // Capped as the connection comes up, and told on.
    call.pc().setState(p::PeerConnectionState::Connected);
    // The pass over the senders does not finish inside setState, so pending events are handled
    // before the counts are read.
    QCoreApplication::processEvents();
    // This holds in the row with the refusal too: a cap that fails does not keep the connected
    // state from being told.
    QCOMPARE(call.states, QList<PeerConnectionState>{PeerConnectionState::Connected});
    for (int i = 0; i < senders.size(); ++i) {
      QCOMPARE(senders[i]->setParametersCount, applied[i]);
      // The cap is 1.5 Mbit/s, given in bits per second, and it must be on each encoding of a
      // capped sender.
      if (applied[i])
        for (const auto& e : senders[i]->parameters().encodings) QCOMPARE(e.maxBitrate, std::optional<int>(1'500'000));
    }
  }

  void connectionStatesAndCandidatesAreTold() {
    Call call;
    call.open();
    for (auto s : {p::PeerConnectionState::Connecting, p::PeerConnectionState::Disconnected, p::PeerConnectionState::Failed})
      call.pc().setState(s);
    // All three states arrive, once each and in the order they were set.
    QCOMPARE(call.states, (QList<PeerConnectionState>{PeerConnectionState::Connecting, PeerConnectionState::Disconnected,
                                                      PeerConnectionState::Failed}));
    call.pc().gather(p::IceCandidate{"candidate:1 1 udp 1 127.0.0.1 5000 typ host", QStringLiteral("0"), 0});
    call.pc().gather(p::IceCandidate{QString(), std::nullopt, std::nullopt});  // the end of gathering
    // Two candidates were gathered and one was told. The empty one only marks the end and is not
    // passed on.
    QCOMPARE(call.candidates.size(), 1);
    QCOMPARE(call.candidates[0].sdpMid, std::optional<QString>("0"));
    QCOMPARE(call.candidates[0].sdpMLineIndex, std::optional<int>(0));
    emit call.pc().renegotiationNeeded();
    QCOMPARE(call.pc().calls, QStringList{});  // never renegotiates on its own
  }

  // A remote track without a stream goes into the one built for them; video
  // points the remote renderer at its track, audio only a renderer with nothing.
  void remoteTracks_data() {
    QTest::addColumn<QString>("order");  // kinds in arrival order; "s" marks a track that comes with a stream
    QTest::addColumn<int>("remoteVideo");
    QTest::addColumn<QString>("shownKind");
    QTest::newRow("audio then video") << "a v" << 1 << "video";
    QTest::newRow("video then audio") << "v a" << 1 << "video";
    QTest::newRow("audio only") << "a" << 0 << "audio";
    QTest::newRow("video with its stream") << "vs" << 1 << "video";
  }
  void remoteTracks() {
    QFETCH(QString, order);
    QFETCH(int, remoteVideo);
    QFETCH(QString, shownKind);
    Call call;
    call.open();
    p::TrackPtr last;
    p::TrackPtr lastVideo;
    // This stream stands for one the other side named itself. It must be shown as it is, not
    // copied into the built one.
    auto named = std::make_shared<FakeStream>("their-stream");
    for (const QString& item : order.split(' ')) {
      const bool video = item.startsWith('v');
      auto track = std::make_shared<FakeTrack>(video ? p::MediaKind::Video : p::MediaKind::Audio);
      p::TrackEvent e;
      e.track = track;
      if (item.contains('s')) {
        named->addTrack(track);
        e.streams << named;
      }
      call.pc().deliverTrack(e);
      if (!item.contains('s')) call.pc().deliverTrack(e);  // told twice: kept once
      if (video) lastVideo = track;
      last = track;
    }
    QCoreApplication::processEvents();
    // remoteVideo counts video tracks per row, while tracks without a stream are delivered twice
    // and told each time. "v a" therefore gives 1 * 2 = 2 reports, "vs" gives 1 and "a" gives 0.
    QCOMPARE(call.remoteVideo, remoteVideo * (order.contains('s') ? 1 : 2));
    QVERIFY(call.remote().source());
    // In "v a" the audio track comes last, yet the renderer must still point at the video track.
    // Comparing with lastVideo instead of last catches audio taking over the picture.
    if (shownKind == "video") QCOMPARE(call.remote().sourceTrackId, std::optional<QString>(lastVideo->id()));
    if (!order.contains('s')) {
      QCOMPARE(call.remote().source()->id(), QStringLiteral("remote"));
      // Each track was delivered twice, but the built stream holds it once: "a v" ends with 2
      // tracks, not 4.
      QCOMPARE(call.remote().source()->tracks().size(), order.split(' ').size());
    } else {
      QCOMPARE(call.remote().source(), p::StreamPtr(named));
    }
  }

  void toggleCamera_data() {
    // cameraOff is the state before the button is pressed. It is passed to toggleCamera, and the
    // answer must be its opposite when a camera track exists.
    QTest::addColumn<bool>("cameraAtStart");
    QTest::addColumn<bool>("cameraOff");
    QTest::newRow("camera on: switched off") << true << false;
    QTest::newRow("answered with audio: only enabled") << true << true;
    QTest::newRow("no camera at start: captured onto the video sender") << false << false;
  }
  void toggleCamera() {
    QFETCH(bool, cameraAtStart);
    QFETCH(bool, cameraOff);
    Call call;
    call.rtc->hasCamera = cameraAtStart;
    call.open();
    QVERIFY(awaitTask(call.peer->addLocalMedia(true, true)).ok());
    if (cameraOff) call.peer->setLocalVideoEnabled(false);
    // The device appears only after the call's media was set up, so the last row starts without a
    // video track and has to capture one now.
    call.rtc->hasCamera = true;
    auto* sender = call.videoSender();
    const int tracksAdded = call.pc().calls.count("addTrack:video");
    const auto change = awaitTask(call.peer->toggleCamera(cameraOff));
    // There are two layers: ok() says the task did not fail, and the inner optional says whether
    // anything changed.
    QVERIFY(change.ok() && change.value->has_value());
    const MediaChange& c = **change.value;
    // With a camera at the start, false becomes true and true becomes false. Without one the
    // camera has just been captured, so the answer is false.
    QCOMPARE(c.cameraOff, std::optional<bool>(cameraAtStart ? !cameraOff : false));
    const auto videoTracks = call.ours().localStream()->videoTracks();
    QCOMPARE(videoTracks.size(), 1);
    QCOMPARE(videoTracks.first()->enabled(), cameraOff || !cameraAtStart);
    // Fields left empty in a MediaChange mean no change. Switching an existing track touches only
    // cameraOff, so the two others must have no value.
    if (cameraAtStart) {
      QVERIFY(!c.isVideo && !c.hasLocalVideo);
      return;
    }
    // The camera went onto the existing sender: no new section, no renegotiation.
    QCOMPARE(c.isVideo, std::optional<bool>(true));
    QCOMPARE(c.hasLocalVideo, std::optional<bool>(true));
    QCOMPARE(call.pc().calls.count("addTrack:video"), tracksAdded);
    QCOMPARE(call.videoSender(), sender);
    QCOMPARE(sender->track(), videoTracks.first());
    // No connected state was set in this test, so the cap does not come from the pass made when
    // the connection comes up: putting the camera on the sender applies it too.
    QCOMPARE(sender->parameters().encodings.first().maxBitrate, std::optional<int>(1'500'000));
    QCOMPARE(call.local().source(), call.ours().localStream());
    const p::MediaConstraints& asked = call.rtc->userMediaRequests.last();
    // Only the camera is asked for. The microphone was captured at the start and must not be
    // requested a second time.
    QVERIFY(!asked.audio && asked.video && asked.video->facingMode == "user");
  }

  void cameraRefusedChangesNothing() {
    Call call;
    call.rtc->hasCamera = false;
    call.open();
    QVERIFY(awaitTask(call.peer->addLocalMedia(true, true)).ok());
    const auto change = awaitTask(call.peer->toggleCamera(false));
    // A refused camera is not an error of the call: the task succeeds without a change, and the
    // sender is left as empty as before.
    QVERIFY(change.ok() && !change.value->has_value());
    QVERIFY(!call.videoSender()->track());
  }

  // Sharing puts the screen on the video sender; stopping, or the camera
  // button, puts the camera back; a second share stops the first one's
  // capture; stopping without a share changes nothing.
  void screenShare_data() {
    QTest::addColumn<bool>("camera");
    QTest::addColumn<QString>("stopBy");
    QTest::newRow("camera, stopped") << true << "stop";
    QTest::newRow("camera, camera button") << true << "toggleCamera";
    QTest::newRow("no camera, stopped") << false << "stop";
    QTest::newRow("camera, shared twice") << true << "again";
  }
  void screenShare() {
    QFETCH(bool, camera);
    QFETCH(QString, stopBy);
    Call call;
    call.rtc->hasCamera = camera;
    call.open();
    QVERIFY(awaitTask(call.peer->addLocalMedia(true, true)).ok());
    auto* sender = call.videoSender();
    // Null in the row without a camera. The later comparisons with it then check that the sender
    // is emptied again once sharing ends.
    const p::TrackPtr cameraTrack = camera ? call.ours().localStream()->videoTracks().first() : nullptr;
    const auto nothing = awaitTask(call.peer->stopScreenShare());
    QVERIFY(nothing.ok() && !nothing.value->has_value());
    QCOMPARE(sender->track(), cameraTrack);

    const auto started = awaitTask(call.peer->startScreenShare("screen:0"));
    QVERIFY(started.ok() && started.value->has_value());
    QCOMPARE((*started.value)->sharingScreen, std::optional<bool>(true));
    QCOMPARE((*started.value)->hasLocalVideo, std::optional<bool>(true));
    const p::MediaConstraints& asked = call.rtc->displayMediaRequests.last();
    // Display capture asks for video only. The chosen source travels as the device id, and the
    // frame rate is 15, half of the camera's 30.
    QVERIFY(!asked.audio && asked.video);
    QCOMPARE(asked.video->deviceId, QStringLiteral("screen:0"));
    QCOMPARE(asked.video->idealFrameRate, 15.0);
    auto screen = call.rtc->screenStreams.last();
    QCOMPARE(sender->track(), screen->videoTracks().first());
    QCOMPARE(call.local().source(), p::StreamPtr(screen));

    if (stopBy == "again") {
      const p::TrackPtr first = screen->videoTracks().first();
      QVERIFY(awaitTask(call.peer->startScreenShare("window:1")).ok());
      // The first capture must really end when the second takes its place; otherwise the old
      // screen or window would go on being captured with nobody seeing it.
      QVERIFY(first->isEnded());
      QVERIFY(screen->disposed);
      auto second = call.rtc->screenStreams.last();
      QCOMPARE(sender->track(), second->videoTracks().first());
      QCOMPARE(call.ours().screenStream(), p::StreamPtr(second));
      screen = second;
    }
    const p::TrackPtr shared = screen->videoTracks().first();
    // While a screen is shared, the camera button means the same as stopping. It does not switch
    // the camera, which is why cameraOff must have no value below.
    const auto stopped = stopBy == "toggleCamera" ? awaitTask(call.peer->toggleCamera(false))
                                                  : awaitTask(call.peer->stopScreenShare());
    QVERIFY(stopped.ok() && stopped.value->has_value());
    QCOMPARE((*stopped.value)->sharingScreen, std::optional<bool>(false));
    // Whether any local video is left depends on the camera alone: true where there was a camera
    // track to put back, false otherwise.
    QCOMPARE((*stopped.value)->hasLocalVideo, std::optional<bool>(camera));
    QVERIFY(!(*stopped.value)->cameraOff.has_value());
    QCOMPARE(sender->track(), cameraTrack);
    QVERIFY(shared->isEnded());
    QVERIFY(!call.ours().screenStream());
    QCOMPARE(call.local().source(), call.ours().localStream());
  }

  void screenShareWithoutConnectionOrCapture_data() {
    QTest::addColumn<bool>("closedFirst");
    QTest::newRow("no connection") << true;
    QTest::newRow("capture refused") << false;
  }
  void screenShareWithoutConnectionOrCapture() {
    QFETCH(bool, closedFirst);
    Call call;
    call.open();
    QVERIFY(awaitTask(call.peer->addLocalMedia(true, true)).ok());
    if (closedFirst) QVERIFY(awaitTask(call.peer->close()).ok());
    else call.rtc->failDisplayMedia = true;
    const auto change = awaitTask(call.peer->startScreenShare("screen:0"));
    QVERIFY(change.ok() && !change.value->has_value());
    // After closing, the user is not even asked to pick a screen, so there are 0 requests. A
    // refused capture was asked for once. Both end without a change and without an error.
    QCOMPARE(call.rtc->displayMediaRequests.size(), closedFirst ? 0 : 1);
  }

  // A renegotiation offer: answered when stable; when it meets a pending own
  // offer the caller ignores it and the callee rolls back first.
  void renegotiationOffer_data() {
    QTest::addColumn<bool>("pendingOwnOffer");
    QTest::addColumn<bool>("isCaller");
    QTest::addColumn<QStringList>("steps");
    // An offer has to be applied before an answer can be created, and the answer set locally
    // before it is returned.
    const QStringList answered{"setRemoteDescription:offer", "createAnswer", "setLocalDescription:answer"};
    QTest::newRow("stable, caller") << false << true << answered;
    QTest::newRow("stable, callee") << false << false << answered;
    QTest::newRow("crossing, caller: ignored") << true << true << QStringList{};
    // A connection with an own offer pending cannot take a remote one, so the callee withdraws its
    // own first. Since the caller ignores the crossing offer, exactly one of the two offers
    // survives.
    QTest::newRow("crossing, callee: rolled back") << true << false
                                                   << (QStringList{"setLocalDescription:rollback"} + answered);
  }
  void renegotiationOffer() {
    QFETCH(bool, pendingOwnOffer);
    QFETCH(bool, isCaller);
    QFETCH(QStringList, steps);
    Call call;
    call.open();
    if (pendingOwnOffer) call.pc().setSignaling(p::SignalingState::HaveLocalOffer);
    const auto answer = awaitTask(call.peer->answerRenegotiation(SessionDescription{"v=0\r\n", "offer"}, isCaller));
    QVERIFY(answer.ok());
    QCOMPARE(call.pc().calls, steps);
    // An ignored offer succeeds with no value, so the code that called knows there is nothing to
    // send back.
    QCOMPARE(answer.value->has_value(), !steps.isEmpty());
    if (answer.value->has_value()) QCOMPARE((*answer.value)->type, std::optional<QString>("answer"));
  }

  void renegotiationFailureIsDropped() {
    Call call;
    call.open();
    call.pc().failSetRemote = true;
    const auto answer = awaitTask(call.peer->answerRenegotiation(SessionDescription{"v=0\r\n", "offer"}, false));
    // A failed renegotiation must not end a running call: the task succeeds and simply brings no
    // answer.
    QVERIFY(answer.ok() && !answer.value->has_value());
  }

  void renegotiationAnswer_data() {
    QTest::addColumn<int>("signaling");
    QTest::addColumn<bool>("applied");
    // An answer fits only while an own offer is pending. In the other two states it is late or
    // stray; it is skipped, and the task still succeeds.
    QTest::newRow("own offer pending") << int(p::SignalingState::HaveLocalOffer) << true;
    QTest::newRow("stable") << int(p::SignalingState::Stable) << false;
    QTest::newRow("remote offer pending") << int(p::SignalingState::HaveRemoteOffer) << false;
  }
  void renegotiationAnswer() {
    QFETCH(int, signaling);
    QFETCH(bool, applied);
    Call call;
    call.open();
    call.pc().setSignaling(p::SignalingState(signaling));
    QVERIFY(awaitTask(call.peer->applyRenegotiationAnswer(SessionDescription{"v=0\r\n", "answer"})).ok());
    QCOMPARE(call.pc().calls.contains("setRemoteDescription:answer"), applied);
  }

  void muteAndCameraSwitchTheLocalTracks() {
    Call call;
    call.open();
    QVERIFY(awaitTask(call.peer->addLocalMedia(false, true)).ok());
    call.peer->setLocalAudioEnabled(false);
    call.peer->setLocalVideoEnabled(false);
    const auto stream = call.ours().localStream();
    QVERIFY(!stream->audioTracks().first()->enabled());
    QVERIFY(!stream->videoTracks().first()->enabled());
    // Muting only disables the tracks. They stay in the stream, so the peer still reports local
    // audio and video and can switch them back on.
    QVERIFY(call.peer->hasLocalAudio() && call.peer->hasLocalVideo());
  }

  // Closing stops every capture, detaches what this call showed and closes the
  // connection; a later call's pictures stay where they are.
  void closingReleasesOnlyItsOwn() {
    Call call;
    call.open();
    QVERIFY(awaitTask(call.peer->addLocalMedia(true, true)).ok());
    QVERIFY(awaitTask(call.peer->startScreenShare("screen:0")).ok());
    // open() below overwrites peer and changes what pc() returns, so the first call's peer,
    // connection and tracks are all taken now.
    auto first = call.peer;
    auto& firstPc = call.pc();
    const auto tracks = call.ours().localStream()->tracks() + call.ours().screenStream()->tracks();

    // The next call draws before the first one's closing came through.
    WebRtcCallPeer& second = call.open();
    QVERIFY(awaitTask(second.addLocalMedia(true, true)).ok());
    QCOMPARE(call.local().source(), second.localStream());
    QVERIFY(awaitTask(first->close()).ok());
    for (const auto& t : tracks) QVERIFY(t->isEnded());
    QVERIFY(firstPc.closed);
    // The local renderer already shows the second call. Closing the first may clear a renderer
    // only if it still shows that call's own stream.
    QCOMPARE(call.local().source(), second.localStream());
    QVERIFY(awaitTask(first->close()).ok());  // twice: harmless
    emit firstPc.connectionStateChanged(p::PeerConnectionState::Failed);  // a closed one tells nothing
    // states is shared by both calls and still empty, so neither the closing nor the late failure
    // signal reached the handler.
    QCOMPARE(call.states, QList<PeerConnectionState>{});

    QVERIFY(awaitTask(call.peer->close()).ok());
    // This time the renderer shows the closing call's own stream, so it is cleared.
    QVERIFY(!call.local().source());
  }
};

QTEST_GUILESS_MAIN(TestWebRtcCallMedia)
#include "tst_webrtc_call_media.moc"
