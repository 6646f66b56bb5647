#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace zelvo::webrtc {

// One m-line of a remote description as far as answering needs it.
struct SdpMedia {
  QString kind;        // "audio", "video", "application", …
  QString mid;         // empty when the section has none
  QString direction;   // "sendrecv" (the default), "sendonly", "recvonly", "inactive"
  bool rejected = false;  // port 0 without bundle-only
  bool bundleOnly = false;
  int vp8Payload = -1;    // the first VP8 payload type of a video section
  int opusPayload = -1;   // the first Opus/48000 payload type of an audio section
  QStringList msids;      // "stream track" pairs of a=msid
  // The payload type this side can use for the section, -1 when none.
  int usablePayload() const { return kind == QLatin1String("video") ? vp8Payload : kind == QLatin1String("audio") ? opusPayload : -1; }
};

struct SdpInspection {
  bool valid = false;
  QString error;
  QList<SdpMedia> media;
};

// Reads a description leniently (CRLF or LF, unknown lines ignored). Bounded:
// texts over 256 KiB or with more than 64 sections are not valid.
SdpInspection inspectSdp(const QString& sdp);

}  // namespace zelvo::webrtc
