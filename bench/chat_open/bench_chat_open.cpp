// Opening a chat in the signed-in window (1280×720, the list beside the chat),
// offscreen on the software back end, against the local service on loopback.
//
// FirstOpen: the first chat opened in a fresh profile (an empty cache folder,
// so GStreamer has no registry yet) with the real media stack in place.
// Targets: the first change on screen within 150 ms of the click, and no
// hold of the UI thread over 50 ms.
// Open/N: later opens with N conversations in the list; 1,000 and 10,000
// should cost the same within 10 %.
//
// Per open: the time from the click to the first frame drawn after it (the
// window draws only when something changed), and the longest the UI thread
// went without turning its event loop in the 2 s after the click (a 1 ms
// heartbeat). The local service runs in the same thread: what it spends on a
// reply counts as a hold too, so the holds are an upper bound.
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLibrary>
#include <QLocale>
#include <QQuickStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>

#include "core/theme/app_fonts.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_controller.h"
#include "local_service/state/conversation_store.h"
#include "support/client_window.h"
#include "zelvo/platform/webrtc.h"

using namespace zelvo;

namespace {

bool runUntil(const std::function<bool()>& done, int ms = 60000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

void runFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The media stack as the webrtc plug-in opens it, from the build's library.
std::shared_ptr<platform::WebRtc> realMediaStack() {
  QLibrary library(QStringLiteral(ZELVO_BENCH_OUT "/libzelvo_webrtc_media.so"));
  if (!library.load()) return nullptr;
  using Create = platform::WebRtc* (*)();
  auto create = reinterpret_cast<Create>(library.resolve("ZelvoWebRtcMediaCreate"));
  return create ? std::shared_ptr<platform::WebRtc>(create()) : nullptr;
}

struct Opening {
  double firstChangeMs = -1;
  double longestHoldMs = 0;
};

// A signed-in window over a service with `extra` more conversations.
struct Session {
  local_service::LocalService service;
  std::unique_ptr<test::ClientWindow> client;
  QString error;

  Session(int extra, std::shared_ptr<platform::WebRtc> media) {
    if (!service.start()) {
      error = QStringLiteral("the service did not start");
      return;
    }
    if (extra > 0) service.state().conversations.seedExtraConversations(extra);
    client = std::make_unique<test::ClientWindow>(
        service, QSize(1280, 720), std::make_shared<test::FakeSecureStorage>(), [media](ProviderContainer& c) {
          if (media) c.overrideValue<platform::WebRtc>(webRtcProvider, media);
        });
    if (!client->started || !client->exposed) {
      error = QStringLiteral("the window did not start");
      return;
    }
    AuthController& auth = client->container.read(authControllerProvider);
    runUntil([&] { return auth.state().status != AuthStatus::Unknown; });
    auth.login(QStringLiteral("anna@zelvo.local"), QString::fromLatin1(local_service::State::kDemoPassword));
    ChatsController& chats = client->container.read(chatsControllerProvider);
    if (!runUntil([&] { return client->router().location() == QLatin1String("/chats") && chats.state().hasLoaded &&
                               !chats.loadInFlight() && rowOf(0); })) {
      error = QStringLiteral("the chat list did not load");
      return;
    }
    runFor(500);
  }

  // The n-th row on screen.
  QQuickItem* rowOf(int n) {
    const QList<Conversation>& list = client->container.read(chatsControllerProvider).state().conversations;
    if (n >= list.size()) return nullptr;
    QQuickItem* row = client->find(QStringLiteral("chatRow_%1").arg(list[n].id));
    return row && row->isVisible() ? row : nullptr;
  }

  Opening open(int n) {
    Opening out;
    QQuickItem* row = rowOf(n);
    if (!row) return out;
    QQuickWindow& window = client->window;
    QElapsedTimer clock;
    bool changed = false;
    auto frames = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
      if (!changed) out.firstChangeMs = double(clock.nsecsElapsed()) / 1e6;
      changed = true;
    });
    QElapsedTimer beat;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
      out.longestHoldMs = std::max(out.longestHoldMs, double(beat.nsecsElapsed()) / 1e6 - 1);
      beat.restart();
    });
    const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    heartbeat.start();
    clock.start();
    beat.start();
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    // The click's own handling counts as a hold too.
    out.longestHoldMs = std::max(out.longestHoldMs, double(beat.nsecsElapsed()) / 1e6);
    beat.restart();
    runFor(2000);
    heartbeat.stop();
    QObject::disconnect(frames);
    return out;
  }
};

void BM_FirstOpen(benchmark::State& state) {
  std::shared_ptr<platform::WebRtc> media = realMediaStack();
  if (!media) {
    state.SkipWithError("no media library in the build");
    return;
  }
  Session session(0, media);
  if (!session.error.isEmpty()) {
    state.SkipWithError(qPrintable(session.error));
    return;
  }
  Opening first;
  for (auto _ : state) {
    first = session.open(1);
    state.SetIterationTime(first.firstChangeMs / 1000);
  }
  state.counters["first_change_ms"] = first.firstChangeMs;
  state.counters["longest_hold_ms"] = first.longestHoldMs;
  // 1 where opening the chat started GStreamer (it wrote its registry).
  state.counters["gst_started"] =
      QDir(qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/gstreamer-1.0")).exists() ? 1 : 0;
}
BENCHMARK(BM_FirstOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Open(benchmark::State& state) {
  Session session(int(state.range(0)), nullptr);
  if (!session.error.isEmpty()) {
    state.SkipWithError(qPrintable(session.error));
    return;
  }
  session.open(4);  // the first open's one-time costs (the chat screen's QML) out of the way
  QList<double> changes, holds;
  int k = 0;
  for (auto _ : state) {
    const Opening o = session.open(1 + k++ % 3);
    state.SetIterationTime(std::max(0.0, o.firstChangeMs) / 1000);
    changes.append(o.firstChangeMs);
    holds.append(o.longestHoldMs);
  }
  std::sort(changes.begin(), changes.end());
  state.counters["first_change_median_ms"] = changes.isEmpty() ? 0 : changes[changes.size() / 2];
  state.counters["longest_hold_ms"] = holds.isEmpty() ? 0 : *std::max_element(holds.begin(), holds.end());
  state.counters["conversations"] =
      double(session.client->container.read(chatsControllerProvider).state().conversations.size());
}
BENCHMARK(BM_Open)->Arg(1000)->Arg(10000)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  // A fresh profile: GStreamer finds no registry of its plug-ins and scans them.
  QTemporaryDir cache;
  qputenv("XDG_CACHE_HOME", cache.path().toLocal8Bit());
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  AppFonts::install();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
