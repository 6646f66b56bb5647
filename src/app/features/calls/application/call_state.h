#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

namespace zelvo {

class CallPhaseNs {
  Q_GADGET
 public:
  enum class CallPhase { Idle, Dialing, Ringing, Connecting, Active, Ended };
  Q_ENUM(CallPhase)
};
using CallPhase = CallPhaseNs::CallPhase;

// What a copy of the state changes; a field not given keeps its value.
struct CallStateChange {
  std::optional<CallPhase> phase;
  std::optional<bool> isVideo;
  std::optional<bool> muted;
  std::optional<bool> speakerOn;
  std::optional<bool> cameraOff;
  std::optional<bool> hasLocalVideo;
  std::optional<bool> hasRemoteVideo;
  std::optional<bool> sharingScreen;
  std::optional<QDateTime> connectedAt;
  std::optional<QString> endReason;
};

// The one-to-one call as shown; replaced whole on every change. A copy never
// clears an optional field: a call starts from a new value and ends in idle().
struct CallState {
  CallPhase phase = CallPhase::Idle;
  std::optional<qint64> peerId;
  std::optional<QString> peerName;
  std::optional<QString> peerAvatar;
  std::optional<QString> callId;
  bool isVideo = false;
  bool muted = false;
  bool speakerOn = false;
  bool cameraOff = false;
  bool hasLocalVideo = false;
  bool hasRemoteVideo = false;
  bool sharingScreen = false;
  std::optional<QDateTime> connectedAt;
  std::optional<QString> endReason;

  static const CallState& idle();

  CallState copyWith(const CallStateChange& change) const;

  bool operator==(const CallState&) const = default;
};

}  // namespace zelvo
