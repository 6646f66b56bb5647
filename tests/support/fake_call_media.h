/*
 * Replaces call media with a script that the test and the code under test share. The media object
 * and the peers it creates hold the same FakeMediaScript, so steps from several peers land in one
 * ordered log. Most operations first pass through a common step function, which logs the name,
 * waits while that name is held and then throws if it is marked as failing; their own effects come
 * after that. The test reaches a peer through the media object and fires the callbacks the peer
 * was created with.
 */
#pragma once

// Scripted media for the one-to-one call controller: every step is logged,
// any step can fail or be held until the test lets it go on, and the test
// plays the peer connection's events (connected, failed, gathered candidates).
#include <QJsonArray>
#include <QSet>
#include <QStringList>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include "features/calls/application/call_media.h"

namespace zelvo::test {

struct FakeMediaScript {
  QStringList steps;           // every step taken, in order, over all peers
  // Names stay here until the test removes them, so a failing step fails each time it is taken.
  QSet<QString> failing;       // steps that throw (by name, e.g. "createPeer")
  QSet<QString> held;          // steps that wait until released
  LocalMedia capture{true, true};  // what capture brings (video only when asked)
  std::optional<QJsonArray> lastIceServers;  // none: the list could not be had
  int peersCreated = 0;
  int peersClosed = 0;

  void release(const QString& step) { held.remove(step); }
};

namespace fake_media_detail {

// The script is taken by value so that it stays alive while the coroutine is suspended, even if
// the peer or media object goes meanwhile.
inline QCoro::Task<void> step(std::shared_ptr<FakeMediaScript> script, const char* step) {
  const QString name = QString::fromLatin1(step);
  // Logged before the wait, so a test can see that a held step has been reached and only then
  // release it.
  script->steps << name;
  const std::chrono::milliseconds pause(1);
  while (script->held.contains(name)) co_await QCoro::sleepFor(pause);
  // Looked up after the hold, so a test may decide on failure while the step is still waiting.
  if (script->failing.contains(name)) throw std::runtime_error((name + QStringLiteral(" не удалось")).toStdString());
}

}  // namespace fake_media_detail

class FakeCallPeer final : public CallPeer {
 public:
  FakeCallPeer(std::shared_ptr<FakeMediaScript> script, CallPeerEvents events)
      : _script(std::move(script)), events(std::move(events)) {}

