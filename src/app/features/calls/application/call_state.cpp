/*
 * Supplies the shared idle state and makes changed copies of a state. A copy tests whether a field
 * was given, not whether it is true, so muted = false does unmute. Peer and call id have no
 * counterpart in the change and carry over.
 */
#include "features/calls/application/call_state.h"

namespace zelvo {

const CallState& CallState::idle() {
  static const CallState value;
  return value;
}

CallState CallState::copyWith(const CallStateChange& change) const {
  CallState next = *this;
  if (change.phase) next.phase = *change.phase;
  if (change.isVideo) next.isVideo = *change.isVideo;
  if (change.muted) next.muted = *change.muted;
  if (change.speakerOn) next.speakerOn = *change.speakerOn;
  if (change.cameraOff) next.cameraOff = *change.cameraOff;
  if (change.hasLocalVideo) next.hasLocalVideo = *change.hasLocalVideo;
  if (change.hasRemoteVideo) next.hasRemoteVideo = *change.hasRemoteVideo;
  if (change.sharingScreen) next.sharingScreen = *change.sharingScreen;
  if (change.connectedAt) next.connectedAt = change.connectedAt;
  if (change.endReason) next.endReason = change.endReason;
  return next;
}

}  // namespace zelvo
