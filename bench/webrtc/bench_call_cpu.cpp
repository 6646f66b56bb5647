// What a one-to-one 640x480 video call costs each party: two clients, each
// a process of its own with the application's window (offscreen, drawn in
// software) signed in to the local service, which this program runs; test
// sources; loopback only (the program seals itself and its parties into a
// network namespace holding only loopback). Each party reports the CPU it
// spent per minute of the call once both pictures flow, where it went by
// thread, its threads before, during and after the call, and its CPU while
// idle after the call. The caller hangs up once both have counted.
//   bench_call_cpu [--benchmark_filter=...]   (ZELVO_BENCH_CALL_SECONDS, default 60)
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

// First: its helpers name the platform's types unqualified.
#include "plugins/webrtc/webrtc_parties.h"

#include "core/theme/app_fonts.h"
#include "app/zelvo_app.h"
#include "client_support/local_client.h"
#include "core/network/api_client.h"
#include "core/providers/platform_providers.h"
#include "core/realtime/realtime_service.h"
#include "core/storage/token_storage.h"
#include "features/calls/application/call_controller.h"
#include "local_service/local_service.h"
#include "local_service/realtime/realtime_server.h"
#include "support/loopback_netns.h"
#include "support/quick_find.h"
#include "zelvo/engine/allocator.h"

using namespace zelvo;

namespace {

constexpr qint64 kCaller = 1, kCallee = 2;

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Each thread's name and its CPU so far in clock ticks, by thread id.
struct ThreadTimes {
  QMap<int, QPair<QString, qint64>> byId;

  static ThreadTimes now() {
    ThreadTimes out;
    DIR* d = opendir("/proc/self/task");
    if (!d) return out;
    while (dirent* e = readdir(d)) {
      const int tid = atoi(e->d_name);
      if (tid <= 0) continue;
      QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
      if (!stat.open(QIODevice::ReadOnly)) continue;
      const QByteArray line = stat.readAll();
      const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
      if (open < 0 || close < open) continue;
      const QList<QByteArray> fields = line.mid(close + 2).split(' ');
      if (fields.size() < 13) continue;  // state is field 3; utime 14 and stime 15
      out.byId.insert(tid, {QString::fromUtf8(line.mid(open + 1, close - open - 1)),
                            fields[11].toLongLong() + fields[12].toLongLong()});
    }
    closedir(d);
    return out;
  }
  int count() const { return int(byId.size()); }
  QJsonObject names() const {
    QMap<QString, int> n;
    for (const auto& v : byId) ++n[v.first];
    QJsonObject out;
    for (auto it = n.cbegin(); it != n.cend(); ++it) out.insert(it.key(), it.value());
    return out;
  }
};

// CPU seconds by thread name (numbers folded: "queue3:src" counts as "queueN:src").
QJsonObject cpuByThread(const ThreadTimes& before, const ThreadTimes& after, double perMinute) {
  const double tick = double(sysconf(_SC_CLK_TCK));
  QMap<QString, double> sums;
  for (auto it = after.byId.cbegin(); it != after.byId.cend(); ++it) {
    const qint64 was = before.byId.contains(it.key()) ? before.byId.value(it.key()).second : 0;
    QString name = it.value().first;
    name.replace(QRegularExpression(QStringLiteral("[0-9]+")), QStringLiteral("N"));
    sums[name] += double(it.value().second - was) / tick * perMinute;
  }
  QList<QPair<double, QString>> sorted;
  for (auto it = sums.cbegin(); it != sums.cend(); ++it)
    if (it.value() >= 0.05) sorted << qMakePair(it.value(), it.key());
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QJsonObject out;
  for (const auto& [seconds, name] : sorted) out.insert(name, std::round(seconds * 100) / 100);
  return out;
}

// Runs the event loop until done or ms have passed; sleeps between events
// (the tick wakes it to ask), as a spinning wait would count in the figures.
bool waitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  QTimer tick;
  tick.start(50);
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void pause(int ms) { waitFor([] { return false; }, ms); }

// ---- one party, in a process of its own ----

int runParty(int argc, char** argv, bool caller) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  AppFonts::install();
  const QString base = qEnvironmentVariable("ZELVO_BENCH_BASE");
  const int seconds = qEnvironmentVariableIntValue("ZELVO_BENCH_CALL_SECONDS");
  auto rtc = test::loadWebRtc();
  if (!rtc || !rtc->isAvailable()) return 3;
  auto settings = test::loopbackSettings();
  settings.testVideoWidth = 640;
  settings.testVideoHeight = 480;
  settings.testVideoFrameRate = 30;
  rtc->setSettings(settings);

