#pragma once

// The one-to-one call's media on the platform's WebRTC stack: one peer
// connection per call with one video sender, the microphone, camera and
// screen captures, and the two renderers that live as long as the controller.

#include <QObject>
#include <QPointer>
#include <memory>

#include "features/calls/application/call_media.h"
#include "zelvo/platform/webrtc.h"

namespace zelvo {

class WebRtcCallPeer final : public QObject, public CallPeer {
  Q_OBJECT
 public:
  // Every video encoding is held to this, in bits per second.
  static constexpr int kVideoBitrateCap = 1'500'000;

  WebRtcCallPeer(std::shared_ptr<platform::WebRtc> rtc, std::shared_ptr<platform::PeerConnection> peer,
                 platform::RendererPtr localRenderer, platform::RendererPtr remoteRenderer, CallPeerEvents events);
  ~WebRtcCallPeer() override;

  QCoro::Task<LocalMedia> addLocalMedia(bool asCaller, bool video) override;
  QCoro::Task<SessionDescription> createLocalOffer() override;
  QCoro::Task<SessionDescription> createLocalAnswer() override;
  QCoro::Task<void> setRemoteDescription(SessionDescription description) override;
  QCoro::Task<void> addRemoteCandidate(IceCandidate candidate) override;
  QCoro::Task<void> ensureVideoSendRecv() override;
  void setLocalAudioEnabled(bool enabled) override;
  void setLocalVideoEnabled(bool enabled) override;
  bool hasLocalAudio() const override;
  bool hasLocalVideo() const override;
  QCoro::Task<std::optional<SessionDescription>> answerRenegotiation(SessionDescription offer, bool isCaller) override;
  QCoro::Task<void> applyRenegotiationAnswer(SessionDescription answer) override;
  QCoro::Task<std::optional<MediaChange>> toggleCamera(bool cameraOff) override;
  QCoro::Task<std::optional<MediaChange>> startScreenShare(QString sourceId) override;
  QCoro::Task<std::optional<MediaChange>> stopScreenShare() override;
  QCoro::Task<void> close() override;

  // Sets the cap on every video sender that has encodings; the first
  // failure ends the pass and is dropped.
  QCoro::Task<void> capVideoBitrate();

  // For tests: what the call holds.
  platform::PeerConnection* connection() const { return _peer.get(); }
  platform::StreamPtr localStream() const { return _localStream; }
  platform::StreamPtr screenStream() const { return _screenStream; }
  platform::StreamPtr remoteStream() const { return _remoteStream; }
  platform::SenderPtr videoSender() const { return _videoSender; }

 private:
  QCoro::Task<platform::StreamPtr> _acquireMedia(bool video);
  QCoro::Task<bool> _replaceVideoTrack(platform::TrackPtr track);
  QCoro::Task<void> _sendVideoTrack(platform::TrackPtr track);
  QCoro::Task<void> _onTrack(platform::TrackEvent event);
  QCoro::Task<std::optional<MediaChange>> _stopScreenShare();
  void _onConnectionState(platform::PeerConnectionState state);
  void _onIceCandidate(const platform::IceCandidate& candidate);
  platform::StreamPtr _ensureLocalStream();
  QCoro::Task<void> _showLocal(platform::StreamPtr stream);
  bool _gone() const { return _closed || !_peer; }

  std::shared_ptr<platform::WebRtc> _rtc;
  std::shared_ptr<platform::PeerConnection> _peer;
  platform::RendererPtr _localRenderer, _remoteRenderer;
  CallPeerEvents _events;
  platform::StreamPtr _localStream, _remoteStream, _screenStream;
  platform::SenderPtr _videoSender;
  // What this call pointed the renderers at, so closing detaches only that.
  platform::StreamPtr _localShown, _remoteShown;
  bool _closed = false;
};

class WebRtcCallMedia final : public CallMedia {
 public:
  explicit WebRtcCallMedia(std::shared_ptr<platform::WebRtc> rtc);
  ~WebRtcCallMedia() override;

  QCoro::Task<void> ensureRenderers() override;
  // The service's list goes to the stack unchanged; without one (it could
  // not be had) the stack's fallback STUN server, when the build sets one.
  QCoro::Task<std::shared_ptr<CallPeer>> createPeer(std::optional<QJsonArray> iceServers, CallPeerEvents events) override;
  QObject* localRenderer() override { return _local.get(); }
  QObject* remoteRenderer() override { return _remote.get(); }
  void disposeRenderers() override;

  platform::RendererPtr local() const { return _local; }
  platform::RendererPtr remote() const { return _remote; }
  // The newest call's peer while it lives (for tests and benchmarks).
  std::shared_ptr<WebRtcCallPeer> lastPeer() const { return _lastPeer.lock(); }

 private:
  std::shared_ptr<platform::WebRtc> _rtc;
  platform::RendererPtr _local, _remote;
  std::weak_ptr<WebRtcCallPeer> _lastPeer;
  bool _ready = false;
  bool _disposed = false;
};

}  // namespace zelvo
