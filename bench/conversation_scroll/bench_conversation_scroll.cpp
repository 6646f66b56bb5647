// The conversation screen over a group of 10,000 messages of mixed kinds,
// scrolled from the newest message up to the oldest (older pages paged in
// as the screen asks for them) and back down, 120 px a frame, on the
// software renderer offscreen, against the local service on a thread of its
// own. Every frame is timed from the scroll step to the window's frame swap;
// reported: the worst, the mean, the 99th percentile, the count over 16 ms,
// and the resident memory at the end, the service's included (aim: no frame
// over 16 ms, within 220 MiB). ZELVO_BENCH_FRAMES=<file> writes every frame;
// ZELVO_SHOT_DIR=<folder> takes a picture of the feed every 500 frames.
// Then wheel scrolling as a hand does it (20 notches a second, up, then a
// quarter of them back down, ending far from the newest message,
// frames paced as the platform paces them): the CPU it costs per second of
// wheeling (aim: under 0.25 s), and the CPU over the 10 s that follow the
// last notch, after a second's grace (aim: under 0.05 s, no frame drawn).
// Any QML warning printed on the way fails the run.
// Under a profiler: ZELVO_BENCH_MESSAGES=<n> for a shorter conversation,
// ZELVO_BENCH_PATIENCE=<factor> to wait that many times longer for the
// feed, the pages and each frame; every frame's work runs inside
// drawScrollFrame (valgrind --tool=callgrind --collect-atstart=no
// --toggle-collect='*drawScrollFrame*' counts the frames' instructions only).
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QWheelEvent>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <time.h>

#include "client_support/quick_bench_main.h"
#include "client_support/signed_in_app.h"
#include "features/conversation/application/messages_controller.h"
#include "local_service/demo/big_conversation.h"
#include "local_service/local_service.h"

namespace {

using namespace zelvo;

double statusMiB(const char* field) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024;
  return 0;
}

// A local service living on its own thread, made and ended there.
struct ServiceThread {
  QThread thread;
  QObject anchor;
  local_service::LocalService* service = nullptr;

  template <class Setup>
  bool run(Setup setup) {
    anchor.moveToThread(&thread);
    thread.start();
    bool ok = false;
    QMetaObject::invokeMethod(
        &anchor,
        [&] {
          service = new local_service::LocalService;
          ok = setup(*service);
        },
        Qt::BlockingQueuedConnection);
    return ok;
  }
  ~ServiceThread() {
    if (thread.isRunning()) {
      QMetaObject::invokeMethod(&anchor, [this] { delete service; }, Qt::BlockingQueuedConnection);
      thread.quit();
      thread.wait();
    }
  }
};

// CPU of the whole process (user and system), in seconds.
double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Warnings printed from QML (bindings, scripts, components), counted; every
// message still goes to the previous handler.
struct QmlWarnings {
  static inline int count = 0;
  static inline QtMessageHandler previous = nullptr;
  static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const bool fromQml = (context.file && QByteArray(context.file).contains(".qml")) || text.contains(QLatin1String(".qml")) ||
                         (context.category && QByteArray(context.category).startsWith("qml")) ||
                         (context.category && QByteArray(context.category) == "js");
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml) ++count;
    if (previous) previous(type, context, text);
  }
  QmlWarnings() { previous = qInstallMessageHandler(&QmlWarnings::handler); }
  ~QmlWarnings() { qInstallMessageHandler(previous); }
};

// How many times longer than usual to wait, for runs under a profiler.
int patience() { return std::max(1, qEnvironmentVariableIntValue("ZELVO_BENCH_PATIENCE")); }

