// The conversation feed: state updates on a feed of 5,000 messages (sync of
// the newest page, older page, removal), a burst of 200 realtime events
// against the local service, the memory of 5,000 loaded messages and the
// resident growth of a 512 MB upload streamed from disk.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <malloc.h>

#include <qcoro/qcorotask.h>

#include "client_support/local_client.h"
#include "core/network/api_client.h"
#include "core/realtime/realtime_service.h"
#include "core/storage/token_storage.h"
#include "features/conversation/application/conversation_queries.h"
#include "features/conversation/application/feed_merge.h"
#include "features/conversation/application/messages_controller.h"
#include "features/conversation/data/conversation_repository.h"
#include "features/stickers/data/stickers_repository.h"
#include "local_service/state/conversation_store.h"
#include "local_service/local_service.h"
#include "zelvo/platform/secure_storage.h"

using namespace zelvo;

namespace {

// Runs two kinds of measurement. The list updates work on plain values with no service: a fresh
// copy of the feed is prepared for an iteration, then moved and changed, and only that last step
// is timed by hand. The burst and memory benchmarks start a Live, which joins a local service to a
// client signed in as user 1, and page in the big group's history. The upload goes to a bare
// socket server that drops the body. Resident sizes come from the process's own status under /proc
// and are handled in bytes.
qint64 procField(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  // The kernel gives these fields in kB: "VmRSS: 2048 kB" becomes 2,097,152. A field that is not
  // found gives 0.
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() * 1024;
  return 0;
}
qint64 resident() { return procField("VmRSS:"); }
qint64 peakResident() { return procField("VmHWM:"); }
// Writing 5 sets the kernel's high-water mark back to the current resident size. Without it
// peakResident() would still report the highest point of earlier work.
void resetPeak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

template <class F>
bool spinUntil(F done, int ms = 30000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// Apart from the time, the fields follow from the id: 10000 gets user 5, as 10000 % 7 is 4. Names
// and bodies are built per call, so messages do not share string buffers.
Message makeMessage(qint64 id) {
  Message m;
  m.id = id;
  m.conversationId = 1;
  User u;
  u.id = id % 7 + 1;
  u.name = QStringLiteral("Участник %1").arg(u.id);
  m.user = u;
  m.body = QStringLiteral("Сообщение номер %1 с текстом средней длины, как в обычной переписке").arg(id);
  m.createdAt = QDateTime::currentDateTimeUtc();
  return m;
}

// Newest first: ids from `newest` down.
QList<Message> makeFeed(qint64 newest, int count) {
  QList<Message> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) out << makeMessage(newest - i);
  return out;
}

// Each update takes the held list out of the state and changes it in place
// (the controller's own path); a fresh unshared copy is made outside timing.
QList<Message> unshared(const QList<Message>& feed) {
  QList<Message> copy;
  // Appending one by one gives the list its own buffer; a plain copy would share it, and the first
  // write in the timed part would copy 5,000 messages. The 64 spare places are room for the 30
  // that BM_OlderPageAppend adds.
  copy.reserve(feed.size() + 64);
  for (const Message& m : feed) copy.append(m);
  return copy;
}

// arg 0: the first sync after the list was built by appends (it regrows once,
// moving every message); arg 1: a feed that has taken a sync before (room at
// its front), the steady state.
void BM_SyncOf30With2New(benchmark::State& state) {
  const bool warm = state.range(0) == 1;
  const QList<Message> feed = makeFeed(10000, 5000);
  MessagePage page;
  // Both cases bring two new messages. Cold, the feed tops out at 10000 and the page holds 10002
  // to 9973, so 28 overlap. Warm, the earlier page has already added 10001, and 10003 to 9974 adds
  // 10002 and 10003.
  page.messages = makeFeed(warm ? 10003 : 10002, 30);
  page.hasMore = true;
  MessagePage earlier;  // one new message, taken before
  earlier.messages = makeFeed(10001, 30);
  const QSet<qint64> removed;
  for (auto _ : state) {
    MessagesState s;
    s.messages = unshared(feed);
    if (warm) feed::mergeLatestInto(s.messages, earlier, removed);
    QElapsedTimer t;
    t.start();
    // Moving keeps a single owner of the buffer, so the merge can change it in place; a copy here
    // would make it detach first.
    MessagesState next = std::move(s);
    auto r = feed::mergeLatestInto(next.messages, page, removed);
    benchmark::DoNotOptimize(r.newer);
    benchmark::DoNotOptimize(next.messages.size());
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    next = MessagesState{};  // the feed lives on; its end is not the update's cost
  }
}
BENCHMARK(BM_SyncOf30With2New)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_OlderPageAppend(benchmark::State& state) {
  const QList<Message> feed = makeFeed(10000, 5000);
  // Ids 5000 to 4971 join right below the feed's last id, 5001, with no overlap.
  const QList<Message> older = makeFeed(5000, 30);
  const QSet<qint64> removed;
  for (auto _ : state) {
    MessagesState s;
    s.messages = unshared(feed);
    QElapsedTimer t;
    t.start();
    MessagesState next = std::move(s);
    feed::appendOlderInto(next.messages, older, removed);
    benchmark::DoNotOptimize(next.messages.size());
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    next = MessagesState{};
  }
}
BENCHMARK(BM_OlderPageAppend)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_Removal(benchmark::State& state) {
  const QList<Message> feed = makeFeed(10000, 5000);
  for (auto _ : state) {
    MessagesState s;
    s.messages = unshared(feed);
    QElapsedTimer t;
    t.start();
    MessagesState next = std::move(s);
    // Id 7500 sits at index 2,500 of the 5,000, so this is a removal from the middle.
    benchmark::DoNotOptimize(feed::removeInto(next.messages, 7500));
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    next = MessagesState{};
  }
}
BENCHMARK(BM_Removal)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The service, a signed-in REST client and the big demo group.
struct Live {
  local_service::LocalService service;
  std::shared_ptr<TokenStorage> tokens;
  std::shared_ptr<ApiClient> api;
  std::shared_ptr<ConversationRepository> repository;
  std::shared_ptr<RealtimeService> realtime;
  qint64 big = 0;

