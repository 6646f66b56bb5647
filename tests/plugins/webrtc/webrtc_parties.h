/*
 * Loads the WebRTC plug-in into a minimal engine and gives tests what they need to connect two
 * peers and judge the pictures that arrive. Each Party needs its other pointer set and create()
 * called before negotiate() runs the offer and answer between them. Candidates pass from one party
 * to the other by direct call and wait in a queue until the receiver has its remote description.
 * The picture helpers sample every fourth pixel in both directions.
 */
#pragma once

// Two parties of the real media stack in one process, wired to each other
// directly (descriptions and trickled candidates), on loopback only.

#include <dirent.h>

#include <QLibrary>
#include <QtTest>
#include <memory>

#include "support/audio_plugin.h"
#include "support/await_task.h"
#include "zelvo/platform/webrtc.h"

namespace zelvo::test {

using namespace zelvo::platform;

// The service is loaded once and shared by later calls, and the engine is static so that it
// outlives the registration. A failed load is not remembered: it gives null, and the next call
// tries again.
inline std::shared_ptr<WebRtc> loadWebRtc() {
  static QLibrary library(qEnvironmentVariable("ZELVO_OUT") + QStringLiteral("/libwebrtc_plugin.so"));
  static std::shared_ptr<WebRtc> service;
  if (service) return service;
  using Register = void (*)(zelvo::engine::PluginRegistrar*);
  auto registerPlugin = reinterpret_cast<Register>(library.resolve("WebRtcPluginRegisterWithRegistrar"));
  if (!registerPlugin) return nullptr;
  static ServiceOnlyEngine engine;
  registerPlugin(engine.registrarForPlugin("WebRtcPlugin"));
  service = engine.services().find<WebRtc>();
  return service;
}

inline WebRtcSettings loopbackSettings() {
  WebRtcSettings s;
  s.testSources = true;
  s.iceAddresses = {QStringLiteral("127.0.0.1")};
  // Only loopback can be reached, so there is no STUN server to fall back on.
  s.fallbackStunUrl.clear();
  s.audioOutput = QStringLiteral("null");
  s.testVideoWidth = 320;
  s.testVideoHeight = 240;
  s.testVideoFrameRate = 15;
  return s;
}

inline int countEntries(const char* dir) {
  int n = 0;
  if (DIR* d = opendir(dir)) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  // readdir also lists "." and "..", which are taken off: a folder with three files reads five
  // entries and gives 3. A folder that cannot be opened gives -2.
  return n - 2;
}

// The signal handlers set up in create() capture this, so a Party must stay at the same address,
// and alive, for as long as its peer can emit.
struct Party {
  std::shared_ptr<PeerConnection> peer;
  RendererPtr remoteRenderer;
  StreamPtr remoteStream;
  QList<IceCandidate> gathered;
  QList<IceCandidate> pending;
  QList<TrackEvent> tracks;
  QList<PeerConnectionState> states;
  bool remoteSet = false;
  Party* other = nullptr;

  void create(WebRtc& rtc) {
    peer = awaitTask(rtc.createPeerConnection({})).value.value_or(nullptr);
    // A failure here returns from create() only; the caller goes on, with peer null.
    QVERIFY(peer);
    remoteRenderer = rtc.createRenderer();
    QObject::connect(peer.get(), &PeerConnection::iceCandidate, peer.get(), [this](const IceCandidate& c) {
      gathered << c;
      other->receive(c);
    });
    QObject::connect(peer.get(), &PeerConnection::track, peer.get(), [this](const TrackEvent& e) {
      tracks << e;
      if (e.track->kind() != MediaKind::Video) return;
      remoteStream = e.streams.isEmpty() ? nullptr : e.streams.first();
      // A track may arrive without a stream, but the renderer takes its source as one, so such a
      // track is wrapped in a local stream.
      if (!remoteStream) {
        remoteStream = loadWebRtc()->createLocalStream(QStringLiteral("remote"));
        remoteStream->addTrack(e.track);
      }
      awaitTask(remoteRenderer->setSource(remoteStream, e.track->id()));
    });
    QObject::connect(peer.get(), &PeerConnection::connectionStateChanged, peer.get(),
                     [this](PeerConnectionState s) { states << s; });
  }

  void receive(const IceCandidate& c) {
    if (remoteSet) awaitTask(peer->addIceCandidate(c));
    else pending << c;
  }

  // Call once the remote description is applied. awaitTask runs the event loop, so new candidates
  // can arrive during the loop; with the flag already set and the queue swapped out, they go
  // straight to the peer and leave the list being walked alone.
  void drain() {
    remoteSet = true;
    for (const auto& c : std::exchange(pending, {})) awaitTask(peer->addIceCandidate(c));
  }
};

// Offer from a, answer from b; addB runs between b's applying the offer and
// its answer (where a callee adds its media).
template <class AddB>
inline bool negotiate(Party& a, Party& b, AddB addB) {
  auto offer = awaitTask(a.peer->createOffer());
  if (!offer.ok()) return false;
  // From here a can send candidates, which b queues until its drain() below; b's own wait at a in
  // the same way until the answer is applied. The first step that fails ends the exchange and
  // leaves both sides as they are.
  if (!awaitTask(a.peer->setLocalDescription(*offer.value)).ok()) return false;
  if (!awaitTask(b.peer->setRemoteDescription(*offer.value)).ok()) return false;
  b.drain();
  addB();
  auto answer = awaitTask(b.peer->createAnswer());
  if (!answer.ok()) return false;
  if (!awaitTask(b.peer->setLocalDescription(*answer.value)).ok()) return false;
  if (!awaitTask(a.peer->setRemoteDescription(*answer.value)).ok()) return false;
  a.drain();
  return true;
}

inline std::optional<StatsReport> report(const QList<StatsReport>& reports, const QString& type, const QString& kind) {
  for (const auto& r : reports)
    if (r.type == type && r.values.value(QStringLiteral("kind")).toString() == kind) return r;
  return std::nullopt;
}

// The mean luma of a picture, 0–255.
inline double meanLuma(const QImage& image) {
  // -1 tells a missing picture from a black one, which gives 0, yet both pass a "darker than"
  // check.
  if (image.isNull()) return -1;
  double sum = 0;
  int n = 0;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) {
      const QRgb p = image.pixel(x, y);
      // The weights add up to 1, so white gives 255 and pure red 0.299 * 255, about 76.
      sum += 0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p);
      ++n;
    }
  return n ? sum / n : -1;
}

// How far the picture's colours are from grey on average (0 for black and white).
inline double meanChroma(const QImage& image) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) {
      const QColor c = QColor::fromRgb(image.pixel(x, y));
      // Saturation times value is the gap between the largest and smallest channel, from 0 to 1:
      // (200, 100, 100) gives 0.5 * 0.784, about 0.39. A null picture has no pixels to sample and
      // gives 0, as a grey one does.
      sum += c.hsvSaturationF() * c.valueF();
      ++n;
    }
  return n ? sum / n : 0;
}

}  // namespace zelvo::test
