/*
 * Runs a call's media on the platform's WebRTC stack: it captures microphone, camera or screen,
 * trades descriptions and candidates, and draws both sides on two renderers. WebRtcCallMedia
 * creates the renderers once and lends them to each WebRtcCallPeer, which reports back through the
 * CallPeerEvents callbacks. Camera and screen take turns on one video sender, so switching between
 * them swaps a track. The work is done in coroutines, and close() or destruction can come during a
 * wait; that is why the peer is checked again afterwards and newly captured streams are disposed
 * of when it is gone.
 */
#include "features/calls/application/webrtc_call_media.h"

#include <stdexcept>

#include "features/calls/application/video_senders.h"
#include "zelvo/platform/platform_error.h"

namespace zelvo {

namespace p = platform;

namespace {

// Named, not literal: GCC's coroutines trip over string literals thrown inside them.
const char* const kNoStack = "звук и видео на этом устройстве недоступны";
const char* const kNoConnection = "нет соединения";
const char* const kClosed = "соединение закрыто";
const char* const kNoDescription = "описание без SDP или типа";

// The ideal values are wishes, not conditions: a camera that only manages 640x480 can still be
// opened.
p::MediaConstraints cameraAndMicrophone() {
  p::MediaConstraints c;
  c.audio = true;
  p::VideoConstraints v;
  v.facingMode = QStringLiteral("user");
  v.idealWidth = 1280;
  v.idealHeight = 720;
  v.idealFrameRate = 30;
  c.video = v;
  return c;
}

p::MediaConstraints microphoneOnly() {
  p::MediaConstraints c;
  c.audio = true;
  return c;
}

p::MediaConstraints cameraOnly() {
  p::MediaConstraints c;
  p::VideoConstraints v;
  v.facingMode = QStringLiteral("user");
  c.video = v;
  return c;
}

p::MediaConstraints screenOf(const QString& sourceId) {
  p::MediaConstraints c;
  p::VideoConstraints v;
  v.deviceId = sourceId;
  v.idealFrameRate = 15.0;
  c.video = v;
  return c;
}

// A rollback carries no SDP. Set as the local description, it withdraws this side's pending offer
// and brings signaling back to stable.
p::SessionDescription rollback() { return p::SessionDescription{QStringLiteral("rollback"), QString()}; }
QString remoteLabel() { return QStringLiteral("remote"); }

// Braced lists inside coroutines trip GCC as well.
QList<p::StreamPtr> only(p::StreamPtr stream) {
  QList<p::StreamPtr> out;
  // A null stream gives an empty list, not a list holding a null.
  if (stream) out << std::move(stream);
  return out;
}

using video_senders::isVideo;

p::TrackPtr firstVideo(const p::StreamPtr& stream) {
  if (!stream) return nullptr;
  const auto tracks = stream->videoTracks();
  return tracks.isEmpty() ? nullptr : tracks.first();
}

SessionDescription fromPlatform(const p::SessionDescription& d) { return SessionDescription{d.sdp, d.type}; }

// The empty defaults are not meant to reach the stack: the callers refuse a description that lacks
// its SDP or type before converting it.
p::SessionDescription toPlatform(const SessionDescription& d) {
  return p::SessionDescription{d.type.value_or(QString()), d.sdp.value_or(QString())};
}

// Stops what a stream captured and lets it go; failures change nothing.
QCoro::Task<void> disposeStream(p::StreamPtr stream) {
  if (!stream) co_return;
  try {
    // Tracks are stopped before the dispose, so the device is released even when the dispose then
    // fails.
    for (const auto& t : stream->tracks()) t->stop();
    co_await stream->dispose();
  } catch (...) {
  }
}

QCoro::Task<void> disposeRenderer(p::RendererPtr renderer) {
  if (!renderer) co_return;
  try {
    co_await renderer->dispose();
  } catch (...) {
  }
}

// Clears only the source. The renderer itself belongs to WebRtcCallMedia and is used again by the
// next call.
QCoro::Task<void> detachRenderer(p::RendererPtr renderer) {
  try {
    const p::StreamPtr none;
    const std::optional<QString> anyTrack;
    co_await renderer->setSource(none, anyTrack);
  } catch (...) {
  }
}

QCoro::Task<void> capDetached(QPointer<WebRtcCallPeer> peer) {
  if (!peer) co_return;
  co_await peer->capVideoBitrate();
}

PeerConnectionState toCallState(p::PeerConnectionState s) {
  switch (s) {
    case p::PeerConnectionState::New: return PeerConnectionState::New;
    case p::PeerConnectionState::Connecting: return PeerConnectionState::Connecting;
    case p::PeerConnectionState::Connected: return PeerConnectionState::Connected;
    case p::PeerConnectionState::Disconnected: return PeerConnectionState::Disconnected;
    case p::PeerConnectionState::Failed: return PeerConnectionState::Failed;
    case p::PeerConnectionState::Closed: return PeerConnectionState::Closed;
  }
  // Reached only by a value outside the six cases above, so a state added to the platform enum
  // would be reported as New until it gets its own case.
  return PeerConnectionState::New;
}

}  // namespace

// ---- the call's peer ----

WebRtcCallPeer::WebRtcCallPeer(std::shared_ptr<p::WebRtc> rtc, std::shared_ptr<p::PeerConnection> peer,
                               p::RendererPtr localRenderer, p::RendererPtr remoteRenderer, CallPeerEvents events)
    : _rtc(std::move(rtc)), _peer(std::move(peer)), _localRenderer(std::move(localRenderer)),
      _remoteRenderer(std::move(remoteRenderer)), _events(std::move(events)) {
  // The ICE connection and gathering states and the renegotiation notice are
  // not listened to: this side never starts a renegotiation.
  connect(_peer.get(), &p::PeerConnection::connectionStateChanged, this, &WebRtcCallPeer::_onConnectionState);
  connect(_peer.get(), &p::PeerConnection::iceCandidate, this, &WebRtcCallPeer::_onIceCandidate);
  // Nobody waits for the task _onTrack returns. It takes the event by value, so its copy outlives
  // the reference that the signal hands over.
  connect(_peer.get(), &p::PeerConnection::track, this, [this](const p::TrackEvent& e) { _onTrack(e); });
}

// close() can be started here without waiting: it moves what it needs into locals and touches no
// member after its first wait, so the rest may finish once this object is gone.
WebRtcCallPeer::~WebRtcCallPeer() {
  if (!_closed) close();
}

void WebRtcCallPeer::_onConnectionState(p::PeerConnectionState state) {
  if (_gone()) return;
  // The bitrate is capped again on connecting because a sender may have no encodings before
  // negotiation, and capVideoBitrate skips such senders.
  if (state == p::PeerConnectionState::Connected) capDetached(QPointer<WebRtcCallPeer>(this));
  if (_events.connectionState) _events.connectionState(toCallState(state));
}

void WebRtcCallPeer::_onIceCandidate(const p::IceCandidate& c) {
  // An empty candidate only marks the end of gathering: nothing to send.
  if (_gone() || c.candidate.trimmed().isEmpty()) return;
  if (_events.localCandidate) _events.localCandidate(IceCandidate{c.candidate, c.sdpMid, c.sdpMLineIndex});
}

QCoro::Task<void> WebRtcCallPeer::_onTrack(p::TrackEvent event) {
  QPointer<WebRtcCallPeer> self(this);
  if (_gone() || !event.track) co_return;
  try {
    p::StreamPtr stream = event.streams.isEmpty() ? nullptr : event.streams.first();
    if (!stream) {
      // A track that comes without a stream is collected in a stream made here, so that audio and
      // video arriving separately still end up together. The id check keeps a track reported twice
      // from being added twice.
      if (!_remoteStream) _remoteStream = _rtc->createLocalStream(remoteLabel());
      bool known = false;
      for (const auto& t : _remoteStream->tracks()) known |= t && t->id() == event.track->id();
      if (!known) _remoteStream->addTrack(event.track);
      stream = _remoteStream;
    }
    p::RendererPtr renderer = _remoteRenderer;
    if (!renderer) co_return;
    if (isVideo(event.track)) {
      // Noted before the wait, because close() detaches the renderer only if its source equals
      // _remoteShown, and it may run while setSource is still pending.
      _remoteShown = stream;
      const std::optional<QString> trackId = event.track->id();
      co_await renderer->setSource(stream, trackId);
      if (!self || self->_gone()) co_return;
      if (self->_events.remoteVideo) self->_events.remoteVideo();
    } else if (!renderer->source()) {
      // Audio takes the renderer only while it has no source. If video came first, audio arriving
      // in another stream leaves the picture alone; if audio came first, the video branch replaces
      // it later.
      _remoteShown = stream;
      const std::optional<QString> anyTrack;
      co_await renderer->setSource(stream, anyTrack);
    }
  } catch (...) {
  }
}

p::StreamPtr WebRtcCallPeer::_ensureLocalStream() {
  if (!_localStream) _localStream = _rtc->createLocalStream(QStringLiteral("call"));
  return _localStream;
}

QCoro::Task<void> WebRtcCallPeer::_showLocal(p::StreamPtr stream) {
  if (!_localRenderer) co_return;
  _localShown = stream;
  try {
    const std::optional<QString> anyTrack;
    p::RendererPtr renderer = _localRenderer;
    co_await renderer->setSource(stream, anyTrack);
  } catch (...) {
  }
}

// Failures lead to the next, smaller request instead of an exception. With video wanted, a refused
// camera leads to the microphone alone, and a refused microphone to a null stream, with which the
// call goes on without local media.
QCoro::Task<p::StreamPtr> WebRtcCallPeer::_acquireMedia(bool video) {
  QList<p::MediaConstraints> tries;
  if (video) tries << cameraAndMicrophone();
  tries << microphoneOnly();
  for (const p::MediaConstraints& constraints : tries) {
    try {
      p::StreamPtr stream = co_await _rtc->getUserMedia(constraints);
      if (stream) co_return stream;
    } catch (...) {
    }
  }
  co_return p::StreamPtr();
}

QCoro::Task<LocalMedia> WebRtcCallPeer::addLocalMedia(bool asCaller, bool video) {
  QPointer<WebRtcCallPeer> self(this);
  if (_gone()) throw std::runtime_error(kNoConnection);
  p::StreamPtr stream = co_await _acquireMedia(video);
  // The peer may close while the user is still being asked for permission. The stream is not in
  // _localStream yet, so close() could not have stopped it and it has to be disposed of here.
  if (!self || self->_gone()) {
    co_await disposeStream(stream);
    throw std::runtime_error(kClosed);
  }
  // From here on close() disposes of the stream, which is why the later checks only throw.
  _localStream = stream;
  LocalMedia local;
  if (stream) {
    co_await _showLocal(stream);
    for (const p::TrackPtr& track : stream->tracks()) {
      if (!self || self->_gone()) throw std::runtime_error(kClosed);
      const QList<p::StreamPtr> streams = only(stream);
      std::shared_ptr<p::PeerConnection> peer = _peer;
      p::SenderPtr sender = co_await peer->addTrack(track, streams);
      if (isVideo(track) && !_videoSender) _videoSender = sender;
    }
    local.hasAudio = !stream->audioTracks().isEmpty();
    local.hasVideo = !stream->videoTracks().isEmpty();
  }
  if (!self || self->_gone()) throw std::runtime_error(kClosed);
  if (asCaller) {
    // The offer always carries audio and a video section this side can send
    // on later: the camera or a screen goes onto it without renegotiation.
    std::shared_ptr<p::PeerConnection> peer = _peer;
    // Without this the offer would have no audio section and the other side could not be heard.
    // For example, when neither device opens, the offer holds a receive-only audio section and a
    // two-way video section with no track.
    if (!local.hasAudio) {
      const QList<p::StreamPtr> none;
      co_await peer->addTransceiver(p::MediaKind::Audio, p::RtpDirection::RecvOnly, none);
    }
    if (!local.hasVideo) {
      const QList<p::StreamPtr> streams = only(_ensureLocalStream());
      p::TransceiverPtr t = co_await peer->addTransceiver(p::MediaKind::Video, p::RtpDirection::SendRecv, streams);
      // Kept so that a later camera or screen track goes onto this very sender through
      // replaceTrack.
      if (t) _videoSender = t->sender();
    }
  }
  co_return local;
}

QCoro::Task<SessionDescription> WebRtcCallPeer::createLocalOffer() {
  if (_gone()) throw std::runtime_error(kNoConnection);
  // The local pointer keeps the connection alive during the waits below, since close() may empty
  // _peer meanwhile.
  std::shared_ptr<p::PeerConnection> peer = _peer;
  const p::SessionDescription offer = co_await peer->createOffer();
  co_await peer->setLocalDescription(offer);
  // The connection's own copy is preferred because it may already hold candidates gathered since
  // the offer was created; the plain offer serves when there is none.
  const SessionDescription out = fromPlatform(peer->localDescription().value_or(offer));
  co_return out;
}

// The remote offer must have been set first, as an answer can only be created for one. The result
// is read back in the same way as in createLocalOffer.
QCoro::Task<SessionDescription> WebRtcCallPeer::createLocalAnswer() {
  if (_gone()) throw std::runtime_error(kNoConnection);
  std::shared_ptr<p::PeerConnection> peer = _peer;
  const p::SessionDescription answer = co_await peer->createAnswer();
  co_await peer->setLocalDescription(answer);
  const SessionDescription out = fromPlatform(peer->localDescription().value_or(answer));
  co_return out;
}

QCoro::Task<void> WebRtcCallPeer::setRemoteDescription(SessionDescription description) {
  if (_gone()) throw std::runtime_error(kNoConnection);
  // An incomplete description throws here, while the renegotiation methods quietly ignore one: a
  // call cannot start without it, but a running call can go on.
  if (!description.sdp || !description.type) throw std::runtime_error(kNoDescription);
  std::shared_ptr<p::PeerConnection> peer = _peer;
  const p::SessionDescription remote = toPlatform(description);
  co_await peer->setRemoteDescription(remote);
}

// Call this only after setRemoteDescription: WebRTC rejects a candidate while there is no remote
// description, and that failure reaches the caller.
QCoro::Task<void> WebRtcCallPeer::addRemoteCandidate(IceCandidate candidate) {
  if (_gone()) throw std::runtime_error(kNoConnection);
  std::shared_ptr<p::PeerConnection> peer = _peer;
  const p::IceCandidate c{candidate.candidate, candidate.sdpMid, candidate.sdpMLineIndex};
  co_await peer->addIceCandidate(c);
}

// Meant for the time between setting the remote offer and creating the answer. A direction takes
// effect through negotiation, so one changed after the answer would wait for the next round.
QCoro::Task<void> WebRtcCallPeer::ensureVideoSendRecv() {
  if (_gone()) co_return;
  const p::TransceiverPtr t = video_senders::firstVideoTransceiver(*_peer);
  if (!t) co_return;
  video_senders::promoteToSendRecv(t);
  try {
    // Ties the sender to the local stream, so that the other side can receive the track as part of
    // a stream. A stack that refuses this still keeps the sender.
    if (p::SenderPtr s = t->sender()) s->setStreams(only(_ensureLocalStream()));
  } catch (...) {
  }
  if (!_videoSender) _videoSender = t->sender();
}

// Tracks are disabled, not stopped: capture and sender stay in place, and enabling them again
// needs no new permission or negotiation.
void WebRtcCallPeer::setLocalAudioEnabled(bool enabled) {
  if (!_localStream) return;
  for (const auto& t : _localStream->audioTracks()) t->setEnabled(enabled);
}

void WebRtcCallPeer::setLocalVideoEnabled(bool enabled) {
  if (!_localStream) return;
  for (const auto& t : _localStream->videoTracks()) t->setEnabled(enabled);
}

bool WebRtcCallPeer::hasLocalAudio() const { return _localStream && !_localStream->audioTracks().isEmpty(); }
bool WebRtcCallPeer::hasLocalVideo() const { return _localStream && !_localStream->videoTracks().isEmpty(); }

QCoro::Task<std::optional<SessionDescription>> WebRtcCallPeer::answerRenegotiation(SessionDescription offer,
                                                                                  bool isCaller) {
  if (_gone() || !offer.sdp || !offer.type) co_return std::nullopt;
  std::shared_ptr<p::PeerConnection> peer = _peer;
  const bool stable = peer->signalingState() == p::SignalingState::Stable;
  // Two offers crossed: the caller keeps its own, the callee gives way.
  if (!stable && isCaller) co_return std::nullopt;
  try {
    // Only the callee gets here with an offer of its own pending. It goes from its local offer
    // back to stable, then takes the remote offer and answers it. Without the rollback the remote
    // offer would not fit the signaling state.
    if (!stable) {
      const p::SessionDescription back = rollback();
      co_await peer->setLocalDescription(back);
    }
    const p::SessionDescription remote = toPlatform(offer);
    co_await peer->setRemoteDescription(remote);
    const p::SessionDescription answer = co_await peer->createAnswer();
    co_await peer->setLocalDescription(answer);
    const SessionDescription out = fromPlatform(peer->localDescription().value_or(answer));
    co_return out;
  } catch (...) {
  }
  co_return std::nullopt;
}

QCoro::Task<void> WebRtcCallPeer::applyRenegotiationAnswer(SessionDescription answer) {
  if (_gone() || !answer.sdp || !answer.type) co_return;
  std::shared_ptr<p::PeerConnection> peer = _peer;
  // An answer only fits an offer of ours that is still open. A repeated one finds the state stable
  // and is dropped, as is one for an offer that was rolled back.
  if (peer->signalingState() != p::SignalingState::HaveLocalOffer) co_return;
  try {
    const p::SessionDescription remote = toPlatform(answer);
    co_await peer->setRemoteDescription(remote);
  } catch (...) {
  }
}

// A null track stops sending but keeps the sender for later, and does not promote a transceiver.
// False means that there is no place for video or the peer is gone; a failing replaceTrack throws
// to the caller.
QCoro::Task<bool> WebRtcCallPeer::_replaceVideoTrack(p::TrackPtr track) {
  if (_gone()) co_return false;
  _videoSender = video_senders::senderFor(*_peer, _videoSender, track != nullptr);
  if (!_videoSender) co_return false;
  co_await _videoSender->replaceTrack(track);
  co_return true;
}

QCoro::Task<void> WebRtcCallPeer::_sendVideoTrack(p::TrackPtr track) {
  QPointer<WebRtcCallPeer> self(this);
  const bool replaced = co_await _replaceVideoTrack(track);
  if (!self || self->_gone()) co_return;
  if (!replaced) {
    p::StreamPtr stream = _ensureLocalStream();
    const QList<p::StreamPtr> streams = only(stream);
    std::shared_ptr<p::PeerConnection> peer = _peer;
    // The connection had neither a video sender nor a video transceiver, so adding the track
    // creates the sender, which is remembered for the next swap.
    _videoSender = co_await peer->addTrack(track, streams);
    if (!self || self->_gone()) co_return;
  }
  co_await capVideoBitrate();
}

QCoro::Task<void> WebRtcCallPeer::capVideoBitrate() {
  QPointer<WebRtcCallPeer> self(this);
  if (_gone()) co_return;
  const QList<p::SenderPtr> senders = _peer->senders();
  try {
    for (const p::SenderPtr& s : senders) {
      if (!self || self->_gone()) co_return;
      if (!s || !isVideo(s->track())) continue;
      p::RtpParameters parameters = s->parameters();
      if (parameters.encodings.isEmpty()) continue;
      // The cap holds for each encoding, not for their sum: a sender with two encodings may use up
      // to twice kVideoBitrateCap. The parameters are read, changed and written back whole, as
      // setParameters expects.
      for (p::RtpEncoding& e : parameters.encodings) e.maxBitrate = kVideoBitrateCap;
      co_await s->setParameters(parameters);
    }
  } catch (...) {
  }
}

// The argument is the state before the press, not the one wanted. A running share is ended first,
// an existing camera track is switched on or off, and only without either is the camera opened. An
// empty result means that nothing changed for the caller to show.
QCoro::Task<std::optional<MediaChange>> WebRtcCallPeer::toggleCamera(bool cameraOff) {
  QPointer<WebRtcCallPeer> self(this);
  if (_gone()) co_return std::nullopt;
  if (_screenStream) {
    std::optional<MediaChange> change = co_await _stopScreenShare();
    co_return change;
  }
  if (_localStream && !_localStream->videoTracks().isEmpty()) {
    // With the camera off, cameraOff is true, so the tracks are enabled and the change reports
    // false; with it on, both values are reversed.
    setLocalVideoEnabled(cameraOff);
    MediaChange change;
    change.cameraOff = !cameraOff;
    co_return change;
  }
  p::StreamPtr captured;
  try {
    const p::MediaConstraints constraints = cameraOnly();
    captured = co_await _rtc->getUserMedia(constraints);
    if (!self || self->_gone()) {
      co_await disposeStream(captured);
      co_return std::nullopt;
    }
    const p::TrackPtr track = firstVideo(captured);
    if (!track) {
      co_await disposeStream(captured);
      co_return std::nullopt;
    }
    p::StreamPtr local = _ensureLocalStream();
    // As part of the local stream the track is now covered by setLocalVideoEnabled, and close()
    // stops it.
    local->addTrack(track);
    co_await _sendVideoTrack(track);
    if (!self || self->_gone()) co_return std::nullopt;
    co_await _showLocal(local);
    MediaChange change;
    change.cameraOff = false;
    change.hasLocalVideo = true;
    change.isVideo = true;
    co_return change;
  } catch (...) {
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<MediaChange>> WebRtcCallPeer::startScreenShare(QString sourceId) {
  QPointer<WebRtcCallPeer> self(this);
  if (_gone()) co_return std::nullopt;
  // A second share replaces the first: its capture stops before the next opens.
  std::optional<MediaChange> stopped;
  // The result is kept for the failure paths. If screen A is shared and opening screen B is
  // refused, the caller still gets the change saying that sharing has ended.
  if (_screenStream) stopped = co_await _stopScreenShare();
  if (!self || self->_gone()) co_return stopped;
  p::StreamPtr stream;
  try {
    const p::MediaConstraints constraints = screenOf(sourceId);
    stream = co_await _rtc->getDisplayMedia(constraints);
    if (!self || self->_gone()) {
      co_await disposeStream(stream);
      co_return std::nullopt;
    }
    const p::TrackPtr track = firstVideo(stream);
    if (!track) {
      co_await disposeStream(stream);
      co_return stopped;
    }
    // Another share that began meanwhile gives way to this one.
    if (p::StreamPtr earlier = std::exchange(_screenStream, nullptr)) co_await disposeStream(earlier);
    co_await _sendVideoTrack(track);
    if (!self || self->_gone()) {
      co_await disposeStream(stream);
      co_return std::nullopt;
    }
    _screenStream = stream;
    co_await _showLocal(stream);
    MediaChange change;
    change.hasLocalVideo = true;
    change.sharingScreen = true;
    co_return change;
  } catch (...) {
  }
  // Reached after a failure. A stream that did not become _screenStream has no other owner to stop
  // its capture.
  if (self && stream && self->_screenStream != stream) co_await disposeStream(stream);
  co_return stopped;
}

QCoro::Task<std::optional<MediaChange>> WebRtcCallPeer::stopScreenShare() {
  if (_gone()) co_return std::nullopt;
  std::optional<MediaChange> change = co_await _stopScreenShare();
  co_return change;
}

QCoro::Task<std::optional<MediaChange>> WebRtcCallPeer::_stopScreenShare() {
  QPointer<WebRtcCallPeer> self(this);
  // Nothing shared: nothing to stop, the camera stays as it is.
  if (!_screenStream) co_return std::nullopt;
  // Emptied before the first wait, so a second stop that arrives meanwhile finds nothing shared
  // and returns at once.
  p::StreamPtr screen = std::exchange(_screenStream, nullptr);
  const p::TrackPtr camera = firstVideo(_localStream);
  try {
    // Puts the camera track back on the sender, or a null track when there is no camera, which
    // ends the outgoing video. A failure here must not keep the screen capture from being stopped
    // below.
    co_await _replaceVideoTrack(camera);
  } catch (...) {
  }
  co_await disposeStream(screen);
  if (!self) co_return std::nullopt;
  p::StreamPtr local = _localStream;
  co_await _showLocal(local);
  MediaChange change;
  change.sharingScreen = false;
  // A camera that is switched off still has its track and counts as local video; only a call
  // without a camera track reports false.
  change.hasLocalVideo = camera != nullptr;
  co_return change;
}

QCoro::Task<void> WebRtcCallPeer::close() {
  if (_closed) co_return;
  // Set before any wait, so a second close(), including the one from the destructor, does nothing.
  _closed = true;
  std::shared_ptr<p::PeerConnection> peer = std::exchange(_peer, nullptr);
  // Cut before the connection closes, so its last state changes and candidates no longer reach
  // this peer.
  if (peer) disconnect(peer.get(), nullptr, this, nullptr);
  _videoSender.reset();
  p::StreamPtr screen = std::exchange(_screenStream, nullptr);
  p::StreamPtr remote = std::exchange(_remoteStream, nullptr);
  p::StreamPtr local = std::exchange(_localStream, nullptr);
  // The renderers are detached here and now, and only from what this call
  // showed on them: a next call may already be drawing on them.
  std::vector<QCoro::Task<void>> detaching;
  if (_localRenderer && _localShown && _localRenderer->source() == _localShown)
    detaching.push_back(detachRenderer(_localRenderer));
  if (_remoteRenderer && _remoteShown && _remoteRenderer->source() == _remoteShown)
    detaching.push_back(detachRenderer(_remoteRenderer));
  _localShown.reset();
  _remoteShown.reset();
  // Both tasks began when they were created; this only waits for them to end. The streams are
  // disposed of afterwards, so that no renderer is still attached to a stream being released.
  for (auto& task : detaching) co_await task;
  co_await disposeStream(screen);
  co_await disposeStream(remote);
  co_await disposeStream(local);
  if (peer) {
    try {
      co_await peer->close();
    } catch (...) {
    }
  }
}

// ---- the controller's media ----

WebRtcCallMedia::WebRtcCallMedia(std::shared_ptr<p::WebRtc> rtc) : _rtc(std::move(rtc)) {
  // Without a stack both renderers stay null, and ensureRenderers and createPeer report that by
  // throwing.
  if (_rtc) {
    _local = _rtc->createRenderer();
    _remote = _rtc->createRenderer();
  }
}

WebRtcCallMedia::~WebRtcCallMedia() { disposeRenderers(); }

QCoro::Task<void> WebRtcCallMedia::ensureRenderers() {
  if (!_rtc || !_local || !_remote || _disposed) throw std::runtime_error(kNoStack);
  if (_ready) co_return;
  co_await _local->initialize();
  co_await _remote->initialize();
  // Set only once both renderers are initialized, so a failure in either leaves the next call to
  // try again.
  _ready = true;
}

QCoro::Task<std::shared_ptr<CallPeer>> WebRtcCallMedia::createPeer(std::optional<QJsonArray> iceServers, CallPeerEvents events) {
  if (!_rtc) throw std::runtime_error(kNoStack);
  p::RtcConfiguration configuration;
  // A missing list and an empty one differ: only a missing list leads to the fallback server, and
  // a blank fallback setting then leaves the configuration without servers.
  if (iceServers) {
    configuration.iceServers = p::iceServersFromJson(*iceServers);
  } else {
    const QString fallback = _rtc->settings().fallbackStunUrl.trimmed();
    if (!fallback.isEmpty()) configuration.iceServers << p::IceServer{{fallback}, {}, {}};
  }
  std::shared_ptr<p::PeerConnection> peer = co_await _rtc->createPeerConnection(configuration);
  if (!peer) throw std::runtime_error(kNoStack);
  auto call = std::make_shared<WebRtcCallPeer>(_rtc, std::move(peer), _local, _remote, std::move(events));
  _lastPeer = call;
  co_return call;
}

void WebRtcCallMedia::disposeRenderers() {
  if (_disposed) return;
  _disposed = true;
  // Not waited for, because the destructor calls this too. Each task holds its own pointer to the
  // renderer, which therefore lives until its dispose has finished.
  disposeRenderer(_local);
  disposeRenderer(_remote);
}

}  // namespace zelvo
