// The topic list model's update when a forum of 300 topics is refetched and
// 5 of them changed (a new post each): row by row, under 2 ms.
#include <QCoreApplication>
#include <QDateTime>
#include <benchmark/benchmark.h>

#include "features/conversation/presentation/topics/topic_list.h"

using namespace zelvo;

namespace {

QList<Topic> forum(int count, int generation) {
  QList<Topic> topics;
  const QDateTime base = QDateTime::currentDateTime();
  for (int i = 0; i < count; ++i) {
    Topic t;
    t.id = i + 1;
    t.name = QStringLiteral("Тема %1").arg(i + 1);
    t.color = i;
    t.isGeneral = i == 0;
    t.lastPostedAt = base.addSecs(-i * 60);
    t.lastAuthor = QStringLiteral("Автор");
    t.lastPreview = QStringLiteral("сообщение %1").arg(i);
    topics << t;
  }
  // Five topics with a new post move up.
  for (int k = 0; k < 5 && generation > 0; ++k) {
    Topic t = topics.takeAt(50 + k * 40);
    t.unreadCount = generation;
    t.lastPreview = QStringLiteral("новое %1").arg(generation);
    topics.insert(1 + k, t);
  }
  return topics;
}

void BM_TopicRefetch300Changed5(benchmark::State& state) {
  const QList<Topic> before = forum(300, 0);
  int generation = 0;
  TopicListModel model;
  for (auto _ : state) {
    state.PauseTiming();
    model.sync(before, true);
    const QList<Topic> after = forum(300, ++generation);
    state.ResumeTiming();
    model.sync(after, true);
    benchmark::DoNotOptimize(model.rowCount());
  }
}
BENCHMARK(BM_TopicRefetch300Changed5)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
