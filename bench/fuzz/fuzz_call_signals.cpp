// Arbitrary bytes as a sequence of call signals and user actions, into the
// one-to-one controller on media and posts that answer at once. Checks that
// only the controller's transitions happen and that nothing is held while idle.
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <cstdlib>

#include "features/calls/application/call_controller.h"
#include "features/calls/data/call_repository.h"

using namespace zelvo;

// Posts answer at once; a byte of the input may make them fail.
static bool gFailPosts = false;
// Takes the place of the repository's own post, so the controller's signals end here without a
// network. The throw sits inside the coroutine body, so it is kept in the task and reaches the
// controller where it awaits, not at the call itself.
QCoro::Task<void> CallRepository::signal(QString, qint64, QString, SignalOptions) {
  if (gFailPosts) throw std::runtime_error("post failed");
  co_return;
}
QCoro::Task<void> CallRepository::privateLog(QString, QString, qint64, std::optional<QString>, std::optional<int>) {
  co_return;
}
QCoro::Task<QJsonArray> CallRepository::iceServers() { co_return QJsonArray(); }
QCoro::Task<void> CallKitService::connected(QString) { co_return; }
QCoro::Task<void> CallKitService::end(QString) { co_return; }

namespace {

// Never runs by itself: the delay is dropped and a non-empty callback is what counts as active.
// Starting it again simply replaces the callback.
class Timer final : public OneShotTimer {
 public:
  void start(std::chrono::milliseconds, std::function<void()> f) override { callback = std::move(f); }
  void cancel() override { callback = nullptr; }
  bool isActive() const override { return bool(callback); }
  std::function<void()> callback;
};
class Timers final : public TimerFactory {
 public:
  std::unique_ptr<OneShotTimer> createTimer() override {
    auto t = std::make_unique<Timer>();
    // The caller owns the timer; this list only borrows the pointer and never drops it, so a timer
    // has to outlive the last fireAll().
    all.push_back(t.get());
    return t;
  }
  void fireAll() {
    // Each callback is taken out before it runs. The timer thus reads as inactive inside its own
    // callback, and one that starts the timer again keeps the new callback.
    for (Timer* t : all)
      if (auto f = std::exchange(t->callback, nullptr)) f();
  }
  std::vector<Timer*> all;
};

// Steps that throw at present, shared by Peer and Media. The names must match kSteps, or a failure
// picked by the input would never take effect.
static QSet<QString> gFailing;

class Peer final : public CallPeer {
 public:
  explicit Peer(CallPeerEvents e) : events(std::move(e)) {}
  // Called first in the coroutines below, so a failing step surfaces as a failed task before any
  // result exists.
  void step(const char* name) {
    if (gFailing.contains(QLatin1String(name))) throw std::runtime_error(name);
  }
  QCoro::Task<LocalMedia> addLocalMedia(bool, bool video) override {
    step("capture");
    co_return LocalMedia{true, video};
  }
  QCoro::Task<SessionDescription> createLocalOffer() override {
    step("offer");
    co_return SessionDescription{QStringLiteral("v=0\r\n"), QStringLiteral("offer")};
  }
  QCoro::Task<SessionDescription> createLocalAnswer() override {
    step("answer");
    co_return SessionDescription{QStringLiteral("v=0\r\n"), QStringLiteral("answer")};
  }
  QCoro::Task<void> setRemoteDescription(SessionDescription) override {
    step("remote");
    co_return;
  }
  QCoro::Task<void> addRemoteCandidate(IceCandidate) override {
    step("candidate");
    co_return;
  }
  QCoro::Task<void> ensureVideoSendRecv() override { co_return; }
  void setLocalAudioEnabled(bool) override {}
  void setLocalVideoEnabled(bool) override {}
  bool hasLocalAudio() const override { return true; }
  bool hasLocalVideo() const override { return false; }
  QCoro::Task<std::optional<SessionDescription>> answerRenegotiation(SessionDescription, bool) override {
    step("renegotiate");
    co_return SessionDescription{QStringLiteral("v=0\r\n"), QStringLiteral("answer")};
  }
  QCoro::Task<void> applyRenegotiationAnswer(SessionDescription) override { co_return; }
  // Answers with the opposite of what it is given: off = true reports cameraOff = false.
  QCoro::Task<std::optional<MediaChange>> toggleCamera(bool off) override { co_return MediaChange{.cameraOff = !off}; }
  QCoro::Task<std::optional<MediaChange>> startScreenShare(QString) override {
    co_return MediaChange{.hasLocalVideo = true, .sharingScreen = true};
  }
  QCoro::Task<std::optional<MediaChange>> stopScreenShare() override { co_return MediaChange{.sharingScreen = false}; }
  // Only sets a mark, which the idle check at the end of the input loop reads.
  QCoro::Task<void> close() override {
    closed = true;
    co_return;
  }
  // The controller's callbacks, kept so that the input loop can play the media stack and report
  // states and candidates.
  CallPeerEvents events;
  bool closed = false;
};

class Media final : public CallMedia {
 public:
  QCoro::Task<void> ensureRenderers() override { co_return; }
  QCoro::Task<std::shared_ptr<CallPeer>> createPeer(std::optional<QJsonArray>, CallPeerEvents events) override {
    if (gFailing.contains(QStringLiteral("peer"))) throw std::runtime_error("peer");
    auto p = std::make_shared<Peer>(std::move(events));
    // Keeps a share of each peer after the controller lets go of it, so that a peer dropped
    // without close() can still be found.
    peers.push_back(p);
    co_return p;
  }
  QObject* localRenderer() override { return nullptr; }
  QObject* remoteRenderer() override { return nullptr; }
  void disposeRenderers() override {}
  std::vector<std::shared_ptr<Peer>> peers;
};

// The table of phase steps the controller may take. Dialing to Active is refused, for example,
// since it has to pass through Connecting, and Ended leads only to Idle.
bool allowed(CallPhase from, CallPhase to) {
  using P = CallPhase;
  // A state change need not touch the phase, so staying put is fine.
  if (from == to) return true;
  switch (from) {
    case P::Idle: return to == P::Dialing || to == P::Ringing;
    case P::Dialing: return to == P::Connecting || to == P::Ended;
    case P::Ringing: return to == P::Connecting || to == P::Ended;
    case P::Connecting: return to == P::Active || to == P::Ended;
    case P::Active: return to == P::Ended;
    case P::Ended: return to == P::Idle;
  }
  return false;
}

// Reads past the end give 0, so an operation cut short by the end of the input still runs with
// defined values.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool done() const { return at >= size; }
  uint8_t byte() { return at < size ? data[at++] : 0; }
  QByteArray bytes(size_t n) {
    // Clamps to what is left: with size 10 and at 8, a request for 15 gives 2. The inner min keeps
    // the unsigned subtraction from wrapping.
    n = std::min(n, size - std::min(size, at));
    QByteArray out(reinterpret_cast<const char*>(data + at), qsizetype(n));
    at += n;
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Indexed with op % 10, and kSteps below with a byte % 7, so a change in either table's length
  // needs its modulus changed too.
  static const char* kTypes[] = {"offer", "answer", "ice", "hangup", "decline", "ready", "handled", "reset", "", "OFFER"};
  static const char* kSteps[] = {"capture", "offer", "answer", "remote", "candidate", "peer", "renegotiate"};
  // Globals outlive one input in the same process; without this reset a failing input might not
  // fail again when replayed alone.
  gFailing.clear();
  gFailPosts = false;
  auto media = std::make_shared<Media>();
  auto timers = std::make_shared<Timers>();
  CallControllerDeps deps;
  auto repository = std::make_shared<CallRepository>(nullptr);
  deps.repository = [repository] { return repository; };
  deps.media = media;
  deps.timers = timers;
  // The own user is 1, so a fromId of 1 below is a signal from oneself and 2 is the other side.
  deps.ownUserId = [] { return std::optional<qint64>(1); };
  deps.callKitConnected = [](QString) {};
  deps.callKitEnd = [](QString) {};
  CallController calls(std::move(deps));
  CallPhase last = calls.state().phase;
  bool sessionEnding = false;
  // With no context object the lambda runs directly inside the emit. It therefore sees each phase
  // in between, not just the one left after an operation, and reads sessionEnding while it is
  // still set.
  QObject::connect(&calls, &CallController::stateChanged, [&] {
    const CallPhase now = calls.state().phase;
    // The session's end drops any call straight to idle.
    if (!allowed(last, now) && !(sessionEnding && now == CallPhase::Idle)) abort();
    last = now;
  });

  Reader in{data, size};
  // Lets signals carry a plausible id before any call exists. Later it holds the last call's id,
  // so late signals and CallKit actions can aim at a call already over.
  QString lastCallId = QStringLiteral("1700000000000-abc");
  while (!in.done()) {
    const uint8_t op = in.byte();
    // Bytes 0 to 159 become signals; the 96 above them are spread over sixteen actions.
    if (op < 160) {
      QJsonObject signal;
      signal.insert("type", QString::fromLatin1(kTypes[op % 10]));
      const uint8_t c = in.byte();
      const QString held = calls.state().callId.value_or(lastCallId);
      switch (c % 5) {
        case 0: signal.insert("callId", held); break;
        case 1: signal.insert("callId", "1700000000001-def"); break;
        case 2: signal.insert("callId", "call-5"); break;
        // The selector also sets the length: c = 13 takes 13 bytes, while c = 48 gives an empty
        // id.
        case 3: signal.insert("callId", QString::fromUtf8(in.bytes(c % 16))); break;
        default: break;
      }
      const uint8_t d = in.byte();
      switch (d % 4) {
        case 0: signal.insert("fromDevice", "dev-peer"); break;
        case 1: signal.insert("fromDevice", "dev-other"); break;
        case 2: signal.insert("fromDevice", calls.deviceId()); break;
        default: break;
      }
      // Independent of the sender chosen above: d = 0x30 is a signal from dev-peer to this very
      // device, d = 0x10 one to another device.
      if (d & 0x10) signal.insert("toDevice", (d & 0x20) ? calls.deviceId() : QStringLiteral("dev-x"));
      const uint8_t f = in.byte();
      switch (f % 4) {
        case 0: signal.insert("fromId", 2); break;
        case 1: signal.insert("fromId", 1); break;
        // Mostly fractions, but not always: f = 2 gives 0.67 and f = 6 gives exactly 2.
        case 2: signal.insert("fromId", double(f) / 3.0); break;
        default: signal.insert("fromId", "2"); break;
      }
      // A remainder of 2 leaves the payload out altogether.
      const uint8_t p = in.byte();
      if (p % 3 == 0) {
        // Raw bytes as the payload, when they make JSON.
        const QJsonDocument doc = QJsonDocument::fromJson(in.bytes(p % 64));
        if (doc.isObject()) signal.insert("payload", doc.object());
        else if (doc.isArray()) signal.insert("payload", doc.array());
      } else if (p % 3 == 1) {
        // The parts may contradict each other. With p = 13 the description has a video line while
        // "video" is false, and its type stays "offer" whatever the signal's type.
        QJsonObject payload{{"sdp", QJsonObject{{"type", "offer"}, {"sdp", (p & 8) ? "v=0\nm=video 9\n" : "v=0\n"}}}};
        if (p & 4) payload.insert("video", bool(p & 16));
        if (p & 32) payload.insert("candidate", QJsonObject{{"candidate", "c"}, {"sdpMid", "0"}, {"sdpMLineIndex", 0.0}});
        signal.insert("payload", payload);
      }
      if (f & 0x40) signal.insert("fromName", QString::fromUtf8(in.bytes(f % 8)));
      const QString channel = (op & 0x80) ? QStringLiteral("private-user.1") : QStringLiteral("user.");
      // Some events come under a wrongly cased name (op = 6) or on a channel without a user id, so
      // the controller's filtering is exercised as well.
      calls._onSignal(PusherEvent{(op % 7 == 6) ? QStringLiteral("Signal") : QStringLiteral("signal"), channel, signal});
      if (calls.state().callId) lastCallId = *calls.state().callId;
    } else {
      switch (op % 16) {
        case 0: calls.accept(); break;
        case 1: calls.accept(false); break;
        case 2: calls.decline(); break;
        case 3: calls.hangup(); break;
        case 4: calls.dismissEnded(); break;
        case 5: calls.startCall(User{.id = 2, .name = QStringLiteral("Борис")}, op & 1); break;
        case 6: timers->fireAll(); break;
        case 7:
          if (!media->peers.empty()) {
            auto& peer = media->peers.back();
            // Only the newest peer speaks, and only while open.
            if (!peer->closed && peer->events.connectionState)
              peer->events.connectionState(PeerConnectionState(in.byte() % 6));
          }
          break;
        case 8:
          if (!media->peers.empty() && !media->peers.back()->closed && media->peers.back()->events.localCandidate)
            media->peers.back()->events.localCandidate(IceCandidate{QStringLiteral("c"), std::nullopt, std::nullopt});
          break;
        // Failures add up until the next operation clears them all.
        case 9: gFailing.insert(QString::fromLatin1(kSteps[in.byte() % 7])); break;
        case 10: gFailing.clear(); break;
        case 11: gFailPosts = !gFailPosts; break;
        case 12:
          calls.onCallKitAction(CallKitEvent{(in.byte() & 1) ? CallKitAction::Accept : CallKitAction::Decline,
                                             lastCallId, 2, std::nullopt});
          break;
        case 13: calls.toggleMute(); break;
        case 14: calls.toggleCamera(); break;
        default:
          // Signs out and in again as the same user. The flag is up only for these two calls, so a
          // jump to idle at any other time still aborts.
          sessionEnding = true;
          calls.onSessionChanged(std::nullopt);
          calls.onSessionChanged(1);
          sessionEnding = false;
          break;
      }
    }
    // Checked after each operation, since the fakes finish without suspending and need no turn of
    // an event loop.
    if (calls.state().phase == CallPhase::Idle) {
      if (calls.holdsPeer() || calls.pendingCandidateCount() != 0 || calls.holdsPendingOffer() ||
          calls.ringTimerRunning())
        abort();
      // Goes through all peers of this input, so an earlier one left open is caught even when the
      // latest was closed.
      for (const auto& peer : media->peers)
        if (!peer->closed) abort();
    }

  }
  return 0;
}
