// Outsized content on the software renderer, offscreen at 1100 x 760,
// against the local service:
// - the conversation screen over 30 ordinary messages plus one body of
//   100,000 characters and one of 2,000 lines (the author's name 100,000
//   characters long too): resident memory against the same screen without
//   them (aim: within 30 MB), the first layout, then the first frame and
//   every frame of a scroll through both bodies and back (aim: each within
//   16 ms after the first layout);
// - a chat list tile whose conversation name has 100,000 characters, its
//   name swapped every frame (aim: under 1 ms a frame; the 30-character row
//   for comparison).
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>

#include "client_support/quick_bench_main.h"
#include "client_support/signed_in_app.h"
#include "features/conversation/application/messages_controller.h"
#include "local_service/state/conversation_store.h"
#include "local_service/local_service.h"

namespace {

using namespace zelvo;

double residentMiB() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  return parts.size() > 1 ? parts[1].toDouble() * 4096 / (1024 * 1024) : 0;
}

template <class F>
bool spinUntil(F done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

QString longText(int length) {
  const QString word = QStringLiteral("длинное слово ");
  QString text;
  text.reserve(length);
  while (text.size() < length) text += word;
  return text.left(length);
}

QString manyLines(int lines) {
  QString text;
  for (int i = 0; i < lines; ++i) text += QStringLiteral("строка %1\n").arg(i);
  text.chop(1);
  return text;
}

// A group of 30 ordinary messages; with outsized, the two long bodies sit
// among them, written by a member whose name is as long.
qint64 seed(local_service::LocalService& service, bool outsized) {
  auto& state = service.state();
  auto& store = state.conversations;
  if (outsized) {
    for (local_service::DemoUser& u : state.users)
      if (u.id == 3) u.name = longText(100000);
  }
  local_service::DemoConversation c;
  c.type = QStringLiteral("group");
  c.name = QStringLiteral("Группа");
  auto& made = store.addConversation(c);
  for (qint64 u : {1, 2, 3}) store.addMember(made, u, u == 1 ? QStringLiteral("owner") : QStringLiteral("member"));
  for (int i = 0; i < 32; ++i) {
    local_service::DemoMessage m;
    m.conversationId = made.id;
    m.userId = 1 + i % 2;
    m.body = QStringLiteral("Обычное сообщение %1").arg(i);
    if (outsized && (i == 10 || i == 20)) {
      m.userId = 3;
      m.body = i == 10 ? longText(100000) : manyLines(2000);
    } else if (i == 10 || i == 20) {
      continue;
    }
    store.addMessage(std::move(m));
  }
  return made.id;
}

struct Frames {
  QList<double> ms;
  double worst() const { return ms.isEmpty() ? 0 : *std::max_element(ms.cbegin(), ms.cend()); }
  int over(double limit) const {
    return int(std::count_if(ms.cbegin(), ms.cend(), [&](double v) { return v > limit; }));
  }
};

struct ScreenRun {
  double residentGrowth = 0;
  double firstLayoutMs = 0;
  Frames frames;
  bool ok = false;
  QString error;
};

// Opens the screen over the conversation, draws it, scrolls to the oldest
// message and back 120 px a frame, and closes it.
ScreenRun runScreen(bool outsized) {
  ScreenRun run;
  local_service::LocalService service;
  if (!service.start()) return run.error = QStringLiteral("no service"), run;
  const qint64 cid = seed(service, outsized);
  local_client::SignedInApp client(service);
  MessagesController& feed = client.container.read(messagesControllerProvider, cid);
  if (!spinUntil([&] { return feed.hasData(); }, 20000)) return run.error = QStringLiteral("feed did not load"), run;
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQuickWindow window;
  window.resize(1100, 760);
  window.show();
  int swapped = 0;
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++swapped; }, Qt::DirectConnection);
  auto frame = [&](QQuickItem* list, qreal dy) {
    const int before = swapped;
    QEventLoop wait;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &wait, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer::singleShot(2000, &wait, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    if (list && dy != 0) list->setProperty("contentY", list->property("contentY").toReal() + dy);
    window.update();
    while (swapped == before && t.elapsed() < 2000) wait.exec();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return ms;
  };
  frame(nullptr, 0);
  malloc_trim(0);
  const double before = residentMiB();
  double peak = before;
  {
    QQmlComponent component(&engine);
    component.setData(QByteArray("import Zelvo\nConversationScreen { conversationId: ") + QByteArray::number(cid) +
                          "}\n",
                      QUrl());
    QElapsedTimer t;
    t.start();
    std::unique_ptr<QQuickItem> screen(qobject_cast<QQuickItem*>(component.create()));
    if (!screen) return run.error = component.errorString(), run;
    screen->setParentItem(window.contentItem());
    screen->setSize(window.size());
    frame(nullptr, 0);
    run.firstLayoutMs = double(t.nsecsElapsed()) / 1e6;
    auto* list = screen->findChild<QQuickItem*>(QStringLiteral("messageList"));
    if (!list) return run.error = QStringLiteral("no list"), run;
    run.frames.ms.append(frame(list, 0));
    for (int i = 0; i < 20000 && !list->property("atYBeginning").toBool(); ++i) {
      run.frames.ms.append(frame(list, -120));
      if (i % 16 == 0) peak = std::max(peak, residentMiB());
    }
    for (int i = 0; i < 20000 && !list->property("atYEnd").toBool(); ++i) {
      run.frames.ms.append(frame(list, 120));
      if (i % 16 == 0) peak = std::max(peak, residentMiB());
    }
    peak = std::max(peak, residentMiB());
  }
  run.residentGrowth = peak - before;
  run.ok = true;
  return run;
}

