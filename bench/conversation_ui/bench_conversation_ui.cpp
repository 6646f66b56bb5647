// The conversation screen's presentation: body spans (200 characters with 2
// handles under 3 µs, 4,000 with 100 under 40 µs), the feed model's update
// for a sync of 30 into 5,000 rows (under 0.3 ms), the first frame of the
// screen with 200 mixed messages at 1100 x 760 (under 80 ms), and a flick
// through 5,000 messages and back (live rows never above 3x the visible
// ones, memory within 20 MB of before, mean frame under 16 ms). Offscreen,
// software back end, against the local service.
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <benchmark/benchmark.h>
#include <memory>

#include <qcoro/qcorotask.h>

#include "client_support/quick_bench_main.h"
#include "client_support/signed_in_app.h"
#include "core/network/api_client.h"
#include "core/providers/platform_providers.h"
#include "core/storage/token_storage.h"
#include "features/conversation/application/messages_controller.h"
#include "features/conversation/presentation/feed/body_text.h"
#include "features/conversation/presentation/feed/message_list_model.h"
#include "local_service/state/conversation_store.h"
#include "local_service/local_service.h"
#include "local_service/state/messaging.h"
#include "zelvo/platform/secure_storage.h"

namespace {

using namespace zelvo;

double residentMiB() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toDouble() * 4096 / (1024 * 1024) : 0;
}

QString bodyWithHandles(int length, int handles) {
  QString text;
  const int gap = length / (handles + 1);
  for (int h = 0; h < handles; ++h) {
    while (text.size() < (h + 1) * gap - 6) text += QStringLiteral("слово ");
    text += QStringLiteral("@user") + QString::number(h % 10) + QLatin1Char(' ');
  }
  while (text.size() < length) text += QLatin1Char('x');
  return text.left(length);
}

void BM_BodySpans(benchmark::State& state) {
  const QString text = bodyWithHandles(int(state.range(0)), int(state.range(1)));
  qsizetype n = 0;
  for (auto _ : state) {
    const QList<BodySpan> spans = BodyText::split(text);
    n += spans.size();
    benchmark::DoNotOptimize(spans.constData());
  }
  benchmark::DoNotOptimize(n);
}
BENCHMARK(BM_BodySpans)->Args({200, 2})->Args({4000, 100})->Unit(benchmark::kMicrosecond);

