// The chat list's presentation with 1,000 conversations: applying a reload
// in which 5 changed to the row model (target under 2 ms), and the first
// layout of the list view, offscreen on the software back end (target
// under 50 ms).
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <benchmark/benchmark.h>
#include <memory>

#include "core/models/conversation.h"
#include "features/chats/presentation/list/chat_list_model.h"

namespace {

// Rows come from an index and a version: the same index with a higher version is the same chat
// with a later message, so a reload can be imitated without a service. One benchmark switches a
// ChatListModel between two such lists of 1,000, the other creates the QML list over a filled
// model in a shown window and grabs a frame. Both pass the JSON through Conversation::fromJson(),
// so the rows are built as parsed ones.
QJsonObject conversationJson(int i, int version) {
  const bool group = i % 3 == 0;
  QJsonObject user{{"id", 100 + i % 50}, {"name", QStringLiteral("Иван Петров %1").arg(i)}, {"is_online", i % 4 == 0}};
  // Ids are ten apart, which leaves room for versions 0 to 9: row 20 has message 100200, and
  // 100201 in version 1. Times go back ten minutes a row, and a version adds just one second, so
  // it does not make a lower row the newest.
  QJsonObject message{{"id", 100000 + i * 10 + version},
                      {"conversation_id", i + 1},
                      {"user", user},
                      {"body", QStringLiteral("Сообщение номер %1, версия %2").arg(i).arg(version)},
                      {"created_at", QDateTime::currentDateTimeUtc().addSecs(-i * 600 + version).toString(Qt::ISODate)}};
  // The id is the index plus one, which afterFiveNewMessages() relies on. The version also raises
  // the unread count: row 20 goes from 6 to 7.
  QJsonObject c{{"id", i + 1},
                {"type", group ? "group" : "private"},
                {"name", QStringLiteral("Чат %1").arg(i)},
                {"unread_count", (i % 7) + version},
                {"is_muted", i % 11 == 0},
                {"last_message", message}};
  // Only private chats have another member; every third row, from 0 on, is a group and goes
  // without.
  if (!group) c["other_member"] = user;
  return c;
}

QList<zelvo::Conversation> conversations(int n) {
  QList<zelvo::Conversation> out;
  // The result is dereferenced unchecked, so conversationJson() must keep producing what
  // fromJson() accepts.
  for (int i = 0; i < n; ++i) out.append(*zelvo::Conversation::fromJson(conversationJson(i, 0)));
  return out;
}

// The same list after a reload in which 5 chats got a new message: each
// moves to the top with its new preview and unread count.
QList<zelvo::Conversation> afterFiveNewMessages(const QList<zelvo::Conversation>& base) {
  QList<zelvo::Conversation> out = base;
  const int changed[] = {500, 20, 999, 7, 300};
  QList<zelvo::Conversation> top;
  // The new versions are collected in the order of changed, so row 500 comes first. The old ones
  // are then removed by id, 501 for row 500, which leaves 995 and makes 1,000 again without
  // duplicates.
  for (int i : changed) top.append(*zelvo::Conversation::fromJson(conversationJson(i, 1)));
  for (int i : changed)
    out.erase(std::remove_if(out.begin(), out.end(), [&](const zelvo::Conversation& c) { return c.id == i + 1; }),
              out.end());
  return top + out;
}

void BM_ReloadFiveOfThousand(benchmark::State& state) {
  const QList<zelvo::Conversation> a = conversations(1000);
  const QList<zelvo::Conversation> b = afterFiveNewMessages(a);
  zelvo::ChatListModel model;
  model.setMyId(1);
  model.setConversations(a);
  // The model starts with a, so the first timed call sets b and the next a again. Each call thus
  // finds five rows moved and changed; setting the same list twice would measure a reload without
  // changes.
  bool flip = false;
  for (auto _ : state) {
    model.setConversations(flip ? a : b);
    flip = !flip;
  }
  if (model.count() != 1000) state.SkipWithError("wrong row count");
}
BENCHMARK(BM_ReloadFiveOfThousand)->Unit(benchmark::kMillisecond);

// Resident memory in MiB, from /proc (0 where there is none).
double residentMiB() {
  QFile f(QStringLiteral("/proc/self/statm"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> parts = f.readAll().split(' ');
  // The second field is the resident size in pages, taken as 4096 bytes each: 25,600 pages give
  // 100 MiB. A line with fewer fields gives 0.
  return parts.size() > 1 ? parts[1].toDouble() * 4096 / (1024 * 1024) : 0;
}

// From creating the list view over a filled model to its first frame.
void BM_FirstLayout(benchmark::State& state) {
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQuickWindow window;
  window.resize(320, 760);
  window.show();
  // Read after the window is shown, so its memory is not put down to the model. Resident memory
  // changes by whole pages and may include freed heap, so the difference is an estimate.
  const double before = residentMiB();
  zelvo::ChatListModel model;
  model.setMyId(1);
  model.setConversations(conversations(1000));
  const double withModel = residentMiB();
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport Zelvo\nChatRowsList { anchors.fill: parent }\n", QUrl());
  // Checked once before the loop, which uses the created object without a test of its own.
  if (!component.isReady()) {
    state.SkipWithError(qPrintable(component.errorString()));
    return;
  }
  for (auto _ : state) {
    // Creation is split in two so that the model and parent are set before completeCreate()
    // finishes the bindings and runs the completion handlers. Created in one step, the list would
    // complete without rows and fill afterwards.
    std::unique_ptr<QObject> object(component.beginCreate(engine.rootContext()));
    auto* list = qobject_cast<QQuickItem*>(object.get());
    // The cast stores the model in the variant as a plain QObject pointer, a type QML knows. The
    // model stays owned by this function.
    list->setProperty("model", QVariant::fromValue(static_cast<QObject*>(&model)));
    list->setParentItem(window.contentItem());
    component.completeCreate();
    window.grabWindow();
    // Teardown is not timed, and the deferred deletions are flushed so that delegates of one
    // iteration do not burden the next.
    state.PauseTiming();
    object.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["model_MiB"] = withModel - before;
}
BENCHMARK(BM_FirstLayout)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  // Both variables have to be set before the application object, which picks its platform when
  // constructed; values from outside are kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