  bool start() {
    if (!service.start()) return false;
    auto store = std::make_shared<local_client::MemorySecureStorage>();
    // The token is put in the store before the client is built on it, so no login request is
    // needed to act as user 1.
    store->values.insert(QString::fromLatin1(TokenStorage::kKey), service.state().issueToken(1));
    tokens = std::make_shared<TokenStorage>(store);
    api = std::make_shared<ApiClient>(tokens, service.baseUrl());
    repository = std::make_shared<ConversationRepository>(api);
    realtime = std::make_shared<RealtimeService>(api);
    auto& store2 = service.state().conversations;
    // Keeps the first conversation that has user 1 as a member and at least 5,000 messages; with
    // none, big stays 0 and start() fails.
    for (qint64 id : store2.conversationIds()) {
      const auto* c = store2.conversation(id);
      if (c && c->isMember(1) && c->messages.size() >= 5000 && !big) big = id;
    }
    return big != 0;
  }

  std::unique_ptr<MessagesController> controller(std::shared_ptr<ConversationHeader>& header,
                                                  std::shared_ptr<TopicSelection>& topic) {
    header = std::make_shared<ConversationHeader>(repository, big);
    topic = std::make_shared<TopicSelection>();
    MessagesController::Deps deps;
    deps.repository = repository;
    deps.stickers = std::make_shared<StickersRepository>(api);
    deps.header = header;
    deps.topic = topic;
    deps.realtime = realtime;
    deps.myUserId = [] { return std::optional<qint64>(1); };
    deps.refreshChats = [] {};
    deps.pinsChanged = [] {};
    return std::make_unique<MessagesController>(big, std::move(deps));
  }

