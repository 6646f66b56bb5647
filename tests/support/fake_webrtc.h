/*
 * Imitates a WebRTC stack in memory: streams and tracks, peer connections with senders and
 * transceivers, and renderers. FakeWebRtc is the way in; it hands out these objects and keeps
 * shares of the peers, renderers and screen streams, so a test can find them and drive them.
 * Signalling follows the type of the descriptions set on a peer, but no negotiation takes place:
 * mids, current directions and remote tracks come from the test. The failure flags stay on until
 * cleared, and a refused operation throws before it changes the object, though it may already be
 * logged.
 */
#pragma once

#include <QList>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <optional>

#include "zelvo/platform/platform_error.h"
#include "zelvo/platform/webrtc.h"

namespace zelvo::test {

// A media stack that records what it is asked and sends nothing. Tests drive
// its events (candidates, tracks, connection states) by hand, on the UI
// thread, and arm failures through its knobs.

class FakeTrack final : public platform::MediaStreamTrack {
 public:
  // Each track gets a random id, so two tracks with the same label still count as different in a
  // stream.
  FakeTrack(platform::MediaKind kind, QString label = {})
      : _id(QUuid::createUuid().toString(QUuid::WithoutBraces)), _kind(kind), _label(std::move(label)) {}
  QString id() const override { return _id; }
  platform::MediaKind kind() const override { return _kind; }
  QString label() const override { return _label; }
  bool enabled() const override { return _enabled; }
  void setEnabled(bool enabled) override { _enabled = enabled; }
  bool isEnded() const override { return _ended; }
  void stop() override {
    // Stopping twice is harmless to listeners: ended is emitted the first time only.
    if (_ended) return;
    _ended = true;
    emit ended();
  }

 private:
  QString _id;
  platform::MediaKind _kind;
  QString _label;
  bool _enabled = true, _ended = false;
};

class FakeStream final : public platform::MediaStream {
 public:
  explicit FakeStream(QString id) : _id(std::move(id)) {}
  QString id() const override { return _id; }
  QList<platform::TrackPtr> tracks() const override { return _tracks; }
  void addTrack(platform::TrackPtr track) override {
    // Duplicates are recognised by id and dropped without a signal, so tracksChanged means the
    // list has really grown.
    for (const auto& t : _tracks)
      if (t->id() == track->id()) return;
    _tracks << track;
    emit tracksChanged();
  }
  void removeTrack(const platform::TrackPtr& track) override {
    // Matches by pointer, not by id as addTrack does, and stays silent if the track wasn't there.
    // The track itself is not stopped.
    if (_tracks.removeAll(track)) emit tracksChanged();
  }
  QCoro::Task<void> dispose() override {
    // The list is emptied before the tracks are stopped, so a handler of ended that looks at
    // tracks() finds none. No tracksChanged is emitted.
    for (const auto& t : std::exchange(_tracks, {})) t->stop();
    disposed = true;
    co_return;
  }
  bool disposed = false;

 private:
  QString _id;
  QList<platform::TrackPtr> _tracks;
};

// Counts the successful changes, so a test can tell a track that was replaced from one that was
// left alone.
class FakeSender final : public platform::RtpSender {
 public:
  explicit FakeSender(platform::TrackPtr track = nullptr) : _track(std::move(track)) {}
  platform::TrackPtr track() const override { return _track; }
  QCoro::Task<void> replaceTrack(platform::TrackPtr track) override {
    if (failReplace) throw platform::PlatformError("replaceTrack refused");
    // May be null, which leaves the sender without a track. The old track is not stopped.
    _track = std::move(track);
    ++replaceCount;
    co_return;
  }
  void setStreams(QList<platform::StreamPtr> s) override {
    if (failSetStreams) throw platform::PlatformError("setStreams refused");
    streams = std::move(s);
  }
  platform::RtpParameters parameters() const override { return _parameters; }
  QCoro::Task<void> setParameters(platform::RtpParameters p) override {
    if (failSetParameters) throw platform::PlatformError("setParameters refused");
    _parameters = std::move(p);
    ++setParametersCount;
    co_return;
  }

  QList<platform::StreamPtr> streams;
  int replaceCount = 0, setParametersCount = 0;
  bool failReplace = false, failSetStreams = false, failSetParameters = false;
  // Starts with one default encoding, so code that adjusts the first encoding has one to work on.
  platform::RtpParameters _parameters{{platform::RtpEncoding{}}};

 private:
  platform::TrackPtr _track;
};

// Has a track of its kind from the start, before anything is delivered; the peer's track event is
// separate and is sent by the test through deliverTrack.
class FakeReceiver final : public platform::RtpReceiver {
 public:
  explicit FakeReceiver(platform::MediaKind kind) : _track(std::make_shared<FakeTrack>(kind)) {}
  platform::TrackPtr track() const override { return _track; }