void BM_BodyStyled(benchmark::State& state) {
  const QString text = bodyWithHandles(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(BodyText::styled(text, QStringLiteral("#3390ec")));
}
BENCHMARK(BM_BodyStyled)->Args({200, 2})->Args({4000, 100})->Unit(benchmark::kMicrosecond);

// As the service sends it; parsed, as the feed holds it, or (parsed false)
// built in code, which has no digest and is compared field by field.
Message message(qint64 id, qint64 author, bool parsed) {
  static const QDateTime origin = QDateTime::currentDateTimeUtc().addSecs(-100000);
  const QDateTime at = origin.addSecs(id * 10);
  QJsonObject json{{"id", id},
                   {"conversation_id", 1},
                   {"user", QJsonObject{{"id", author}, {"name", QStringLiteral("Автор %1").arg(author)}}},
                   {"body", QStringLiteral("Сообщение номер %1 с каким-то текстом").arg(id)},
                   {"created_at", at.toString(Qt::ISODateWithMs)}};
  if (id % 7 == 0)
    json.insert("reactions", QJsonArray{QJsonObject{{"emoji", QStringLiteral("🔥")}, {"count", 2}, {"reacted", false}}});
  Message m = *Message::fromJson(json);
  if (!parsed) m.fingerprint = 0;
  return m;
}

// A sync that brings 30 new messages to a feed of 5,000 rows, and back:
// the 5,000 are the copies the feed holds, the 30 come fresh from the parser.
void BM_SyncThirtyIntoFiveThousand(benchmark::State& state) {
  const bool parsed = state.range(0) == 1;
  QList<Message> base;
  for (qint64 id = 5000; id >= 1; --id) base.append(message(id, id % 5, parsed));
  QList<Message> synced;
  for (qint64 id = 5030; id > 5000; --id) synced.append(message(id, id % 5, parsed));
  // The newest page of the old feed, as a sync that overlaps it brings it again.
  QList<Message> resent = base;
  for (int k = 0; k < 30; ++k) resent[k] = message(base.at(k).id, base.at(k).id % 5, parsed);
  synced += resent;
  MessageListModel model;
  FeedContext ctx;
  ctx.myId = 1;
  ctx.isPrivate = false;
  model.setContext(ctx);
  model.setMessages(base, false);
  bool forward = true;
  for (auto _ : state) {
    model.setMessages(forward ? synced : base, false);
    forward = !forward;
  }
  if (model.messageCount() < 5000) state.SkipWithError("wrong row count");
}
BENCHMARK(BM_SyncThirtyIntoFiveThousand)->ArgName("parsed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);


// Runs the event loop until the feed holds data (and, with all, every page).
bool loadFeed(MessagesController& feed, bool all) {
  QElapsedTimer t;
  t.start();
  while (!feed.hasData() && t.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  if (!feed.hasData()) return false;
  while (all && feed.state().hasMore && t.elapsed() < 120000) {
    const int before = feed.state().count();
    feed.startLoadMore();
    while (feed.state().count() == before && feed.state().hasMore && t.elapsed() < 120000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return true;
}

qint64 mixedGroup(local_service::LocalService& service, int count) {
  auto& store = service.state().conversations;
  local_service::DemoConversation c;
  c.type = QStringLiteral("group");
  c.name = QStringLiteral("Смешанная группа");
  auto& made = store.addConversation(c);
  for (qint64 u : {1, 2, 3, 4}) store.addMember(made, u, u == 1 ? QStringLiteral("owner") : QStringLiteral("member"));
  for (int i = 0; i < count; ++i) {
    if (i % 25 == 10) {
      store.addSystemMessage(made.id, 2, QStringLiteral("member_join"));
      continue;
    }
    local_service::DemoMessage m;
    m.conversationId = made.id;
    m.userId = 1 + i % 4;
    m.body = i % 3 ? QStringLiteral("Сообщение %1 для @boris и всех остальных, чуть длиннее обычного").arg(i)
                   : QStringLiteral("Коротко %1").arg(i);
    if (i % 9 == 0) m.reactions = {local_service::DemoReaction{QStringLiteral("👍"), {2, 3}}};
    store.addMessage(std::move(m));
  }
  return made.id;
}

QQuickItem* createScreen(QQmlEngine& engine, QQuickWindow& window, qint64 cid) {
  QQmlComponent component(&engine);
  component.setData(QByteArray("import Zelvo\nConversationScreen { conversationId: ") + QByteArray::number(cid) + "}\n",
                    QUrl());
  auto* item = qobject_cast<QQuickItem*>(component.create());
  if (!item) return nullptr;
  item->setParentItem(window.contentItem());
  item->setSize(window.size());
  return item;
}

int liveRows(QQuickItem* list, int* visible) {
  QQuickItem* content = list->property("contentItem").value<QQuickItem*>();
  const qreal top = list->property("contentY").toReal();
  const qreal bottom = top + list->height();
  int live = 0;
  *visible = 0;
  for (QQuickItem* k : content->childItems()) {
    if (!k->property("feedIndex").isValid()) continue;
    ++live;
    if (k->y() + k->height() > top && k->y() < bottom) ++*visible;
  }
  return live;
}

// From creating the screen over a loaded feed (200 messages in pages of 30
// as the controller holds them) to its first frame.
void BM_FirstFrame(benchmark::State& state) {
  local_service::LocalService service;
  if (!service.start()) return state.SkipWithError("no service");
  const qint64 cid = mixedGroup(service, 200);
  local_client::SignedInApp client(service);
  MessagesController& feed = client.container.read(messagesControllerProvider, cid);
  if (!loadFeed(feed, true)) return state.SkipWithError("feed did not load");
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQuickWindow window;
  window.resize(1100, 760);
  window.show();
  // Warm the type cache once, outside the measurement.
  delete createScreen(engine, window, cid);
  double createMs = 0;
  double frameMs = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    QQuickItem* screen = createScreen(engine, window, cid);
    if (!screen) return state.SkipWithError("screen did not load");
    createMs += t.nsecsElapsed() / 1e6;
    t.restart();
    window.grabWindow();
    frameMs += t.nsecsElapsed() / 1e6;
    state.PauseTiming();
    if (QQuickItem* list = screen->findChild<QQuickItem*>(QStringLiteral("messageList"))) {
      int visible = 0;
      state.counters["live_rows"] = liveRows(list, &visible);
      state.counters["visible_rows"] = visible;
    }
    delete screen;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["messages"] = feed.state().count();
  state.counters["create_ms"] = createMs / double(state.iterations());
  state.counters["frame_ms"] = frameMs / double(state.iterations());
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// Up through all 5,000 loaded messages and back down, one frame per step.
void BM_FlickFiveThousand(benchmark::State& state) {
  local_service::LocalService service;
  if (!service.start()) return state.SkipWithError("no service");
  const qint64 cid = mixedGroup(service, 5000);
  local_client::SignedInApp client(service);
  MessagesController& feed = client.container.read(messagesControllerProvider, cid);
  if (!loadFeed(feed, true)) return state.SkipWithError("feed did not load");
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQuickWindow window;
  window.resize(1100, 760);
  window.show();
  QQuickItem* screen = createScreen(engine, window, cid);
  if (!screen) return state.SkipWithError("screen did not load");
  window.grabWindow();
  QQuickItem* list = screen->findChild<QQuickItem*>(QStringLiteral("messageList"));
  if (!list) return state.SkipWithError("no list");
  const double before = residentMiB();
  double worstRatio = 0;
  double frames = 0;
  double frameMs = 0;
  double peakMiB = before;
  for (auto _ : state) {
    for (int pass = 0; pass < 2; ++pass) {
      const qreal step = pass == 0 ? -400 : 400;  // upwards first: the list grows towards negative y
      for (int i = 0; i < 4000; ++i) {
        const qreal y = list->property("contentY").toReal() + step;
        list->setProperty("contentY", y);
        QElapsedTimer t;
        t.start();
        QCoreApplication::processEvents();
        window.grabWindow();
        frameMs += double(t.nsecsElapsed()) / 1e6;
        // Rows the view let go of, as the running event loop would delete them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frames += 1;
        int visible = 0;
        const int live = liveRows(list, &visible);
        if (visible > 0) worstRatio = std::max(worstRatio, double(live) / visible);
        peakMiB = std::max(peakMiB, residentMiB());
        const bool atEnd = pass == 0 ? list->property("atYBeginning").toBool() : list->property("atYEnd").toBool();
        if (atEnd) break;
      }
    }
  }
  state.counters["mean_frame_ms"] = frames > 0 ? frameMs / frames : 0;
  state.counters["frames"] = frames;
  state.counters["live_per_visible_max"] = worstRatio;
  state.counters["resident_growth_MiB"] = residentMiB() - before;
  state.counters["resident_peak_growth_MiB"] = peakMiB - before;
  state.counters["messages"] = feed.state().count();
  delete screen;
}
BENCHMARK(BM_FlickFiveThousand)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return zelvo::local_client::quickBenchmarkMain(argc, argv); }