  // Pages back until the whole history is held.
  bool loadAll(MessagesController& c) {
    if (!spinUntil([&] { return c.hasData(); })) return false;
    while (c.state().hasMore) {
      const int before = c.state().count();
      // The wait relies on loadMore() raising isLoadingMore before it returns; if it did not, the
      // wait would end at once and the unchanged count would read as failure. That count check
      // also keeps a page that brings nothing from looping forever.
      c.loadMore();
      if (!spinUntil([&] { return !c.state().isLoadingMore; })) return false;
      if (c.state().count() == before) return false;
    }
    return true;
  }

  int pageRequests() const {
    const QString path = QStringLiteral("/api/v1/conversations/%1/messages").arg(big);
    int n = 0;
    for (const auto& r : service.requests())
      if (r.method == "GET" && r.path == path) ++n;
    return n;
  }
};

void BM_EventBurst(benchmark::State& state) {
  Live live;
  if (!live.start()) {
    state.SkipWithError("no local service or big group");
    return;
  }
  std::shared_ptr<ConversationHeader> header;
  std::shared_ptr<TopicSelection> topic;
  auto c = live.controller(header, topic);
  if (!live.loadAll(*c)) {
    state.SkipWithError("feed did not load");
    return;
  }
  const QString channel = RealtimeService::conversationChannel(live.big);
  int maxRequests = 0;
  for (auto _ : state) {
    // A copy from before the burst: its indices stay put while the controller drops messages, so
    // the removals take their ids from places 100 to 149.
    const QList<Message> shown = c->state().messages;
    live.service.clearLog();
    int rounds = 0;
    const auto counting = QObject::connect(c.get(), &MessagesController::syncRoundDone, [&rounds] { ++rounds; });
    QElapsedTimer t;
    t.start();
    int removals = 0;
    for (int i = 0; i < 200; ++i) {
      // Of the 200 events, i % 4 gives 50 deletions (0), 50 sent messages (2) and 100 others (1
      // and 3), of which 25 are typing notices (i % 8 is 1) and 75 read marks.
      const int k = i % 4;
      if (k == 0 && removals < 50) {
        live.realtime->events().add(PusherEvent{"MessageDeleted", channel, {{"id", double(shown[100 + removals].id)}}});
        ++removals;
      } else if (k == 1 || k == 3) {
        if (i % 8 == 1) live.realtime->events().add(PusherEvent{"UserTyping", channel, {{"userId", 2}}});
        else live.realtime->events().add(PusherEvent{"read", channel, {{"user_id", 2}, {"last_read_message_id", double(i)}}});
      } else {
        live.realtime->events().add(PusherEvent{"MessageSent", channel, {}});
      }
    }
    // The burst counts as handled once two sync rounds have ended; the default limit of 30 s ends
    // the wait otherwise.
    spinUntil([&] { return rounds >= 2; });
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    // The slot writes to rounds, a local of this iteration, so it must be cut off before that
    // variable goes away.
    QObject::disconnect(counting);
    maxRequests = std::max(maxRequests, live.pageRequests());
  }
  state.counters["page_requests"] = maxRequests;
}
BENCHMARK(BM_EventBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Memory5000(benchmark::State& state) {
  Live live;
  if (!live.start()) {
    state.SkipWithError("no local service or big group");
    return;
  }
  for (auto _ : state) {
    std::shared_ptr<ConversationHeader> header;
    std::shared_ptr<TopicSelection> topic;
    // Pages fetched and parsed first, so the client's own buffers are warm.
    auto warm = live.controller(header, topic);
    live.loadAll(*warm);
    warm.reset();
    QCoreApplication::processEvents();
    live.service.clearLog();
    const qint64 before = resident();
    const size_t heapBefore = mallinfo2().uordblks;
    auto c = live.controller(header, topic);
    live.loadAll(*c);
    live.service.clearLog();  // the service's request log is not the client's
    QCoreApplication::processEvents();
    const qint64 after = resident();
    state.counters["messages"] = c->state().count();
    state.counters["rss_added_MB"] = double(after - before) / (1024.0 * 1024.0);
    // Both sizes are unsigned, so they are made signed first; a heap that shrank would otherwise
    // wrap to a huge number.
    state.counters["heap_held_MB"] = double(qint64(mallinfo2().uordblks) - qint64(heapBefore)) / (1024.0 * 1024.0);
  }
}
BENCHMARK(BM_Memory5000)->Iterations(1)->Unit(benchmark::kMillisecond);

// Reads a request, throws the body away, answers with a message.
class Sink : public QTcpServer {
 public:
  Sink() {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        auto* pending = new QByteArray;
        // -1 means the head is not complete yet; after that it holds the body bytes still to come.
        // Both allocations are shared by the two slots and freed on disconnect.
        auto* left = new qint64(-1);
        connect(s, &QTcpSocket::readyRead, s, [s, pending, left] {
          if (*left < 0) {
            pending->append(s->readAll());
            const int end = pending->indexOf("\r\n\r\n");
            if (end < 0) return;
            const QByteArray head = pending->left(end).toLower();
            const int at = head.indexOf("content-length:");
            // 15 is the length of "content-length:"; without that header the body counts as empty.
            // Body bytes that came with the head are taken off: length 1000, head end at 200 and
            // 504 bytes read leave 1000 - 300 = 700.
            const qint64 length = at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
            *left = length - (pending->size() - end - 4);
            // The sink shares the process with the client, so a body kept here would count in the
            // measured memory.
            pending->clear();
          } else {
            *left -= s->readAll().size();
          }
          if (*left <= 0) {
            const QByteArray body =
                R"({"data":{"id":1,"conversation_id":1,"created_at":"2026-01-01T00:00:00Z","attachments":[]}})";
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            s->disconnectFromHost();
          }
        });
        connect(s, &QTcpSocket::disconnected, s, [s, pending, left] {
          delete pending;
          delete left;
          s->deleteLater();
        });
      }
    });
  }
};