template <class F>
bool spinUntil(F done, int ms) {
  ms *= patience();
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// Milliseconds, one a frame, and what the bench reports of them.
struct Series {
  QList<double> ms;
  double worst() const { return ms.isEmpty() ? 0 : *std::max_element(ms.cbegin(), ms.cend()); }
  double mean() const {
    double sum = 0;
    for (double v : ms) sum += v;
    return ms.isEmpty() ? 0 : sum / double(ms.size());
  }
  int over(double limit) const { return int(std::count_if(ms.cbegin(), ms.cend(), [&](double v) { return v > limit; })); }
  double percentile(double p) const {
    if (ms.isEmpty()) return 0;
    QList<double> sorted = ms;
    std::sort(sorted.begin(), sorted.end());
    return sorted.at(std::min<qsizetype>(sorted.size() - 1, qsizetype(p * double(sorted.size()))));
  }
};

// CPU time of the calling thread, in milliseconds: what a frame cost the
// client's thread, whatever else the machine was doing meanwhile.
double threadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Frames {
  Series wall, cpu;
  // Per frame, for the closer look: whether a page came in it (or had just
  // come), how many rows the view made anew, and how many times the
  // window was drawn in it (more than once: something else asked for frames).
  QList<int> paged, made, drawn;
  void add(double ms, double cpuMs, bool page, int rows, int times) {
    wall.ms.append(ms);
    cpu.ms.append(cpuMs);
    paged.append(page);
    made.append(rows);
    drawn.append(times);
  }
};

// One frame, out of line so that a profiler can count it apart from the waits.
[[gnu::noinline]] void drawScrollFrame(const std::function<void()>& frame) { frame(); }

void BM_ScrollTenThousand(benchmark::State& state) {
  // ZELVO_BENCH_MESSAGES overrides the count, for a quick look under a profiler.
  const int count = qEnvironmentVariableIntValue("ZELVO_BENCH_MESSAGES") > 0
                        ? qEnvironmentVariableIntValue("ZELVO_BENCH_MESSAGES")
                        : int(state.range(0));
  const qreal step = qreal(state.range(1));
  // The service answers on a thread of its own, as a separate process would:
  // building its replies is not the client's frame time.
  QmlWarnings warnings;
  ServiceThread served;
  qint64 cid = 0;
  const bool started = served.run([&](local_service::LocalService& service) {
    cid = local_service::seedBigConversation(service.state().conversations, count);
    return service.start();
  });
  if (!started) return state.SkipWithError("no service");
  const double serviceMiB = statusMiB("VmRSS:");
  local_client::SignedInApp client(*served.service);
  MessagesController& feed = client.container.read(messagesControllerProvider, cid);

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQuickWindow window;
  window.resize(1100, 760);
  window.show();
  QQmlComponent component(&engine);
  component.setData(QByteArray("import Zelvo\nConversationScreen { conversationId: ") + QByteArray::number(cid) + "}\n",
                    QUrl());
  std::unique_ptr<QQuickItem> screen(qobject_cast<QQuickItem*>(component.create()));
  if (!screen) return state.SkipWithError(qPrintable(component.errorString()));
  screen->setParentItem(window.contentItem());
  screen->setSize(window.size());
  if (!spinUntil([&] { return feed.hasData(); }, 20000)) return state.SkipWithError("feed did not load");
  window.grabWindow();
  auto* list = screen->findChild<QQuickItem*>(QStringLiteral("messageList"));
  if (!list) return state.SkipWithError("no list");

  Frames frames;
  int pages = 0;
  int swapped = 0;
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++swapped; }, Qt::DirectConnection);
  // One frame: from the scroll step to the window's frame being swapped,
  // as the running application has it: the step's events (model updates,
  // position reports), polish, the layout of new rows and drawing.
  QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
  const QString shotDir = qEnvironmentVariable("ZELVO_SHOT_DIR");
  auto frame = [&](qreal dy, bool page = false) {
    const int before = swapped;
    const qsizetype rowsBefore = content ? content->childItems().size() : 0;
    const int messagesBefore = feed.state().count();
    QEventLoop wait;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &wait, &QEventLoop::quit, Qt::QueuedConnection);
    const int limit = 2000 * patience();
    QTimer::singleShot(limit, &wait, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    const double cpu0 = threadCpuMs();
    drawScrollFrame([&] {
      if (dy != 0) list->setProperty("contentY", list->property("contentY").toReal() + dy);
      window.update();
      while (swapped == before && t.elapsed() < limit) wait.exec();
    });
    frames.add(double(t.nsecsElapsed()) / 1e6, threadCpuMs() - cpu0, page || feed.state().count() != messagesBefore,
               int(std::max<qsizetype>(0, (content ? content->childItems().size() : 0) - rowsBefore)),
               swapped - before);
    // Rows the view let go of, as the running event loop would delete them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The feed every 500 frames, for a look (the same places on every run).
    if (!shotDir.isEmpty() && frames.wall.ms.size() % 500 == 1)
      window.grabWindow().save(shotDir + QStringLiteral("/scroll-%1.png").arg(frames.wall.ms.size() - 1, 5, 10, QLatin1Char('0')));
  };
  for (auto _ : state) {
    // Upwards first: the newest row is at the bottom, older ones above.
    for (int i = 0; i < 200000; ++i) {
      if (list->property("atYBeginning").toBool()) {
        if (!feed.state().hasMore && !feed.state().isLoadingMore) break;
        const int before = feed.state().count();
        // Waiting for the service is not drawing: the frame after it is.
        if (!spinUntil([&] { return feed.state().count() != before || !feed.state().hasMore; }, 20000))
          return state.SkipWithError("older page did not come");
        ++pages;
        frame(0, true);
        continue;
      }
      frame(-step);
    }
    for (int i = 0; i < 200000 && !list->property("atYEnd").toBool(); ++i) frame(step);
  }
  const double endMiB = statusMiB("VmRSS:");

  // Wheel notches at a hand's pace, three quarters of them up, the rest down.
  QElapsedTimer sinceStart;
  sinceStart.start();
  auto notch = [&](int delta) {
    const QPointF at(list->width() / 2, list->height() / 2);
    QWheelEvent wheel(at, list->mapToScene(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // A notch carries its time as a real one does: without it Qt's own wheel
    // handling sees every notch as the same instant and hardly moves.
    wheel.setTimestamp(ulong(sinceStart.elapsed()));
    QCoreApplication::sendEvent(&window, &wheel);
  };
  // Waits in the event loop, as the application does: asleep until something comes.
  auto runFor = [&](int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  };
  const int wheelSeconds = 8;
  const int notches = wheelSeconds * 20;
  int wheelFrames = swapped;
  const double wheelCpu0 = processCpuSeconds();
  QElapsedTimer wheelClock;
  wheelClock.start();
  {
    QEventLoop loop;
    QTimer pace;
    int sent = 0;
    QObject::connect(&pace, &QTimer::timeout, &loop, [&] {
      notch(sent < notches * 3 / 4 ? 120 : -120);
      if (++sent == notches) loop.quit();
    });
    pace.start(50);
    loop.exec();
  }
  const double wheelCpu = (processCpuSeconds() - wheelCpu0) / (double(wheelClock.elapsed()) / 1000);
  wheelFrames = swapped - wheelFrames;
  // A second's grace for what the last notch set going, then ten of nothing.
  runFor(1000);
  const int idleFrames0 = swapped;
  const double idleCpu0 = processCpuSeconds();
  runFor(10000);
  const double idleCpu = processCpuSeconds() - idleCpu0;
  const int idleFrames = swapped - idleFrames0;

  state.counters["messages"] = feed.state().count();
  state.counters["pages"] = pages;
  state.counters["frames"] = double(frames.wall.ms.size());
  state.counters["worst_frame_ms"] = frames.wall.worst();
  state.counters["mean_frame_ms"] = frames.wall.mean();
  state.counters["p99_frame_ms"] = frames.wall.percentile(0.99);
  state.counters["frames_over_16ms"] = frames.wall.over(16);
  // The same on the client thread's CPU clock: on a busy machine the wall
  // clock also counts the time the thread waited for a core.
  state.counters["worst_frame_cpu_ms"] = frames.cpu.worst();
  state.counters["mean_frame_cpu_ms"] = frames.cpu.mean();
  state.counters["p99_frame_cpu_ms"] = frames.cpu.percentile(0.99);
  state.counters["frames_over_16ms_cpu"] = frames.cpu.over(16);
  state.counters["resident_end_MiB"] = endMiB;
  state.counters["resident_peak_MiB"] = statusMiB("VmHWM:");
  state.counters["service_seeded_MiB"] = serviceMiB;
  state.counters["wheel_cpu_per_s"] = wheelCpu;
  state.counters["wheel_frames"] = wheelFrames;
  state.counters["idle_cpu_s_10s"] = idleCpu;
  state.counters["idle_frames_10s"] = idleFrames;
  state.counters["qml_warnings"] = QmlWarnings::count;
  std::fprintf(stderr, "scroll: frames %lld, over 16 ms %d (on the CPU clock %d), worst %.1f ms (%.1f); wheel %.3f s CPU/s; idle %.3f s CPU, %d frames; %d QML warnings\n",
               qlonglong(frames.wall.ms.size()), frames.wall.over(16), frames.cpu.over(16), frames.wall.worst(),
               frames.cpu.worst(), wheelCpu, idleCpu, idleFrames, QmlWarnings::count);
  if (QmlWarnings::count > 0) state.SkipWithError("QML warnings were printed");
  if (qEnvironmentVariableIsSet("ZELVO_BENCH_FRAMES")) {
    // Every frame's time, one a line, for a closer look: milliseconds on
    // the wall clock and on the thread's CPU clock, 1 when a page came, the rows made anew, the times it was drawn.
    QFile out(qEnvironmentVariable("ZELVO_BENCH_FRAMES"));
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
      for (qsizetype k = 0; k < frames.wall.ms.size(); ++k)
        out.write(QByteArray::number(frames.wall.ms.at(k), 'f', 3) + ' ' + QByteArray::number(frames.cpu.ms.at(k), 'f', 3) +
                  ' ' + QByteArray::number(frames.paged.at(k)) + ' ' +
                  QByteArray::number(frames.made.at(k)) + ' ' + QByteArray::number(frames.drawn.at(k)) + '\n');
  }
}
BENCHMARK(BM_ScrollTenThousand)->Args({10000, 120})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // A frame as soon as one is asked for: the offscreen platform would pace
  // them at its nominal refresh, and the wait is not the frame's cost.
  if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME")) qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
  return zelvo::local_client::quickBenchmarkMain(argc, argv);
}
