#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "zelvo/platform/webrtc_types.h"

namespace zelvo::webrtc {

// What the ICE agent takes: one STUN server ("stun://host:port") and any
// number of TURN servers ("turn(s)://user:password@host:port?transport=…").
// The TURN URLs carry credentials: never print them.
struct GstIceConfig {
  QString stunServer;
  QStringList turnServers;
};

// The first usable "stun:" URL becomes the STUN server, every usable
// "turn:"/"turns:" URL a TURN server with the entry's credentials
// percent-encoded. Malformed URLs are skipped.
GstIceConfig toGstIce(const QList<platform::IceServer>& servers);

}  // namespace zelvo::webrtc
