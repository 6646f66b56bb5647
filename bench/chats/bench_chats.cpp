// The chat list with 1,000 conversations: reading the reply, the new-message
// check, a local read mark (a whole new state), and a full reload through the
// controller against the local service on loopback.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <qcoro/qcorotask.h>

#include "client_support/local_client.h"
#include "core/network/api_client.h"
#include "core/providers/platform_providers.h"
#include "core/storage/token_storage.h"
#include "features/auth/application/auth_controller.h"
#include "features/chats/application/chats_controller.h"
#include "features/chats/data/chats_repository.h"
#include "local_service/local_service.h"
#include "zelvo/platform/secure_storage.h"

using namespace zelvo;

namespace {

// The list is measured in pieces and as a whole. listReply() has a seeded service write its JSON
// and keeps only the bytes, so the parsing, memory and new-message benchmarks time no network.
// Client keeps a service running, signs in as the same user the data was seeded for and waits for
// the first load, after which the controller can be timed. Waiting is done by runUntil(), which
// turns the event loop that the requests depend on.
constexpr qint64 kMe = 1;

// The demo data plus extra chats, topped up to count conversations.
void seed(local_service::LocalService& service, int count) {
  auto& store = service.state().conversations;
  // Only the difference is added: with 12 conversations present and a count of 1000, 988 are
  // seeded. Nothing is removed when there are already more.
  const int have = int(store.listFor(kMe, false).size());
  if (have < count) store.seedExtraConversations(count - have, kMe);
}

QByteArray listReply(int count) {
  local_service::LocalService service;
  service.start();
  seed(service, count);
  auto& store = service.state().conversations;
  QJsonArray data;
  for (const auto* c : store.listFor(kMe, false)) {
    // seed() can leave more than count, so the surplus is cut here: with 12 present and a count of
    // 10, the reply has 10.
    if (data.size() == count) break;
    data.append(store.conversationJson(*c, kMe));
  }
  return QJsonDocument(QJsonObject{{"data", data}}).toJson(QJsonDocument::Compact);
}

// There is no time limit, so done must become true through work on the event loop. The condition
// is tested again after each pass, which handles events for about 5 ms at most.
void runUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_ParseList(benchmark::State& state) {
  const QByteArray bytes = listReply(int(state.range(0)));
  for (auto _ : state) {
    // Both steps are timed, from bytes to JSON and from JSON to conversations.
    const QJsonObject reply = QJsonDocument::fromJson(bytes).object();
    QList<Conversation> list = ChatsRepository::parseList(reply);
    benchmark::DoNotOptimize(list);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_ParseList)->Arg(1000)->Unit(benchmark::kMillisecond);

// Heap memory that a held list of parsed conversations takes (the reply's
// bytes and JSON freed, as after a load).
qint64 heapInUse() { return qint64(mallinfo2().uordblks); }

void BM_HeldListMemory(benchmark::State& state) {
  const QByteArray bytes = listReply(int(state.range(0)));
  double delta = 0;
  for (auto _ : state) {
    const qint64 before = heapInUse();
    // The document and object are temporaries that are gone at the end of this statement, and
    // bytes was allocated before the first reading, so the difference is what the list itself
    // keeps.
    QList<Conversation> held =
        ChatsRepository::parseList(QJsonDocument::fromJson(bytes).object());
    delta = double(heapInUse() - before);
    benchmark::DoNotOptimize(held);
  }
  state.counters["held_MB"] = delta / (1024.0 * 1024.0);
}
// The counter holds the last iteration's difference, not a mean, so one iteration is enough.
BENCHMARK(BM_HeldListMemory)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_NewMessageCheck(benchmark::State& state) {
  const QList<Conversation> list =
      ChatsRepository::parseList(QJsonDocument::fromJson(listReply(int(state.range(0)))).object());
  // The list and input are prepared once, and decideSound() is called without a controller, so the
  // loop times the decision alone.
  ChatsController::SoundInput input;
  input.me = kMe;
  input.firstLoadDone = true;
  for (auto _ : state) {
    auto decision = ChatsController::decideSound(list, input);
    benchmark::DoNotOptimize(decision);
  }
}
BENCHMARK(BM_NewMessageCheck)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A client signed in against the local service, its list loaded.
struct Client {
  // Declared before the container so that it is destroyed after it: the controllers read from the
  // container go before the service they talk to.
  local_service::LocalService service;
  ProviderContainer container;
  ChatsController* chats = nullptr;

  // The order matters: the data is seeded before the session starts, so the first load brings the
  // full list, and the chats controller is read only once the sign-in status is known. The pointer
  // kept in chats belongs to the container.
  explicit Client(int count) {
    service.start();
    seed(service, count);
    local_client::useLocalSession(container, service, kMe);
    AuthController& auth = container.read(authControllerProvider);
    runUntil([&] { return auth.state().status != AuthStatus::Unknown; });
    chats = &container.read(chatsControllerProvider);
    runUntil([&] { return !chats->loadInFlight(); });
  }
};

void BM_MarkReadLocally(benchmark::State& state) {
  Client client(int(state.range(0)));
  const ChatsState& s = client.chats->state();
  // Takes the chat in the middle, index 500 of 1000, and marks that same one in each iteration.
  // value() gives a default Conversation instead of failing if the list is empty.
  const qint64 id = s.conversations.value(s.count() / 2).id;
  for (auto _ : state) client.chats->markReadLocally(id);
  state.counters["conversations"] = double(s.count());
}
BENCHMARK(BM_MarkReadLocally)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_Reload(benchmark::State& state) {
  Client client(int(state.range(0)));
  for (auto _ : state) {
    bool done = false;
    // The pointers are parameters, not captures: parameters are copied into the coroutine's frame,
    // while captures would go with the temporary lambda at the first suspension. The returned task
    // is dropped, as a QCoro task starts at once and runs on without it. done outlives the
    // coroutine's write because runUntil() waits for it.
    [](ChatsController* chats, bool* done) -> QCoro::Task<void> {
      co_await chats->refresh();
      *done = true;
    }(client.chats, &done);
    runUntil([&] { return done; });
  }
  state.counters["conversations"] = double(client.chats->state().count());
}
// Much of a reload may be spent waiting for the loopback reply, which CPU time would miss, so
// wall-clock time is used.
BENCHMARK(BM_Reload)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  // Initialize() has taken out the flags it knows, so whatever is left is a mistake, and the run
  // ends with 1 instead of ignoring it.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
