// Calls on the real media stack: two parties in one process, test sources,
// loopback only (the program seals itself into a network namespace holding
// only loopback). Accept to first remote frame, the answer to the first frame
// drawn by the call's video view (both directions, with the steps between),
// CPU per party for 640x480 at 30 fps, and resident memory over ten calls in
// a row. The allocator is set up as the program's start sets it.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLibrary>
#include <QQuickWindow>
#include <QTimer>
#include <memory>

#include <qcoro/qcorotask.h>

#include "../../tests/support/loopback_netns.h"
#include "../../tests/support/resident_memory.h"
#include "features/calls/presentation/call_video_view.h"
#include "zelvo/engine/allocator.h"
#include "zelvo/engine/engine.h"
#include "zelvo/platform/webrtc.h"

using namespace zelvo::platform;

namespace {

// Just enough engine for the plug-in to publish its service.
class BenchEngine final : public zelvo::engine::Engine {
 public:
  const zelvo::engine::ProjectDescription& project() const override { return _project; }
  QQmlEngine* qmlEngine() const override { return nullptr; }
  QQuickWindow* window() const override { return nullptr; }
  zelvo::engine::ServiceRegistry& services() override { return _services; }
  zelvo::engine::PluginRegistrar* registrarForPlugin(const std::string& name) override {
    _registrar = std::make_unique<zelvo::engine::PluginRegistrar>(this, name);
    return _registrar.get();
  }
  std::vector<std::string> registeredPlugins() const override { return {}; }
  void setNextFrameCallback(std::function<void()>) override {}
  void forceRedraw() override {}
  void reloadSystemFonts() override {}

