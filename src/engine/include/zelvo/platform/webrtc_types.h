#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// The plain values of the media stack (see webrtc.h); Qt Core only.
namespace zelvo::platform {

enum class MediaKind { Audio, Video };

enum class RtpDirection { SendRecv, SendOnly, RecvOnly, Inactive, Stopped };

enum class SignalingState { Stable, HaveLocalOffer, HaveRemoteOffer, HaveLocalPranswer, HaveRemotePranswer, Closed };

enum class PeerConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };

enum class IceConnectionState { New, Checking, Connected, Completed, Failed, Disconnected, Closed };

enum class IceGatheringState { New, Gathering, Complete };

inline QString mediaKindName(MediaKind kind) { return kind == MediaKind::Audio ? QStringLiteral("audio") : QStringLiteral("video"); }

inline QString rtpDirectionName(RtpDirection d) {
  switch (d) {
    case RtpDirection::SendRecv: return QStringLiteral("sendrecv");
    case RtpDirection::SendOnly: return QStringLiteral("sendonly");
    case RtpDirection::RecvOnly: return QStringLiteral("recvonly");
    case RtpDirection::Inactive: return QStringLiteral("inactive");
    case RtpDirection::Stopped: return QStringLiteral("stopped");
  }
  return {};
}

inline QString signalingStateName(SignalingState s) {
  switch (s) {
    case SignalingState::Stable: return QStringLiteral("stable");
    case SignalingState::HaveLocalOffer: return QStringLiteral("have-local-offer");
    case SignalingState::HaveRemoteOffer: return QStringLiteral("have-remote-offer");
    case SignalingState::HaveLocalPranswer: return QStringLiteral("have-local-pranswer");
    case SignalingState::HaveRemotePranswer: return QStringLiteral("have-remote-pranswer");
    case SignalingState::Closed: return QStringLiteral("closed");
  }
  return {};
}

inline QString peerConnectionStateName(PeerConnectionState s) {
  switch (s) {
    case PeerConnectionState::New: return QStringLiteral("new");
    case PeerConnectionState::Connecting: return QStringLiteral("connecting");
    case PeerConnectionState::Connected: return QStringLiteral("connected");
    case PeerConnectionState::Disconnected: return QStringLiteral("disconnected");
    case PeerConnectionState::Failed: return QStringLiteral("failed");
    case PeerConnectionState::Closed: return QStringLiteral("closed");
  }
  return {};
}

// "offer", "answer", "pranswer" or "rollback", and the SDP text.
struct SessionDescription {
  QString type;
  QString sdp;
};

struct IceCandidate {
  QString candidate;  // "candidate:…" line without "a="; empty marks the end of candidates
  std::optional<QString> sdpMid;
  std::optional<int> sdpMLineIndex;
};

// One entry of the configuration's ICE server list: "stun:", "turn:" or "turns:" URLs.
struct IceServer {
  QStringList urls;
  QString username;
  QString credential;
};

struct RtcConfiguration {
  QList<IceServer> iceServers;
  QString sdpSemantics = QStringLiteral("unified-plan");
};

struct RtpEncoding {
  std::optional<int> maxBitrate;  // bits per second
  bool active = true;
};

struct RtpParameters {
  QList<RtpEncoding> encodings;  // one per sender here: no simulcast
};

// One statistics report: its "type" ("outbound-rtp", "inbound-rtp",
// "candidate-pair", …) and its members under their standard names ("kind",
// "ssrc", "packetsSent", "bytesSent", "framesEncoded", "packetsReceived",
// "bytesReceived", "framesDecoded", "frameWidth", "frameHeight", "audioLevel", …).
struct StatsReport {
  QString id;
  QString type;
  QVariantMap values;
};

// Shaped as the browser's constraints, with the values the calls use.
struct VideoConstraints {
  QString facingMode;         // "user" or empty
  int idealWidth = 0;         // 0: the source's own
  int idealHeight = 0;
  double idealFrameRate = 0;  // also the display capture's "mandatory" frame rate
  QString deviceId;           // "exact" device or desktop source id; empty: the default
};

struct MediaConstraints {
  bool audio = false;
  std::optional<VideoConstraints> video;
};

enum class DesktopSourceKind { Screen, Window };

struct DesktopSource {
  QString id;
  QString name;  // may be empty
  DesktopSourceKind kind = DesktopSourceKind::Screen;
  QByteArray thumbnail;  // PNG bytes; empty when none could be taken
};

// What the stack gathers on and takes its media from. Set before the first
// call; tests, benchmarks and demo runs use test sources and loopback only.
struct WebRtcSettings {
  bool testSources = false;    // a moving test pattern and a tone instead of devices
  bool noCaptureDevices = false;  // tests: as a machine without camera and microphone
  QStringList iceAddresses;    // local addresses ICE gathers on; empty: every interface
  QString fallbackStunUrl;     // the STUN server when the service gives none; empty: none
  QString audioOutput;         // "auto" (the sound server when one runs), "null"
  int testVideoWidth = 640;
  int testVideoHeight = 480;
  int testVideoFrameRate = 30;
  // Nothing from the peer for this long while connected: the connection failed.
  int livenessTimeoutMs = 15000;
};

// The ICE server list as the service sends it ("urls" a text or a list of
// texts, "username" and "credential" optional). Entries that are not objects
// or carry no URL text are skipped; wrong-typed credentials read as empty.
inline QList<IceServer> iceServersFromJson(const QJsonValue& list) {
  QList<IceServer> out;
  if (!list.isArray()) return out;
  for (const QJsonValue& entry : list.toArray()) {
    if (!entry.isObject()) continue;
    const QJsonObject o = entry.toObject();
    IceServer server;
    const QJsonValue urls = o.value(QStringLiteral("urls"));
    if (urls.isString()) {
      server.urls << urls.toString();
    } else if (urls.isArray()) {
      for (const QJsonValue& u : urls.toArray())
        if (u.isString()) server.urls << u.toString();
    }
    server.urls.removeAll(QString());
    if (server.urls.isEmpty()) continue;
    server.username = o.value(QStringLiteral("username")).toString();
    server.credential = o.value(QStringLiteral("credential")).toString();
    out << server;
  }
  return out;
}

}  // namespace zelvo::platform