 private:
  platform::TrackPtr _track;
};

class FakeTransceiver final : public platform::RtpTransceiver {
 public:
  // Without a sender given, the transceiver makes one that has no track, as addTransceiver needs;
  // addTrack passes the sender that already carries its track.
  FakeTransceiver(platform::MediaKind kind, platform::RtpDirection direction, std::shared_ptr<FakeSender> sender = nullptr)
      : fakeSender(sender ? sender : std::make_shared<FakeSender>()), fakeReceiver(std::make_shared<FakeReceiver>(kind)),
        _kind(kind), _direction(direction) {}
  std::optional<QString> mid() const override { return midValue; }
  platform::MediaKind kind() const override { return _kind; }
  platform::SenderPtr sender() const override { return fakeSender; }
  platform::ReceiverPtr receiver() const override { return fakeReceiver; }
  platform::RtpDirection direction() const override { return _direction; }
  void setDirection(platform::RtpDirection d) override {
    // A countdown, not a switch: with 2, the first two calls throw and the third takes effect.
    // Refused directions are not added to directionsSet.
    if (failSetDirection > 0) {
      --failSetDirection;
      throw platform::PlatformError("setDirection refused");
    }
    _direction = d;
    directionsSet << d;
  }
  std::optional<platform::RtpDirection> currentDirection() const override {
    if (failCurrentDirection) throw platform::PlatformError("currentDirection unreadable");
    return current;
  }

  std::optional<QString> midValue;
  // What negotiation would have settled on. setDirection does not touch it, so a test sets it to
  // the value the code should find.
  std::optional<platform::RtpDirection> current;
  QList<platform::RtpDirection> directionsSet;
  int failSetDirection = 0;
  bool failCurrentDirection = false;
  std::shared_ptr<FakeSender> fakeSender;
  std::shared_ptr<FakeReceiver> fakeReceiver;

 private:
  platform::MediaKind _kind;
  platform::RtpDirection _direction;
};

class FakePeerConnection final : public platform::PeerConnection {
 public:
  QCoro::Task<platform::SessionDescription> createOffer() override {
    // Logged before the failure check, so calls shows attempts, not successes. Creating a
    // description changes neither the signalling state nor the stored descriptions.
    calls << QStringLiteral("createOffer");
    if (failCreate) throw platform::PlatformError("createOffer refused");
    co_return platform::SessionDescription{QStringLiteral("offer"), offerSdp};
  }
  QCoro::Task<platform::SessionDescription> createAnswer() override {
    calls << QStringLiteral("createAnswer");
    if (failCreate) throw platform::PlatformError("createAnswer refused");
    co_return platform::SessionDescription{QStringLiteral("answer"), answerSdp};
  }
  QCoro::Task<void> setLocalDescription(platform::SessionDescription d) override {
    calls << QStringLiteral("setLocalDescription:") + d.type;
    if (failSetLocal) throw platform::PlatformError("setLocalDescription refused");
    // Rolling back returns to Stable and leaves before the assignment below, so the description
    // stored earlier stays readable.
    if (d.type == QLatin1String("rollback")) {
      _signaling = platform::SignalingState::Stable;
      co_return;
    }
    _local = d;
    // An offer opens an exchange and any other type closes it: "offer" gives HaveLocalOffer, then
    // a remote "answer" gives Stable.
    _signaling = d.type == QLatin1String("offer") ? platform::SignalingState::HaveLocalOffer : platform::SignalingState::Stable;
    co_return;
  }
  QCoro::Task<void> setRemoteDescription(platform::SessionDescription d) override {
    calls << QStringLiteral("setRemoteDescription:") + d.type;
    if (failSetRemote) throw platform::PlatformError("setRemoteDescription refused");
    _remote = d;
    // The mirror of the local case: a remote "offer" gives HaveRemoteOffer until a local "answer"
    // brings back Stable. No transceivers are created from the description.
    _signaling = d.type == QLatin1String("offer") ? platform::SignalingState::HaveRemoteOffer : platform::SignalingState::Stable;
    co_return;
  }
  std::optional<platform::SessionDescription> localDescription() const override {
    // Lets a test show the caller no local description even though setting it succeeded.
    return returnNoLocal ? std::nullopt : _local;
  }
  std::optional<platform::SessionDescription> remoteDescription() const override { return _remote; }
  QCoro::Task<void> addIceCandidate(platform::IceCandidate c) override {
    if (failAddCandidate) throw platform::PlatformError("addIceCandidate refused");
    // Kept in order of arrival and not logged in calls. No remote description is required first.
    candidates << c;
    co_return;
  }
  QCoro::Task<platform::SenderPtr> addTrack(platform::TrackPtr track, QList<platform::StreamPtr> streams) override {
    calls << QStringLiteral("addTrack:") + platform::mediaKindName(track->kind());
    if (failAddTrack) throw platform::PlatformError("addTrack refused");
    auto sender = std::make_shared<FakeSender>(track);
    sender->streams = streams;
    // Adding a track always makes a new SendRecv transceiver around the sender; an existing one
    // without a track is not reused.
    fakeTransceivers << std::make_shared<FakeTransceiver>(track->kind(), platform::RtpDirection::SendRecv, sender);
    co_return sender;
  }
  QCoro::Task<platform::TransceiverPtr> addTransceiver(platform::MediaKind kind, platform::RtpDirection direction,
                                                       QList<platform::StreamPtr> streams) override {
    calls << QStringLiteral("addTransceiver:%1:%2").arg(platform::mediaKindName(kind), platform::rtpDirectionName(direction));
    if (failAddTransceiver) throw platform::PlatformError("addTransceiver refused");
    auto t = std::make_shared<FakeTransceiver>(kind, direction);
    // The sender has streams but no track yet; one comes with a later replaceTrack.
    t->fakeSender->streams = streams;
    fakeTransceivers << t;
    co_return t;
  }
  QList<platform::SenderPtr> senders() const override {
    QList<platform::SenderPtr> out;
    // Senders, receivers and transceivers are all read from the one list, so the same index in
    // each belongs to the same transceiver.
    for (const auto& t : fakeTransceivers) out << t->fakeSender;
    return out;
  }
  QList<platform::ReceiverPtr> receivers() const override {
    QList<platform::ReceiverPtr> out;
    for (const auto& t : fakeTransceivers) out << t->fakeReceiver;
    return out;
  }
  QList<platform::TransceiverPtr> transceivers() const override {
    QList<platform::TransceiverPtr> out;
    for (const auto& t : fakeTransceivers) out << t;
    return out;
  }
  platform::SignalingState signalingState() const override { return _signaling; }
  platform::PeerConnectionState connectionState() const override { return _state; }
  platform::IceConnectionState iceConnectionState() const override { return platform::IceConnectionState::New; }
  platform::IceGatheringState iceGatheringState() const override { return platform::IceGatheringState::New; }
  QCoro::Task<QList<platform::StatsReport>> getStats() override { co_return stats; }
  QCoro::Task<void> close() override {
    closed = true;
    // Set without connectionStateChanged, so code that waits for the signal hears nothing about
    // its own close.
    _state = platform::PeerConnectionState::Closed;
    co_return;
  }