void BM_LongBodies(benchmark::State& state) {
  ScreenRun plain, outsized;
  for (auto _ : state) {
    plain = runScreen(false);
    if (!plain.ok) return state.SkipWithError(qPrintable(plain.error));
    outsized = runScreen(true);
    if (!outsized.ok) return state.SkipWithError(qPrintable(outsized.error));
  }
  state.counters["resident_plain_MiB"] = plain.residentGrowth;
  state.counters["resident_outsized_MiB"] = outsized.residentGrowth;
  state.counters["resident_extra_MiB"] = outsized.residentGrowth - plain.residentGrowth;
  state.counters["first_layout_ms"] = outsized.firstLayoutMs;
  state.counters["frames"] = double(outsized.frames.ms.size());
  state.counters["worst_frame_ms"] = outsized.frames.worst();
  state.counters["frames_over_16ms"] = outsized.frames.over(16);
  state.counters["plain_worst_frame_ms"] = plain.frames.worst();
}
BENCHMARK(BM_LongBodies)->Unit(benchmark::kMillisecond)->Iterations(1);

// One chat list tile, its name swapped between two of the given length each
// frame: what laying out and drawing the name costs.
void BM_TileName(benchmark::State& state) {
  const int length = int(state.range(0));
  const QString names[2] = {longText(length), QStringLiteral("Х") + longText(length - 1)};
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQuickWindow window;
  window.resize(360, 72);
  window.show();
  QQmlComponent component(&engine);
  component.setData("import Zelvo\nConversationTile { width: 360; height: 72; initials: \"Г\"; typeIcon: \"users\";"
                    " preview: \"message\"; previewText: \"Борис: привет\"; timeLabel: \"12:00\" }\n",
                    QUrl());
  std::unique_ptr<QQuickItem> tile(qobject_cast<QQuickItem*>(component.create()));
  if (!tile) return state.SkipWithError(qPrintable(component.errorString()));
  tile->setParentItem(window.contentItem());
  tile->setProperty("title", names[1]);
  window.grabWindow();
  int k = 0;
  for (auto _ : state) {
    tile->setProperty("title", names[k++ % 2]);
    tile->setProperty("previewText", names[k % 2]);
    benchmark::DoNotOptimize(window.grabWindow());
  }
}
BENCHMARK(BM_TileName)->ArgName("chars")->Arg(30)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // A frame as soon as one is asked for: the wait is not the frame's cost.
  if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME")) qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
  return zelvo::local_client::quickBenchmarkMain(argc, argv);
}
