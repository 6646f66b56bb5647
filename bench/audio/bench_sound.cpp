// Synthesis cost of every sound of the client, and what rendering them on the
// worker costs the UI thread: its longest gap between two event-loop turns.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QTimer>
#include <algorithm>

#include "core/audio/sound_engine.h"
#include "core/audio/sound_renderer.h"
#include "core/audio/sound_service.h"

using namespace zelvo;

namespace {

const QStringList& allIds() {
  static const QStringList ids = [] {
    QStringList out;
    for (const auto& s : SoundEngine::sounds()) out << s.id;
    out << QStringLiteral("ring_incoming") << QStringLiteral("ring_outgoing");
    return out;
  }();
  return ids;
}

// All eight, one after the other, on this thread.
void BM_RenderAllEight(benchmark::State& state) {
  for (auto _ : state) {
    for (const QString& id : allIds()) {
      QByteArray wav = SoundService::_render(id);
      benchmark::DoNotOptimize(wav);
    }
  }
}
BENCHMARK(BM_RenderAllEight)->Unit(benchmark::kMillisecond);

void BM_RenderOne(benchmark::State& state) {
  const QString id = allIds().at(static_cast<int>(state.range(0)));
  state.SetLabel(id.toStdString());
  for (auto _ : state) {
    QByteArray wav = SoundService::_render(id);
    benchmark::DoNotOptimize(wav);
  }
}
BENCHMARK(BM_RenderOne)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// All eight queued on the worker while the UI loop spins a zero timer; the
// counter is the longest time the UI thread went without a turn.
void BM_WorkerRenderUiStall(benchmark::State& state) {
  SoundRenderer renderer(&SoundService::_render);
  double worstStallMs = 0;
  for (auto _ : state) {
    QEventLoop loop;
    int left = static_cast<int>(allIds().size());
    std::vector<std::unique_ptr<QFutureWatcher<QByteArray>>> watchers;
    for (const QString& id : allIds()) {
      auto watcher = std::make_unique<QFutureWatcher<QByteArray>>();
      QObject::connect(watcher.get(), &QFutureWatcherBase::finished, &loop, [&] {
        if (--left == 0) loop.quit();
      });
      watcher->setFuture(renderer.render(id));
      watchers.push_back(std::move(watcher));
    }
    QElapsedTimer sinceTurn;
    sinceTurn.start();
    qint64 longestNs = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longestNs = std::max(longestNs, sinceTurn.nsecsElapsed());
      sinceTurn.restart();
    });
    tick.start();
    loop.exec();
    worstStallMs = std::max(worstStallMs, longestNs / 1e6);
  }
  state.counters["ui_max_stall_ms"] = worstStallMs;
}
BENCHMARK(BM_WorkerRenderUiStall)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
