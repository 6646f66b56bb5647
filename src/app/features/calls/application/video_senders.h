#pragma once

#include "zelvo/platform/webrtc.h"

// Finding where outgoing video goes on a peer connection, alike for the
// one-to-one call and each leg of a group call.
namespace zelvo::video_senders {

bool isVideo(const platform::TrackPtr& track);

// The first transceiver that carries video either way.
platform::TransceiverPtr firstVideoTransceiver(const platform::PeerConnection& connection);

// Lets the transceiver send as well as receive, unless it already sends. A
// stack that cannot tell the current direction gets the new one all the
// same; one that refuses it keeps the old.
void promoteToSendRecv(const platform::TransceiverPtr& transceiver);

// The sender a video track (or none, to stop sending) goes on: the one known
// already, else a sender that carries video, else the video transceiver's,
// which is promoted to send when a track is to go. None when the connection
// has no place for video: a track must then be added.
platform::SenderPtr senderFor(const platform::PeerConnection& connection, const platform::SenderPtr& known,
                              bool sendingTrack);

}  // namespace zelvo::video_senders