 private:
  zelvo::engine::ProjectDescription _project;
  zelvo::engine::ServiceRegistry _services;
  std::unique_ptr<zelvo::engine::PluginRegistrar> _registrar;
};

std::shared_ptr<WebRtc> rtc() {
  static std::shared_ptr<WebRtc> service = [] {
    static QLibrary library(QCoreApplication::applicationDirPath() + QStringLiteral("/../out/libwebrtc_plugin.so"));
    using Register = void (*)(zelvo::engine::PluginRegistrar*);
    auto registerPlugin = reinterpret_cast<Register>(library.resolve("WebRtcPluginRegisterWithRegistrar"));
    if (!registerPlugin) return std::shared_ptr<WebRtc>();
    static BenchEngine engine;
    registerPlugin(engine.registrarForPlugin("WebRtcPlugin"));
    auto s = engine.services().find<WebRtc>();
    WebRtcSettings settings;
    settings.testSources = true;
    settings.iceAddresses = {QStringLiteral("127.0.0.1")};
    settings.audioOutput = QStringLiteral("null");
    settings.testVideoWidth = 640;
    settings.testVideoHeight = 480;
    settings.testVideoFrameRate = 30;
    s->setSettings(settings);
    return s;
  }();
  return service;
}

template <class T>
T wait(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

// Runs the event loop until done, waking every few milliseconds to ask: it
// sleeps in between rather than spinning, which the CPU figures would count.
bool spinUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  QTimer tick;
  tick.start(2);
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// One call: both parties with camera and microphone, trickled on loopback.
struct Call {
  std::shared_ptr<PeerConnection> a, b;
  StreamPtr aMedia, bMedia;
  RendererPtr aSees, bSees;
  bool aSet = false, bSet = false;
  QList<IceCandidate> toA, toB;

  Call() {
    auto& s = *rtc();
    a = wait(s.createPeerConnection({}));
    b = wait(s.createPeerConnection({}));
    aSees = s.createRenderer();
    bSees = s.createRenderer();
    QObject::connect(a.get(), &PeerConnection::iceCandidate, a.get(), [this](const IceCandidate& c) {
      if (bSet) wait(b->addIceCandidate(c));
      else toB << c;
    });
    QObject::connect(b.get(), &PeerConnection::iceCandidate, b.get(), [this](const IceCandidate& c) {
      if (aSet) wait(a->addIceCandidate(c));
      else toA << c;
    });
    QObject::connect(a.get(), &PeerConnection::track, a.get(), [this](const TrackEvent& e) { show(aSees, e); });
    QObject::connect(b.get(), &PeerConnection::track, b.get(), [this](const TrackEvent& e) { show(bSees, e); });
    MediaConstraints c{true, VideoConstraints{QStringLiteral("user"), 1280, 720, 30, {}}};
    aMedia = wait(s.getUserMedia(c));
    bMedia = wait(s.getUserMedia(c));
  }

  void show(const RendererPtr& r, const TrackEvent& e) {
    if (e.track->kind() != MediaKind::Video) return;
    auto stream = rtc()->createLocalStream(QStringLiteral("remote"));
    stream->addTrack(e.track);
    wait(r->setSource(stream, e.track->id()));
  }

  // The caller's offer is in; the callee accepts from here.
  void offer() {
    for (const auto& t : aMedia->tracks()) wait(a->addTrack(t, {aMedia}));
    auto o = wait(a->createOffer());
    wait(a->setLocalDescription(o));
    wait(b->setRemoteDescription(o));
    bSet = true;
    for (const auto& c : std::exchange(toB, {})) wait(b->addIceCandidate(c));
  }

  // answered: told once the callee's answer is made, before it travels.
  void accept(const std::function<void()>& answered = {}) {
    for (const auto& t : bMedia->tracks()) wait(b->addTrack(t, {bMedia}));
    auto answer = wait(b->createAnswer());
    wait(b->setLocalDescription(answer));
    if (answered) answered();
    wait(a->setRemoteDescription(answer));
    aSet = true;
    for (const auto& c : std::exchange(toA, {})) wait(a->addIceCandidate(c));
  }

  void end() {
    wait(a->close());
    wait(b->close());
    wait(aSees->dispose());
    wait(bSees->dispose());
    wait(aMedia->dispose());
    wait(bMedia->dispose());
  }
};

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_AcceptToFirstRemoteFrame(benchmark::State& state) {
  if (!rtc() || !rtc()->isAvailable()) return state.SkipWithError("no webrtcbin");
  for (auto _ : state) {
    state.PauseTiming();
    Call call;
    call.offer();
    state.ResumeTiming();
    call.accept();
    const bool seen = spinUntil([&] { return call.aSees->framesRendered() > 0 && call.bSees->framesRendered() > 0; }, 10000);
    state.PauseTiming();
    call.end();
    if (!seen) state.SkipWithError("no remote frame");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AcceptToFirstRemoteFrame)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)
    ->ReportAggregatesOnly(true)->UseRealTime();

// From the moment the callee's answer is made to the first remote frame each
// side's video view hands to the scene graph (a window drawn in software, as
// the tests draw), with the steps on the way: the caller's connection up,
// the first frame at each renderer. Milliseconds, averaged over the calls.
void BM_AnswerToFirstFrameDrawn(benchmark::State& state) {
  if (!rtc() || !rtc()->isAvailable()) return state.SkipWithError("no webrtcbin");
  QQuickWindow window;
  window.resize(640, 240);
  window.show();
  double connected = 0, callerFrame = 0, calleeFrame = 0, callerDrawn = 0, calleeDrawn = 0;
  int calls = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Call call;
    auto callerView = std::make_unique<zelvo::CallVideoView>(window.contentItem());
    auto calleeView = std::make_unique<zelvo::CallVideoView>(window.contentItem());
    callerView->setSize(QSizeF(320, 240));
    calleeView->setPosition(QPointF(320, 0));
    calleeView->setSize(QSizeF(320, 240));
    callerView->setRenderer(call.aSees.get());
    calleeView->setRenderer(call.bSees.get());
    QElapsedTimer clock;
    qint64 up = -1, aFrame = -1, bFrame = -1, aDrawn = -1, bDrawn = -1;
    QObject::connect(call.a.get(), &PeerConnection::connectionStateChanged, call.a.get(), [&](PeerConnectionState s) {
      if (s == PeerConnectionState::Connected && up < 0) up = clock.elapsed();
    });
    QObject::connect(call.aSees.get(), &VideoRenderer::frameReady, call.aSees.get(), [&] {
      if (aFrame < 0) aFrame = clock.elapsed();
    });
    QObject::connect(call.bSees.get(), &VideoRenderer::frameReady, call.bSees.get(), [&] {
      if (bFrame < 0) bFrame = clock.elapsed();
    });
    QObject::connect(callerView.get(), &zelvo::CallVideoView::painted, callerView.get(), [&] {
      if (aDrawn < 0) aDrawn = clock.elapsed();
    });
    QObject::connect(calleeView.get(), &zelvo::CallVideoView::painted, calleeView.get(), [&] {
      if (bDrawn < 0) bDrawn = clock.elapsed();
    });
    call.offer();
    state.ResumeTiming();
    call.accept([&] { clock.start(); });
    const bool seen = spinUntil([&] { return aDrawn >= 0 && bDrawn >= 0; }, 10000);
    state.PauseTiming();
    if (seen) {
      ++calls;
      connected += up;
      callerFrame += aFrame;
      calleeFrame += bFrame;
      callerDrawn += aDrawn;
      calleeDrawn += bDrawn;
    }
    callerView.reset();
    calleeView.reset();
    call.end();
    if (!seen) state.SkipWithError("no remote frame drawn");
    state.ResumeTiming();
  }
  if (calls == 0) return;
  state.counters["caller_connected_ms"] = connected / calls;
  state.counters["caller_first_frame_ms"] = callerFrame / calls;
  state.counters["caller_drawn_ms"] = callerDrawn / calls;
  state.counters["callee_first_frame_ms"] = calleeFrame / calls;
  state.counters["callee_drawn_ms"] = calleeDrawn / calls;
}
BENCHMARK(BM_AnswerToFirstFrameDrawn)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)
    ->ReportAggregatesOnly(true)->UseRealTime();

