// Incoming call signals through the controller, on media that does nothing:
// ICE candidates of a ringing call, and a 6 KB offer that rings.
#include <QCoreApplication>
#include <QJsonObject>
#include <benchmark/benchmark.h>

#include <qcoro/qcorotimer.h>

#include "features/calls/application/call_controller.h"

using namespace zelvo;

namespace {

// PusherEvent objects are handed straight to CallController::_onSignal(), and the resulting phase
// or candidate count is checked. controller() supplies timers that drop their callbacks, media
// without renderers and empty CallKit callbacks, so what is timed is mostly the controller's own
// handling. An offer() signal takes the controller to Ringing. The ICE benchmark rings once and
// then repeats one candidate, while the offer benchmark rings and goes back to idle in each
// iteration. A candidate has to carry the callId and fromDevice of the offer it belongs to.
class NoTimer final : public OneShotTimer {
 public:
  void start(std::chrono::milliseconds, std::function<void()>) override {}
  void cancel() override {}
  bool isActive() const override { return false; }
};
class NoTimers final : public TimerFactory {
 public:
  std::unique_ptr<OneShotTimer> createTimer() override { return std::make_unique<NoTimer>(); }
};

// A peer that takes everything at once.
class IdlePeer final : public CallPeer {
 public:
  QCoro::Task<LocalMedia> addLocalMedia(bool, bool) override { co_return LocalMedia{true, false}; }
  QCoro::Task<SessionDescription> createLocalOffer() override { co_return SessionDescription{}; }
  QCoro::Task<SessionDescription> createLocalAnswer() override { co_return SessionDescription{}; }
  QCoro::Task<void> setRemoteDescription(SessionDescription) override { co_return; }
  QCoro::Task<void> addRemoteCandidate(IceCandidate) override {
    ++added;
    co_return;
  }
  // Unlike the other calls here, this one does not finish at once: a coroutine that awaits it
  // stays suspended for an hour, so the code after that await is not reached in a shorter run.
  QCoro::Task<void> ensureVideoSendRecv() override { co_await QCoro::sleepFor(std::chrono::hours(1)); }
  void setLocalAudioEnabled(bool) override {}
  void setLocalVideoEnabled(bool) override {}
  bool hasLocalAudio() const override { return true; }
  bool hasLocalVideo() const override { return false; }
  QCoro::Task<std::optional<SessionDescription>> answerRenegotiation(SessionDescription, bool) override {
    co_return std::nullopt;
  }
  QCoro::Task<void> applyRenegotiationAnswer(SessionDescription) override { co_return; }
  QCoro::Task<std::optional<MediaChange>> toggleCamera(bool) override { co_return std::nullopt; }
  QCoro::Task<std::optional<MediaChange>> startScreenShare(QString) override { co_return std::nullopt; }
  QCoro::Task<std::optional<MediaChange>> stopScreenShare() override { co_return std::nullopt; }
  QCoro::Task<void> close() override { co_return; }
  qint64 added = 0;
};

class IdleMedia final : public CallMedia {
 public:
  QCoro::Task<void> ensureRenderers() override { co_return; }
  // The new peer is owned by both the caller and this object. Another call replaces the one kept
  // here, so peer is the latest.
  QCoro::Task<std::shared_ptr<CallPeer>> createPeer(std::optional<QJsonArray>, CallPeerEvents) override {
    peer = std::make_shared<IdlePeer>();
    co_return peer;
  }
  QObject* localRenderer() override { return nullptr; }
  QObject* remoteRenderer() override { return nullptr; }
  void disposeRenderers() override {}
  std::shared_ptr<IdlePeer> peer;
};

// The own user is 1, as in the channel name private-user.1, and differs from the sender 2 in the
// signals, so they read as coming from somebody else. Dependencies not set here keep their
// defaults.
std::unique_ptr<CallController> controller(std::shared_ptr<IdleMedia> media) {
  CallControllerDeps deps;
  deps.media = std::move(media);
  deps.timers = std::make_shared<NoTimers>();
  deps.ownUserId = [] { return std::optional<qint64>(1); };
  deps.callKitConnected = [](QString) {};
  deps.callKitEnd = [](QString) {};
  return std::make_unique<CallController>(std::move(deps));
}

QJsonObject offer(int sdpBytes) {
  QString sdp = QStringLiteral("v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n");
  int line = 0;
  // Whole candidate lines are added until the text is long enough, then it is cut to exactly
  // sdpBytes characters, which are also bytes as the text is ASCII. The last line may therefore
  // end in the middle.
  while (sdp.size() < sdpBytes)
    sdp += QStringLiteral("a=candidate:%1 1 udp 2122260223 127.0.0.1 %2 typ host generation 0\n").arg(line++).arg(50000 + line);
  sdp.truncate(sdpBytes);
  return QJsonObject{{"type", "offer"},
                     {"callId", "1700000000000-1a2b3c"},
                     {"fromDevice", "dev-peer"},
                     {"fromId", 2},
                     {"fromName", "Борис Петров"},
                     {"payload", QJsonObject{{"sdp", QJsonObject{{"type", "offer"}, {"sdp", sdp}}}, {"video", true}}}};
}

// Candidates of the ringing call: filtered, read and kept for the answer.
void BM_IceSignals(benchmark::State& state) {
  auto media = std::make_shared<IdleMedia>();
  auto calls = controller(media);
  // The call has to ring before the loop, since the candidates are meant for a ringing call; the
  // phase check stops the run otherwise.
  calls->_onSignal(PusherEvent{"signal", "private-user.1", offer(2000)});
  if (calls->state().phase != CallPhase::Ringing) {
    state.SkipWithError("the call did not ring");
    return;
  }
  // Built once, so making the JSON is not timed. The callId, fromDevice and fromId repeat those of
  // offer().
  const PusherEvent ice{
      "signal", "private-user.1",
      QJsonObject{{"type", "ice"},
                  {"callId", "1700000000000-1a2b3c"},
                  {"fromDevice", "dev-peer"},
                  {"fromId", 2},
                  {"payload", QJsonObject{{"candidate", QJsonObject{{"candidate", "candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host"},
                                                                    {"sdpMid", "0"},
                                                                    {"sdpMLineIndex", 0}}}}}}};
  for (auto _ : state) calls->_onSignal(ice);
  // Each signal must leave one kept candidate, even though all are identical: 200,000 iterations
  // must give a count of 200,000.
  if (calls->pendingCandidateCount() != int(state.iterations())) state.SkipWithError("candidates went missing");
  state.SetItemsProcessed(state.iterations());
}
// The kept candidates pile up through the run, so a fixed number of iterations bounds the memory
// and makes runs comparable.
BENCHMARK(BM_IceSignals)->Iterations(200000);

void BM_OfferToRinging(benchmark::State& state) {
  auto media = std::make_shared<IdleMedia>();
  auto calls = controller(media);
  // The argument is the length of the SDP text alone; the JSON around it comes on top.
  const PusherEvent event{"signal", "private-user.1", offer(int(state.range(0)))};
  for (auto _ : state) {
    calls->_onSignal(event);
    if (calls->state().phase != CallPhase::Ringing) state.SkipWithError("did not ring");
    // Back to idle, so that the next offer, which has the same callId, starts from the same state.
    // This reset is part of the measured time.
    calls->setState(CallState::idle());
  }
  state.SetItemsProcessed(state.iterations());
}
// 6 * 1024 makes an SDP text of 6,144 characters.
BENCHMARK(BM_OfferToRinging)->Arg(6 * 1024);

}  // namespace

// No window is needed, so a QCoreApplication is enough. Its event loop is never run: the signals
// are handled by direct calls.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