  // Drives: what the stack would tell, as it would (nothing once closed).
  void setState(platform::PeerConnectionState s) {
    if (closed) return;
    // Stored before the signal, so a handler that reads connectionState() sees the new state.
    _state = s;
    emit connectionStateChanged(s);
  }
  void gather(platform::IceCandidate c) {
    if (!closed) emit iceCandidate(c);
  }
  void deliverTrack(platform::TrackEvent e) {
    if (!closed) emit track(e);
  }
  // Forces a state without descriptions and without a signal, for cases such as an offer arriving
  // at the wrong moment.
  void setSignaling(platform::SignalingState s) { _signaling = s; }

  QStringList calls;
  QList<platform::IceCandidate> candidates;
  // The concrete types, so a test can set mids and current directions or arm failures on senders
  // that the code under test sees through the platform interfaces.
  QList<std::shared_ptr<FakeTransceiver>> fakeTransceivers;
  QList<platform::StatsReport> stats;
  platform::RtcConfiguration configuration;
  // Returned as they are, whatever tracks were added; a test that depends on the media lines sets
  // its own text.
  QString offerSdp = QStringLiteral("v=0\r\nm=audio 9 RTP 111\r\nm=video 9 RTP 96\r\n");
  QString answerSdp = QStringLiteral("v=0\r\nm=audio 9 RTP 111\r\nm=video 9 RTP 96\r\n");
  bool failCreate = false, failSetLocal = false, failSetRemote = false, failAddCandidate = false, failAddTrack = false,
       failAddTransceiver = false, returnNoLocal = false, closed = false;

 private:
  std::optional<platform::SessionDescription> _local, _remote;
  platform::SignalingState _signaling = platform::SignalingState::Stable;
  platform::PeerConnectionState _state = platform::PeerConnectionState::New;
};

class FakeRenderer final : public platform::VideoRenderer {
 public:
  QCoro::Task<void> initialize() override {
    ++initializeCount;
    co_return;
  }
  platform::StreamPtr source() const override { return _stream; }
  QCoro::Task<void> setSource(platform::StreamPtr stream, std::optional<QString> trackId) override {
    // Replaces the stream and the track id together, so a call without an id clears the previous
    // one.
    _stream = std::move(stream);
    sourceTrackId = std::move(trackId);
    co_return;
  }
  double frameWidth() const override { return width; }
  double frameHeight() const override { return height; }
  int rotation() const override { return rotationValue; }
  int framesRendered() const override { return 0; }
  QImage currentFrame() const override { return {}; }
  QCoro::Task<void> dispose() override {
    disposed = true;
    co_return;
  }
  // Pretends frames of that size arrived.
  void showFrames(double w, double h, int rotation = 0) {
    // All three values are in place before the single valueChanged, so a handler never sees a new
    // width with an old height.
    width = w;
    height = h;
    rotationValue = rotation;
    emit valueChanged();
  }