// Both parties live in this process: the CPU it takes, halved, is one party's.
void BM_VideoCpuPerParty(benchmark::State& state) {
  if (!rtc() || !rtc()->isAvailable()) return state.SkipWithError("no webrtcbin");
  for (auto _ : state) {
    Call call;
    call.offer();
    call.accept();
    spinUntil([&] { return call.aSees->framesRendered() > 0 && call.bSees->framesRendered() > 0; }, 10000);
    const double cpu0 = cpuSeconds();
    const int frames0 = call.bSees->framesRendered();
    QElapsedTimer wall;
    wall.start();
    spinUntil([] { return false; }, int(state.range(0)) * 1000);
    const double seconds = wall.elapsed() / 1000.0;
    state.counters["core_share_per_party"] = (cpuSeconds() - cpu0) / seconds / 2;
    state.counters["received_fps"] = (call.bSees->framesRendered() - frames0) / seconds;
    call.end();
  }
}
BENCHMARK(BM_VideoCpuPerParty)->Arg(30)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Bytes the program holds from the allocator, apart from what it keeps freed:
// growth here is a leak, growth of the resident size alone is the allocator's.
qint64 heapInUse() {
#ifdef __GLIBC__
  const struct mallinfo2 m = mallinfo2();
  return qint64(m.uordblks + m.hblkhd);
#else
  return 0;
#endif
}

void BM_TenCallsResidentMemory(benchmark::State& state) {
  if (!rtc() || !rtc()->isAvailable()) return state.SkipWithError("no webrtcbin");
  for (auto _ : state) {
    QList<qint64> resident, heap;
    for (int i = 0; i < 10; ++i) {
      Call call;
      call.offer();
      call.accept();
      spinUntil([&] { return call.aSees->framesRendered() > 5 && call.bSees->framesRendered() > 5; }, 10000);
      call.end();
      QCoreApplication::processEvents();
      resident << zelvo::test::residentBytes();
      heap << heapInUse();
    }
    QByteArray line = "resident MB after each call:";
    for (qint64 r : resident) line += ' ' + QByteArray::number(r / 1048576.0, 'f', 1);
    std::fprintf(stderr, "%s\n", line.constData());
    state.counters["first_call_MB"] = resident.first() / 1048576.0;
    state.counters["growth_after_ten_MB"] = (resident.last() - resident.first()) / 1048576.0;
    state.counters["heap_in_use_growth_MB"] = (heap.last() - heap.first()) / 1048576.0;
  }
}
BENCHMARK(BM_TenCallsResidentMemory)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  zelvo::engine::limitAllocatorArenas();
  if (!zelvo::test::enterLoopbackOnlyNetwork()) return zelvo::test::kSkipExitCode;
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
