#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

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

// The media stream and track a sending section names.
struct SdpMsid {
  QString stream;
  QString track;
};

// A description of our own with every section that sends (sendrecv or
// sendonly) naming its track as a browser does: one "a=msid:stream track"
// line after its a=mid, and the same pair on its a=ssrc msid lines. names[i]
// is the m-line i's pair; a section without one is left as it is, and so
// are the sections that do not send (their msid lines are dropped).
QString withMsids(const QString& sdp, const QList<std::optional<SdpMsid>>& names);

}  // namespace zelvo::webrtc