void BM_Upload512MB(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("big.bin"));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
      state.SkipWithError("cannot write the file");
      return;
    }
    // 4 MiB written 128 times makes 512 MiB without holding the file in memory. The enclosing
    // block closes the file before the upload reads it.
    const QByteArray chunk(4 << 20, 'z');
    for (int i = 0; i < 128; ++i) f.write(chunk);
  }
  Sink sink;
  sink.listen(QHostAddress::LocalHost);
  auto tokens = std::make_shared<TokenStorage>(std::make_shared<local_client::MemorySecureStorage>());
  auto api = std::make_shared<ApiClient>(tokens, QStringLiteral("http://127.0.0.1:%1").arg(sink.serverPort()));
  api->setReceiveTimeout(std::chrono::minutes(2));
  ConversationRepository repository(api);
  const auto picked = AttachmentPicker::fromPath(path);
  for (auto _ : state) {
    QCoreApplication::processEvents();
    resetPeak();
    const qint64 before = resident();
    bool done = false, ok = false;
    QList<PickedAttachment> files;
    files.append(*picked);
    // The state goes in as parameters, not captures: parameters live in the coroutine frame, while
    // the lambda object dies at the end of this statement, when the upload may still be running.
    // done is set on failure too, so the wait ends early and ok tells the outcome.
    [](ConversationRepository& r, QList<PickedAttachment> a, bool* done, bool* ok) -> QCoro::Task<void> {
      try {
        co_await r.sendAttachments(1, std::nullopt, a);
        *ok = true;
      } catch (...) {
      }
      *done = true;
    }(repository, files, &done, &ok);
    spinUntil([&] { return done; }, 120000);
    if (!ok) state.SkipWithError("upload failed");
    // The peak since resetPeak(), less the size just before the upload; a body held whole in
    // memory would show as about 512 here.
    state.counters["peak_added_MB"] = double(peakResident() - before) / (1024.0 * 1024.0);
  }
}
BENCHMARK(BM_Upload512MB)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