  std::optional<QString> sourceTrackId;
  int initializeCount = 0;
  bool disposed = false;
  double width = 0, height = 0;
  int rotationValue = 0;

 private:
  platform::StreamPtr _stream;
};

class FakeWebRtc final : public platform::WebRtc {
 public:
  bool isAvailable() const override { return true; }
  QString backendDescription() const override { return QStringLiteral("fake"); }
  platform::WebRtcSettings settings() const override { return _settings; }
  void setSettings(platform::WebRtcSettings s) override { _settings = std::move(s); }

  QCoro::Task<std::shared_ptr<platform::PeerConnection>> createPeerConnection(platform::RtcConfiguration c) override {
    // A refused peer is not added to peers, so the size of that list counts successful creations.
    if (failCreatePeer) throw platform::PlatformError("createPeerConnection refused");
    auto peer = std::make_shared<FakePeerConnection>();
    // Kept on the peer, so a test can check which configuration it was created with.
    peer->configuration = std::move(c);
    peers << peer;
    co_return peer;
  }
  platform::StreamPtr createLocalStream(QString label) override { return std::make_shared<FakeStream>(label); }
  // Fails for video when hasCamera is off and for audio when hasMicrophone is off.
  QCoro::Task<platform::StreamPtr> getUserMedia(platform::MediaConstraints c) override {
    // Recorded before the check, so a refused request shows up too. A caller that falls back from
    // video to audio leaves two entries.
    userMediaRequests << c;
    // One missing device refuses the whole request: with no camera, asking for audio and video
    // gives no stream at all, while audio alone still works.
    if ((c.video && !hasCamera) || (c.audio && !hasMicrophone)) throw platform::PlatformError("NotFoundError");
    auto stream = std::make_shared<FakeStream>(QStringLiteral("local"));
    if (c.audio) stream->addTrack(std::make_shared<FakeTrack>(platform::MediaKind::Audio, QStringLiteral("microphone")));
    if (c.video) stream->addTrack(std::make_shared<FakeTrack>(platform::MediaKind::Video, QStringLiteral("camera")));
    co_return stream;
  }
  QCoro::Task<platform::StreamPtr> getDisplayMedia(platform::MediaConstraints c) override {
    displayMediaRequests << c;
    if (failDisplayMedia) throw platform::PlatformError("display capture refused");
    auto stream = std::make_shared<FakeStream>(QStringLiteral("screen"));
    // The screen stream has video only, even when the constraints ask for audio.
    stream->addTrack(std::make_shared<FakeTrack>(platform::MediaKind::Video, QStringLiteral("screen")));
    // Kept so that a test can stop the track itself, as when sharing is ended from outside the
    // application.
    screenStreams << stream;
    co_return stream;
  }
  QCoro::Task<QList<platform::DesktopSource>> getDesktopSources(QList<platform::DesktopSourceKind> kinds,
                                                                QSize size) override {
    sourceRequests << qMakePair(kinds, size);
    if (failDesktopSources) throw platform::PlatformError("no desktop capture");
    // A copy: this compiler moves a member named in co_return.
    QList<platform::DesktopSource> listed = desktopSources;
    // The configured list comes back whole; the requested kinds are recorded but do not filter it.
    co_return listed;
  }
  platform::RendererPtr createRenderer() override {
    auto r = std::make_shared<FakeRenderer>();
    // Shared with the caller, so a test can feed frame sizes to a renderer and check that it was
    // disposed.
    renderers << r;
    return r;
  }

  bool hasCamera = true, hasMicrophone = true, failCreatePeer = false, failDisplayMedia = false,
       failDesktopSources = false;
  QList<platform::MediaConstraints> userMediaRequests, displayMediaRequests;
  QList<QPair<QList<platform::DesktopSourceKind>, QSize>> sourceRequests;
  QList<platform::DesktopSource> desktopSources;
  QList<std::shared_ptr<FakePeerConnection>> peers;
  QList<std::shared_ptr<FakeRenderer>> renderers;
  QList<std::shared_ptr<FakeStream>> screenStreams;

 private:
  platform::WebRtcSettings _settings;
};

}  // namespace zelvo::test