  QCoro::Task<LocalMedia> addLocalMedia(bool asCaller, bool video) override {
    // Throws here when the step is set to fail, leaving local and asCaller as they were. The other
    // steps of the peer follow the same order.
    co_await fake_media_detail::step(_script, "addLocalMedia");
    // Video needs both the script and the request: with capture {true, true} and video false, the
    // result is audio alone.
    local = LocalMedia{_script->capture.hasAudio, _script->capture.hasVideo && video};
    this->asCaller = asCaller;
    co_return local;
  }
  QCoro::Task<SessionDescription> createLocalOffer() override {
    co_await fake_media_detail::step(_script, "createLocalOffer");
    co_return SessionDescription{QStringLiteral("v=0\nm=audio 9 UDP/TLS/RTP/SAVPF 111\nm=video 9 UDP/TLS/RTP/SAVPF 96\n"),
                                 QStringLiteral("offer")};
  }
  QCoro::Task<SessionDescription> createLocalAnswer() override {
    co_await fake_media_detail::step(_script, "createLocalAnswer");
    co_return SessionDescription{QStringLiteral("v=0\nm=audio 9 UDP/TLS/RTP/SAVPF 111\n"), QStringLiteral("answer")};
  }
  QCoro::Task<void> setRemoteDescription(SessionDescription description) override {
    co_await fake_media_detail::step(_script, "setRemoteDescription");
    remote = description;
  }
  QCoro::Task<void> addRemoteCandidate(IceCandidate candidate) override {
    co_await fake_media_detail::step(_script, "addRemoteCandidate");
    candidates << candidate;
  }
  QCoro::Task<void> ensureVideoSendRecv() override {
    co_await fake_media_detail::step(_script, "ensureVideoSendRecv");
  }
  void setLocalAudioEnabled(bool enabled) override { audioEnabled = enabled; }
  void setLocalVideoEnabled(bool enabled) override { videoEnabled = enabled; }
  bool hasLocalAudio() const override { return local.hasAudio; }
  bool hasLocalVideo() const override { return local.hasVideo; }
  QCoro::Task<std::optional<SessionDescription>> answerRenegotiation(SessionDescription offer, bool isCaller) override {
    co_await fake_media_detail::step(_script, "answerRenegotiation");
    remote = offer;
    // Models both sides offering at once: the caller with an offer of its own pending gives no
    // answer. The offer has been recorded in remote by then, so a test can still see it arrived.
    if (isCaller && pendingLocalOffer) co_return std::nullopt;
    co_return SessionDescription{QStringLiteral("v=0\n"), QStringLiteral("answer")};
  }
  QCoro::Task<void> applyRenegotiationAnswer(SessionDescription answer) override {
    co_await fake_media_detail::step(_script, "applyRenegotiationAnswer");
    remote = answer;
  }
  QCoro::Task<std::optional<MediaChange>> toggleCamera(bool cameraOff) override {
    co_await fake_media_detail::step(_script, "toggleCamera");
    // The argument is the state before the toggle: with cameraOff true, video becomes enabled and
    // the reported change says cameraOff false.
    videoEnabled = cameraOff;
    co_return MediaChange{.cameraOff = !cameraOff};
  }
  QCoro::Task<std::optional<MediaChange>> startScreenShare(QString) override {
    co_await fake_media_detail::step(_script, "startScreenShare");
    co_return MediaChange{.hasLocalVideo = true, .sharingScreen = true};
  }
  QCoro::Task<std::optional<MediaChange>> stopScreenShare() override {
    co_await fake_media_detail::step(_script, "stopScreenShare");
    co_return MediaChange{.hasLocalVideo = local.hasVideo, .sharingScreen = false};
  }
  QCoro::Task<void> close() override {
    // Skips the step function, so closing can't be held or made to fail. Two calls log "close"
    // twice but add one to peersClosed.
    _script->steps << QStringLiteral("close");
    if (!closed) ++_script->peersClosed;
    closed = true;
    co_return;
  }

  // The test plays the connection.
  void emitState(PeerConnectionState state) {
    // After close the peer is silent, and a callback that was not supplied is skipped.
    if (!closed && events.connectionState) events.connectionState(state);
  }
  void gather(const IceCandidate& candidate) {
    if (!closed && events.localCandidate) events.localCandidate(candidate);
  }

  std::shared_ptr<FakeMediaScript> _script;
  CallPeerEvents events;
  LocalMedia local;
  bool asCaller = false;
  bool closed = false;
  bool audioEnabled = true;
  bool videoEnabled = true;
  // Set by the test; creating an offer does not change it.
  bool pendingLocalOffer = false;
  std::optional<SessionDescription> remote;
  QList<IceCandidate> candidates;
};

class FakeCallMedia final : public CallMedia {
 public:
  FakeCallMedia() : script(std::make_shared<FakeMediaScript>()) {}

  QCoro::Task<void> ensureRenderers() override {
    co_await fake_media_detail::step(script, "ensureRenderers");
  }
  QCoro::Task<std::shared_ptr<CallPeer>> createPeer(std::optional<QJsonArray> iceServers, CallPeerEvents events) override {
    co_await fake_media_detail::step(script, "createPeer");
    // Recorded after the step, so a createPeer that fails leaves the list from the previous
    // success.
    script->lastIceServers = iceServers;
    ++script->peersCreated;
    auto peer = std::make_shared<FakeCallPeer>(script, std::move(events));
    // Keeps a share of the peer, so the test can still inspect it after the code under test has
    // dropped its own.
    peers << peer;
    co_return peer;
  }
  QObject* localRenderer() override { return nullptr; }
  QObject* remoteRenderer() override { return nullptr; }
  void disposeRenderers() override { script->steps << QStringLiteral("disposeRenderers"); }

  FakeCallPeer* lastPeer() const { return peers.isEmpty() ? nullptr : peers.last().get(); }

  std::shared_ptr<FakeMediaScript> script;
  QList<std::shared_ptr<FakeCallPeer>> peers;
};

}  // namespace zelvo::test
