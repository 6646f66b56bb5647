// Realtime events per second with 50 subscribed channels: frames through
// parse, name shortening and publishing to a listener, first fed straight to
// the client's frame handler, then over a loopback socket from the local
// service's realtime server.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "core/realtime/pusher_client.h"
#include "core/realtime/realtime_service.h"
#include "local_service/realtime/realtime_server.h"

using namespace zelvo;

namespace {

constexpr int kChannels = 50;

// Index 0 is the one user channel; 1 to 49 are conversations.
QString channelName(int i) {
  return i == 0 ? QStringLiteral("private-user.1") : QStringLiteral("private-conversation.%1").arg(i);
}

// What the service sends most: message events, with the usual name forms.
QStringList sampleFrames() {
  // 200 frames cover each pairing of name and channel twice, as the pairs repeat after 100. The
  // user channel comes at 0, 50, 100 and 150, with MessageSent at 0 and 100 only.
  static const char* names[] = {"App\\Events\\MessageSent", ".MessageUpdated", "UserTyping", "conversation.read"};
  QStringList frames;
  for (int i = 0; i < 200; ++i) {
    const QJsonObject data{{"id", 100000 + i}, {"conversation_id", i % kChannels}, {"userId", i % 7}};
    // The data member is a string holding JSON, not an object, as in the Pusher protocol, so a
    // reader has to decode twice.
    const QJsonObject frame{{"event", names[i % 4]},
                            {"channel", channelName(i % kChannels)},
                            {"data", QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}};
    frames << QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
  }
  return frames;
}

// Fills the client's signer argument in the benchmark that never connects.
QCoro::Task<QString> noAuth(QString, QString) { co_return QString(); }

// A consumer like the chat list: looks at the name and the channel.
struct Listener {
  qint64 userChannel = 0;
  qint64 other = 0;
  // Each event raises exactly one counter, so their sum is the number delivered.
  void take(const PusherEvent& e) {
    if (e.channel.startsWith(QLatin1String("private-user.")) && e.event == QLatin1String("MessageSent")) ++userChannel;
    else ++other;
  }
};

void BM_FrameHandler(benchmark::State& state) {
  RealtimeEventStream serviceEvents;  // the service's stream the client forwards to
  // The address is never used, because connect is not called: frames go straight into handleFrame.
  PusherClient client(&noAuth, QStringLiteral("ws://127.0.0.1:1/app/k"));
  for (int i = 0; i < kChannels; ++i) client.subscribe(channelName(i));
  QObject::connect(&client.events(), &RealtimeEventStream::received, &serviceEvents, &RealtimeEventStream::add);
  Listener listener;
  QObject::connect(&serviceEvents, &RealtimeEventStream::received, [&](const PusherEvent& e) { listener.take(e); });
  const QStringList frames = sampleFrames();
  qsizetype i = 0;
  for (auto _ : state) {
    client.handleFrame(frames[i]);
    // The library picks the iteration count, so the 200 frames are reused in a circle.
    if (++i == frames.size()) i = 0;
  }
  benchmark::DoNotOptimize(listener.other);
  // Items count the frames fed in, while events/s counts those that reached the listener; a gap
  // between the two rates means frames were not passed on.
  state.SetItemsProcessed(state.iterations());
  state.counters["events/s"] = benchmark::Counter(double(listener.userChannel + listener.other), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FrameHandler);

// Arguments are taken by value so the coroutine owns them. The QPointer turns null once the server
// is destroyed, so a late call does not touch a dead object.
QCoro::Task<QString> signWith(QPointer<local_service::RealtimeServer> server, QString channel, QString socketId) {
  co_return server ? server->authFor(socketId, channel) : QString();
}

// Events broadcast by the server and read off a real socket, in batches.
void BM_Loopback(benchmark::State& state) {
  // Declared before the client, so it is destroyed after it.
  local_service::RealtimeServer server;
  if (!server.listen()) {
    state.SkipWithError("cannot listen");
    return;
  }
  QPointer<local_service::RealtimeServer> guard(&server);
  PusherClient client([guard](QString c, QString s) { return signWith(guard, c, s); },
                      server.url() + QStringLiteral("?protocol=7&client=zelvo&version=1.0"));
  for (int i = 0; i < kChannels; ++i) client.subscribe(channelName(i));
  client.connect();
  QElapsedTimer wait;
  wait.start();
  // Server and client share this thread, so neither advances unless the wait below processes
  // events. It gives up after 5 seconds, and the check that follows tells success from timeout.
  auto allSubscribed = [&] {
    for (int i = 0; i < kChannels; ++i)
      if (!server.isSubscribed(channelName(i))) return false;
    return true;
  };
  while (!allSubscribed() && wait.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  if (!allSubscribed()) {
    state.SkipWithError("not subscribed");
    return;
  }
  qint64 received = 0;
  // Connected only after all subscriptions are in place, so events from the setup are not counted.
  QObject::connect(&client.events(), &RealtimeEventStream::received, [&](const PusherEvent&) { ++received; });
  const int batch = int(state.range(0));
  const QJsonObject data{{"id", 123456}, {"conversation_id", 7}};
  qint64 sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i)
      server.broadcastEvent(channelName(i % kChannels), QStringLiteral("MessageSent"), data);
    // Both totals run on across iterations: after the second batch of 500 the wait is for 1000.
    // Each iteration thus ends with its whole batch received.
    sent += batch;
    while (received < sent) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  state.SetItemsProcessed(sent);
  state.counters["events/s"] = benchmark::Counter(double(received), benchmark::Counter::kIsRate);
}
// A batch of 500 puts 10 events on each channel. Rates use wall-clock time, because waiting on the
// socket takes little processor time.
BENCHMARK(BM_Loopback)->Arg(500)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Must exist before the benchmarks run, as sockets and event processing depend on it.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows, so whatever remains is a mistyped option and stops
  // the run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