  ProviderContainer container;
  auto store = std::make_shared<local_client::MemorySecureStorage>();
  store->values.insert(TokenStorage::kKey, qEnvironmentVariable("ZELVO_BENCH_TOKEN"));
  container.overrideValue<platform::SecureStorage>(secureStorageProvider, store);
  container.overrideWith<ApiClient>(apiClientProvider, [base](ProviderContainer& c) {
    return std::make_shared<ApiClient>(c.readShared(tokenStorageProvider), base);
  });
  container.overrideValue<platform::WebRtc>(webRtcProvider, rtc);
  QQuickWindow window;
  QQmlEngine engine;
  window.resize(1100, 760);
  auto zelvo = std::make_unique<ZelvoApp>(container, &engine, &window);
  QString error;
  if (!zelvo->start(&error)) {
    std::fprintf(stderr, "party: %s\n", qPrintable(error));
    return 4;
  }
  window.show();
  const auto find = [&](const char* name) { return test::findItem(window.contentItem(), QString::fromLatin1(name)); };
  CallController& calls = container.read(callControllerProvider);
  pause(3000);  // signed in, the chat list loaded, the realtime channel up
  const ThreadTimes beforeCall = ThreadTimes::now();
  std::printf("ready\n");
  std::fflush(stdout);

  if (caller) {
    calls.startCall(User{.id = kCallee, .name = QStringLiteral("Борис")}, true);
  } else {
    if (!waitFor([&] { return calls.state().phase == CallPhase::Ringing; }, 30000)) return 5;
    calls.accept(true);
  }
  // Both pictures drawn: the other side's (the active call's remote view,
  // not a view of any other screen) and the own preview.
  const auto view = [&](const char* surface, const char* name) -> QQuickItem* {
    QQuickItem* face = find("activeFace");
    return face ? test::findItem(test::findItem(face, QString::fromLatin1(surface)), QString::fromLatin1(name))
                : nullptr;
  };
  const auto painted = [&](QQuickItem* v) { return v ? v->property("paintCount").toInt() : 0; };
  if (!waitFor([&] {
        return painted(view("remoteVideo", "callVideoView")) > 10 && painted(view("localPreview", "localVideoView")) > 10;
      }, 30000))
    return 6;
  pause(2000);

  // Counted on the views found now: a view replaced or gone before the end
  // fails the run rather than reading another view's count.
  const QPointer<QQuickItem> remote = view("remoteVideo", "callVideoView");
  const QPointer<QQuickItem> local = view("localPreview", "localVideoView");
  const ThreadTimes start = ThreadTimes::now();
  const double cpu0 = processCpuSeconds();
  const int remote0 = painted(remote), local0 = painted(local);
  QElapsedTimer wall;
  wall.start();
  pause(seconds * 1000);
  const double elapsed = wall.elapsed() / 1000.0;
  const double perMinute = 60.0 / elapsed;
  const double cpu = (processCpuSeconds() - cpu0) * perMinute;
  const ThreadTimes end = ThreadTimes::now();
  const bool steady = calls.state().phase == CallPhase::Active && remote && local &&
                      remote == view("remoteVideo", "callVideoView") && local == view("localPreview", "localVideoView");
  if (!steady) {
    std::fprintf(stderr, "party: the call or its views did not stay for the count (phase %d, views %s %s)\n",
                 int(calls.state().phase), remote ? "kept" : "gone", local ? "kept" : "gone");
    return 8;
  }
  QJsonObject out{{"party", caller ? "caller" : "callee"},
                  {"cpu_s_per_min", cpu},
                  {"remote_drawn_fps", (painted(remote) - remote0) / elapsed},
                  {"local_drawn_fps", (painted(local) - local0) / elapsed},
                  {"threads_before_call", beforeCall.count()},
                  {"threads_in_call", end.count()},
                  {"thread_names_in_call", end.names()},
                  {"by_thread_s_per_min", cpuByThread(start, end, perMinute)}};

  // The caller hangs up once both parties have counted (the program says so
  // on its input): a hang-up within the other's count ended its call early.
  std::printf("counted\n");
  std::fflush(stdout);
  if (caller) {
    bool go = false;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
      char c = 0;
      go = ::read(STDIN_FILENO, &c, 1) != 1 || c == '\n' || go;
    });
    if (!waitFor([&] { return go; }, 60000)) return 9;
    calls.hangup();
  }
  // Both wait for the ended card to go, then sit idle.
  if (!waitFor([&] { return calls.state().phase == CallPhase::Idle && !find("CallScreen"); }, 30000)) return 7;
  pause(3000);
  const ThreadTimes idle0 = ThreadTimes::now();
  const double idleCpu0 = processCpuSeconds();
  wall.restart();
  pause(10000);
  out.insert("idle_cpu_s_per_min", (processCpuSeconds() - idleCpu0) * 60000.0 / double(wall.elapsed()));
  const ThreadTimes idle1 = ThreadTimes::now();
  out.insert("threads_after_call", idle1.count());
  out.insert("thread_names_after_call", idle1.names());
  out.insert("thread_names_before_call", beforeCall.names());
  out.insert("idle_by_thread_s_per_min", cpuByThread(idle0, idle1, 60000.0 / double(wall.elapsed())));
  std::printf("result %s\n", QJsonDocument(out).toJson(QJsonDocument::Compact).constData());
  std::fflush(stdout);
  zelvo.reset();
  return 0;
}

