// Voice messages: one paint of the 30 bars at 232 x 22 and device ratio 2,
// and what 30 unplayed players, shown and drawn, cost over as many plain rows.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <benchmark/benchmark.h>
#include <memory>

#include "features/conversation/presentation/attachments/waveform.h"

namespace {

qint64 residentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  return 0;
}

void BM_WaveformPaint(benchmark::State& state) {
  zelvo::Waveform item;
  item.setSize(QSizeF(232, 22));
  item.setSeedValue(4242);
  item.setProgress(0.4);
  item.setColor(QColor(20, 40, 200));
  QImage target(464, 44, QImage::Format_ARGB32_Premultiplied);
  target.setDevicePixelRatio(2);
  for (auto _ : state) {
    target.fill(Qt::transparent);
    QPainter painter(&target);
    item.paint(&painter);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_WaveformPaint)->Unit(benchmark::kMicrosecond);

QByteArray rows(bool voice) {
  QByteArray qml = "import QtQuick\nimport Zelvo\nColumn {\n  Repeater {\n    model: 30\n";
  if (voice)
    qml += "    VoicePlayer { required property int index; "
           "attachment: ({id: 1000 + index, url: \"http://127.0.0.1:1/media/files/v\" + index, duration: 7}) }\n";
  else
    qml += "    Item { width: 232; height: 40 }\n";
  return qml + "  }\n}\n";
}

// Resident growth of 30 players minus that of 30 plain rows, in bytes.
void BM_UnplayedVoiceMemory(benchmark::State& state) {
  for (auto _ : state) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto build = [&engine](bool voice) {
      QQmlComponent component(&engine);
      component.setData(rows(voice), QUrl());
      const qint64 before = residentBytes();
      std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
      if (!root) return qint64(-1);
      // Shown and drawn once, at device ratio 1 (the offscreen screen's).
      QQuickWindow window;
      window.resize(260, 1300);
      root->setParentItem(window.contentItem());
      window.show();
      window.grabWindow();
      const qint64 grown = residentBytes() - before;
      root.reset();
      return grown;
    };
    // Warm both paths first so type loading is not counted.
    build(true);
    build(false);
    const qint64 plain = build(false);
    const qint64 voice = build(true);
    if (plain < 0 || voice < 0) state.SkipWithError("rows did not build");
    state.counters["extra_bytes"] = double(voice - plain);
  }
}
BENCHMARK(BM_UnplayedVoiceMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
