#pragma once

// What the one-to-one call controller needs from media and negotiation: one
// peer connection per call with its local capture, and the two renderers
// that live as long as the controller. The controller keeps the call's logic
// (phases, signals, kept candidates); an implementation keeps the WebRTC
// objects. Tests use a scripted fake.

#include <QJsonArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace zelvo {

// A session description as read from a signal or made by the stack.
struct SessionDescription {
  std::optional<QString> sdp;
  std::optional<QString> type;  // "offer", "answer", "rollback"

  bool operator==(const SessionDescription&) const = default;
};

struct IceCandidate {
  QString candidate;
  std::optional<QString> sdpMid;
  std::optional<int> sdpMLineIndex;

  bool operator==(const IceCandidate&) const = default;
};

enum class PeerConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };

// What local capture brought: the state's muted and hasLocalVideo follow it.
struct LocalMedia {
  bool hasAudio = false;
  bool hasVideo = false;
};

// A change of the media switches, applied to the call's state; absent
// fields stay as they were.
struct MediaChange {
  std::optional<bool> isVideo;
  std::optional<bool> cameraOff;
  std::optional<bool> hasLocalVideo;
  std::optional<bool> sharingScreen;
};

// What the peer connection tells its call. Always called on the UI thread.
struct CallPeerEvents {
  std::function<void(PeerConnectionState)> connectionState;
  std::function<void(IceCandidate)> localCandidate;
  std::function<void()> remoteVideo;
};

// One call's peer connection with its local streams. Every failing step
// throws; the controller ends the call with the step's text.
class CallPeer {
 public:
  virtual ~CallPeer() = default;

  // Captures microphone (and camera when video), adds the tracks; as caller
  // also the receive-only audio and the send-receive video sections that
  // capture could not fill.
  virtual QCoro::Task<LocalMedia> addLocalMedia(bool asCaller, bool video) = 0;
  // Creates an offer or answer, sets it as the local description and gives
  // back what the stack holds as local description (the created one when none).
  virtual QCoro::Task<SessionDescription> createLocalOffer() = 0;
  virtual QCoro::Task<SessionDescription> createLocalAnswer() = 0;
  virtual QCoro::Task<void> setRemoteDescription(SessionDescription description) = 0;
  virtual QCoro::Task<void> addRemoteCandidate(IceCandidate candidate) = 0;
  // The callee's video sender: the offered video section turned send-receive.
  virtual QCoro::Task<void> ensureVideoSendRecv() = 0;
  virtual void setLocalAudioEnabled(bool enabled) = 0;
  virtual void setLocalVideoEnabled(bool enabled) = 0;
  virtual bool hasLocalAudio() const = 0;
  virtual bool hasLocalVideo() const = 0;

  // An offer of the other side during an active call: the answer to send,
  // none when it is ignored (the caller keeps its own pending offer).
  // Failures are dropped inside.
  virtual QCoro::Task<std::optional<SessionDescription>> answerRenegotiation(SessionDescription offer,
                                                                             bool isCaller) = 0;
  // Applied only while an own offer is pending; failures dropped inside.
  virtual QCoro::Task<void> applyRenegotiationAnswer(SessionDescription answer) = 0;

  // The overlay's switches; none when nothing changed (failures dropped inside).
  virtual QCoro::Task<std::optional<MediaChange>> toggleCamera(bool cameraOff) = 0;
  virtual QCoro::Task<std::optional<MediaChange>> startScreenShare(QString sourceId) = 0;
  virtual QCoro::Task<std::optional<MediaChange>> stopScreenShare() = 0;

  // Stops every track, detaches the renderers and closes the connection.
  // Events stop before it returns; closing twice is harmless.
  virtual QCoro::Task<void> close() = 0;
};

// Why a call cannot connect where the device has no media stack.
inline constexpr const char kNoCallMedia[] = "звук и видео на этом устройстве недоступны";

// The media side of the controller: renderers kept for its life, a peer per call.
class CallMedia {
 public:
  virtual ~CallMedia() = default;

  virtual QCoro::Task<void> ensureRenderers() = 0;
  // iceServers as the service gave them, used unchanged (an empty list: no
  // STUN server); none when they could not be had: the stack's fallback.
  virtual QCoro::Task<std::shared_ptr<CallPeer>> createPeer(std::optional<QJsonArray> iceServers, CallPeerEvents events) = 0;
  // Read by the overlay; null where there is nothing to draw.
  virtual QObject* localRenderer() = 0;
  virtual QObject* remoteRenderer() = 0;
  virtual void disposeRenderers() = 0;
};

}  // namespace zelvo