// ---- the benchmark: the service here, the parties as children ----

struct PartyProcess {
  QProcess process;
  QByteArray output;
  QJsonObject result;
  bool ready() const { return output.contains("ready\n"); }
  bool counted() const { return output.contains("counted\n"); }
};

void startParty(PartyProcess& p, local_service::LocalService& service, qint64 user, const QString& role) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("ZELVO_BENCH_BASE"), service.baseUrl());
  env.insert(QStringLiteral("ZELVO_BENCH_TOKEN"), service.state().issueToken(user));
  p.process.setProcessEnvironment(env);
  p.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QObject::connect(&p.process, &QProcess::readyReadStandardOutput, &p.process, [&p] {
    p.output += p.process.readAllStandardOutput();
    const qsizetype at = p.output.indexOf("result ");
    if (at >= 0 && p.result.isEmpty() && p.output.indexOf('\n', at) > at)
      p.result = QJsonDocument::fromJson(p.output.mid(at + 7, p.output.indexOf('\n', at) - at - 7)).object();
  });
  p.process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--party=") + role});
}

void BM_OneToOneVideoCallCpuPerParty(benchmark::State& state) {
  for (auto _ : state) {
    local_service::LocalService service;
    if (!service.start()) return state.SkipWithError("no local service");
    auto* server = local_service::RealtimeServer::of(service);
    PartyProcess callee, caller;
    startParty(callee, service, kCallee, QStringLiteral("callee"));
    const QString channel = RealtimeService::userChannel(kCallee);
    if (!waitFor([&] { return callee.ready() && server->isSubscribed(channel); }, 60000))
      return state.SkipWithError("the callee did not come up");
    startParty(caller, service, kCaller, QStringLiteral("caller"));
    const int seconds = qEnvironmentVariableIntValue("ZELVO_BENCH_CALL_SECONDS");
    bool toldToHangUp = false;
    const bool done = waitFor(
        [&] {
          if (!toldToHangUp && caller.counted() && callee.counted()) {
            caller.process.write("\n");
            toldToHangUp = true;
          }
          return caller.process.state() == QProcess::NotRunning && callee.process.state() == QProcess::NotRunning;
        },
        (seconds + 120) * 1000);
    if (!done || caller.result.isEmpty() || callee.result.isEmpty()) {
      caller.process.kill();
      callee.process.kill();
      caller.process.waitForFinished();
      callee.process.waitForFinished();
      return state.SkipWithError(qPrintable(QStringLiteral("a party failed (exit %1, %2)")
                                                .arg(caller.process.exitCode())
                                                .arg(callee.process.exitCode())));
    }
    for (const auto* p : {&caller, &callee}) {
      const QString party = p->result.value(QLatin1String("party")).toString();
      std::fprintf(stderr, "%s\n", QJsonDocument(p->result).toJson(QJsonDocument::Indented).constData());
      for (const char* key : {"cpu_s_per_min", "idle_cpu_s_per_min", "remote_drawn_fps", "threads_in_call",
                              "threads_after_call"})
        state.counters[(party + QLatin1Char('_') + QLatin1String(key)).toStdString()] =
            p->result.value(QLatin1String(key)).toDouble();
    }
  }
}
BENCHMARK(BM_OneToOneVideoCallCpuPerParty)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  zelvo::engine::limitAllocatorArenas();
  if (qEnvironmentVariableIsEmpty("ZELVO_BENCH_CALL_SECONDS")) qputenv("ZELVO_BENCH_CALL_SECONDS", "60");
  for (int i = 1; i < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg.startsWith("--party=")) return runParty(argc, argv, arg == "--party=caller");
  }
  if (!zelvo::test::enterLoopbackOnlyNetwork()) return zelvo::test::kSkipExitCode;
  QCoreApplication app(argc, argv);
  if (qEnvironmentVariableIsEmpty("ZELVO_OUT"))
    qputenv("ZELVO_OUT", (QCoreApplication::applicationDirPath() + QStringLiteral("/../out")).toUtf8());
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
