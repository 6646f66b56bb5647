// Group calls on the real media stack: parties signed in to the local
// service in one process, each with its group call controller, test sources,
// loopback only (the program seals itself into a network namespace holding
// only loopback). Joining to every leg connected, for three and five
// parties; resident memory per leg as parties are added.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>

// First: its helpers name the platform's types unqualified.
#include "plugins/webrtc/webrtc_parties.h"

#include "local_service/routes/group_calls.h"
#include "support/group_call_party.h"
#include "support/loopback_netns.h"
#include "support/resident_memory.h"
#include "zelvo/engine/allocator.h"

using namespace zelvo;
using namespace zelvo::test;

namespace {

struct Bench {
  std::unique_ptr<local_service::LocalService> service;
  std::shared_ptr<platform::WebRtc> rtc;
  qint64 group = 0;
};

Bench& bench() {
  static Bench b = [] {
    Bench out;
    out.rtc = loadWebRtc();
    if (!out.rtc || !out.rtc->isAvailable()) return out;
    auto settings = loopbackSettings();
    out.rtc->setSettings(settings);
    out.service = std::make_unique<local_service::LocalService>();
    out.service->start();
    out.group = addCallGroup(*out.service, {1, 2, 3, 4, 5, 6});
    return out;
  }();
  return b;
}

using Parties = std::vector<std::unique_ptr<GroupCallParty>>;

Parties signIn(int count) {
  Parties parties;
  for (int i = 1; i <= count; ++i)
    parties.push_back(std::make_unique<GroupCallParty>(*bench().service, qint64(i), bench().rtc));
  return parties;
}

bool allConnected(const Parties& parties) {
  for (const auto& p : parties)
    if (p->connectedLegs() != int(parties.size()) - 1) return false;
  return true;
}

bool framesEverywhere(const Parties& parties, int frames) {
  for (const auto& p : parties)
    for (const auto& q : parties)
      if (p != q && p->framesFrom(q->userId) < frames) return false;
  return true;
}

// Every party joins at once; timed until each holds a connected leg to every other.
void joinToConnected(benchmark::State& state) {
  if (!bench().service) return state.SkipWithError("no webrtcbin");
  const int count = int(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    Parties parties = signIn(count);
    state.ResumeTiming();
    QElapsedTimer t;
    t.start();
    for (auto& p : parties) p->calls->join(bench().group, QStringLiteral("Созвон"));
    const bool up = QTest::qWaitFor([&] { return allConnected(parties); }, 20000);
    state.SetIterationTime(t.elapsed() / 1000.0);
    state.PauseTiming();
    if (!up) state.SkipWithError("legs did not connect");
    parties.clear();
    local_service::group_calls::setRoom(*bench().service, bench().group, {});
    state.ResumeTiming();
  }
}
BENCHMARK(joinToConnected)->Name("BM_JoinToAllLegsConnected")->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)
    ->Iterations(3)->Repetitions(3)->ReportAggregatesOnly(true)->UseManualTime();

// Parties added one by one to a running call, media flowing each time:
// resident memory per leg (counted at both ends, each party's own capture
// included) from two parties to five.
void BM_ResidentPerLeg(benchmark::State& state) {
  if (!bench().service) return state.SkipWithError("no webrtcbin");
  for (auto _ : state) {
    Parties all = signIn(5);
    Parties in;
    std::map<int, qint64> resident;
    for (auto& p : all) {
      in.push_back(std::move(p));
      in.back()->join(bench().group);
      const int n = int(in.size());
      if (n < 2) continue;
      if (!QTest::qWaitFor([&] { return allConnected(in) && framesEverywhere(in, 15); }, 20000))
        return state.SkipWithError("legs did not connect");
      QTest::qWait(1000);
      resident[n] = residentBytes();
    }
    auto legs = [](int n) { return n * (n - 1); };
    for (int n = 3; n <= 5; ++n)
      state.counters["MB_per_leg_" + std::to_string(n - 1) + "_to_" + std::to_string(n)] =
          (resident[n] - resident[n - 1]) / 1048576.0 / (legs(n) - legs(n - 1));
    state.counters["MB_at_2"] = resident[2] / 1048576.0;
    state.counters["MB_at_5"] = resident[5] / 1048576.0;
    state.counters["MB_per_leg_2_to_5"] = (resident[5] - resident[2]) / 1048576.0 / (legs(5) - legs(2));
    in.clear();
    local_service::group_calls::setRoom(*bench().service, bench().group, {});
  }
}
BENCHMARK(BM_ResidentPerLeg)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  zelvo::engine::limitAllocatorArenas();  // as the program's start does
  if (!enterLoopbackOnlyNetwork()) return kSkipExitCode;
  QGuiApplication app(argc, argv);
  if (qEnvironmentVariableIsEmpty("ZELVO_OUT"))
    qputenv("ZELVO_OUT", (QCoreApplication::applicationDirPath() + QStringLiteral("/../out")).toUtf8());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench().service.reset();
  return 0;
}
