/*
 * Chooses the sender that outgoing video goes on and, where needed, turns a transceiver so that it
 * may send. senderFor takes the first match and falls back to firstVideoTransceiver and
 * promoteToSendRecv only when no sender carries video yet. Nothing is remembered between calls, so
 * a caller passes back the sender it got earlier.
 */
#include "features/calls/application/video_senders.h"

namespace zelvo::video_senders {

using platform::RtpDirection;

bool isVideo(const platform::TrackPtr& track) { return track && track->kind() == platform::MediaKind::Video; }

platform::TransceiverPtr firstVideoTransceiver(const platform::PeerConnection& connection) {
  for (const platform::TransceiverPtr& t : connection.transceivers()) {
    if (!t) continue;
    const platform::SenderPtr s = t->sender();
    const platform::ReceiverPtr r = t->receiver();
    // The receiver's track counts too, so a transceiver that so far only receives video is found
    // although its sender has no track.
    if ((s && isVideo(s->track())) || (r && isVideo(r->track()))) return t;
  }
  return nullptr;
}

void promoteToSendRecv(const platform::TransceiverPtr& t) {
  try {
    const std::optional<RtpDirection> current = t->currentDirection();
    if (current == RtpDirection::SendRecv || current == RtpDirection::SendOnly) return;
    t->setDirection(RtpDirection::SendRecv);
  } catch (...) {
    try {
      t->setDirection(RtpDirection::SendRecv);
    } catch (...) {
    }
  }
}

platform::SenderPtr senderFor(const platform::PeerConnection& connection, const platform::SenderPtr& known,
                              bool sendingTrack) {
  if (known) return known;
  for (const platform::SenderPtr& s : connection.senders())
    if (s && isVideo(s->track())) return s;
  const platform::TransceiverPtr t = firstVideoTransceiver(connection);
  if (!t) return nullptr;
  if (sendingTrack) promoteToSendRecv(t);
  return t->sender();
}

}  // namespace zelvo::video_senders
