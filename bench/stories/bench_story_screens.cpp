// The story viewer and editor at 1080x1920, offscreen on the software scene
// graph. Viewer: a frame while the showcase story plays (target under 5 ms)
// and the first frame after stepping to the next story, every layer picture
// built afresh (under 80 ms). Editor with 12 layers: one drag movement
// (under 8 ms) and one keystroke into a text layer (under 10 ms), each up to
// its frame.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonObject>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <benchmark/benchmark.h>
#include <memory>

#include "core/theme/app_fonts.h"
#include "features/stories/application/story_editor_state.h"
#include "features/stories/application/story_viewer_state.h"
#include "features/stories/data/story.h"
#include "features/stories/presentation/render/story_layer_picture.h"
#include "local_service/state/stories_store.h"

namespace {

constexpr QSize kPage(1080, 1920);

QQuickItem* findIn(QQuickItem* item, const QString& name) {
  if (!item) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems())
    if (QQuickItem* found = findIn(child, name)) return found;
  return nullptr;
}

// Stories alternating the showcase (12 layers over a gradient) and a text
// on a preset, by one author.
zelvo::StoryGroup fixtureGroup(int stories) {
  QJsonArray list;
  for (int i = 0; i < stories; ++i) {
    if (i % 2 == 0)
      list.append(QJsonObject{{"id", i + 1},
                              {"kind", "text"},
                              {"background", "grad:#6a3093:#a044ff"},
                              {"elements", local_service::StoriesStore::showcaseElements()}});
    else
      list.append(QJsonObject{{"id", i + 1}, {"kind", "text"}, {"background", "ocean"}, {"text", "Релиз в пятницу"}});
  }
  return *zelvo::StoryGroup::fromJson(
      QJsonObject{{"user", QJsonObject{{"id", 2}, {"name", "Борис"}}}, {"stories", list}});
}

struct Screen {
  QQmlEngine engine;
  QQuickWindow window;
  std::unique_ptr<QQuickItem> root;
  QString error;

  Screen(const char* type, const QVariantMap& properties) {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    window.resize(kPage);
    window.show();
    QQmlComponent component(&engine);
    component.setData(QByteArray("import QtQuick\nimport Zelvo\n") + type + " {}\n", QUrl());
    root.reset(qobject_cast<QQuickItem*>(component.createWithInitialProperties(properties)));
    if (!root) {
      error = component.errorString();
      return;
    }
    root->setParentItem(window.contentItem());
    root->setSize(kPage);
    window.grabWindow();
  }
  QQuickItem* find(const char* name) const { return findIn(root.get(), QString::fromLatin1(name)); }
};

zelvo::StoryGroupPlayer* playerOf(const Screen& s) {
  QQuickItem* page = s.find("storyGroupPage_0");
  return page ? page->property("player").value<zelvo::StoryGroupPlayer*>() : nullptr;
}

void BM_ViewerPlayingFrame(benchmark::State& state) {
  Screen s("StoryViewerScreen", {{"groups", QVariantList{QVariant::fromValue(fixtureGroup(2))}}, {"initialIndex", 0}});
  zelvo::StoryGroupPlayer* player = playerOf(s);
  if (!player) {
    state.SkipWithError(qPrintable("no page " + s.error));
    return;
  }
  const quint64 before = zelvo::StoryLayerPicture::builtCount();
  for (auto _ : state) {
    QCoreApplication::processEvents();  // the bar's animation moves on
    s.window.grabWindow();
  }
  state.counters["pictures_built"] = double(zelvo::StoryLayerPicture::builtCount() - before);
  state.counters["running"] = player->running() ? 1 : 0;
}
BENCHMARK(BM_ViewerPlayingFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ViewerNextStoryFirstFrame(benchmark::State& state) {
  Screen s("StoryViewerScreen", {{"groups", QVariantList{QVariant::fromValue(fixtureGroup(400))}}, {"initialIndex", 0}});
  zelvo::StoryGroupPlayer* player = playerOf(s);
  if (!player) {
    state.SkipWithError(qPrintable("no page " + s.error));
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    zelvo::StoryLayerPicture::clearCache();
    if (player->index() + 1 >= player->storyCount()) player->setGroup(fixtureGroup(400));
    state.ResumeTiming();
    player->next();
    s.window.grabWindow();
  }
}
BENCHMARK(BM_ViewerNextStoryFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(60);

// The editor with 12 layers, the last one a selected text layer.
std::unique_ptr<Screen> editorWithLayers() {
  auto s = std::make_unique<Screen>("CreateStoryScreen", QVariantMap{});
  if (!s->root) return s;
  auto* e = s->root->property("editor").value<zelvo::StoryEditorState*>();
  e->setGradient(QColor("#0ea5e9"), QColor("#6366f1"));
  // Eleven layers of every kind, then the text layer: twelve.
  for (int i = 0; i < 3; ++i) {
    e->addPoll();
    e->addEmoji("🔥");
    e->setRotate(15);
    e->addLink();
    if (i < 2) e->addMention();
  }
  e->removeOption(0);
  e->addText();
  e->setText("Длинный текст истории, который набирают по одной букве");
  e->toggleHighlight();
  s->window.grabWindow();
  return s;
}

void BM_EditorDragMove(benchmark::State& state) {
  auto s = editorWithLayers();
  if (!s->root) {
    state.SkipWithError(qPrintable(s->error));
    return;
  }
  auto* e = s->root->property("editor").value<zelvo::StoryEditorState*>();
  QQuickItem* box = s->find("storyCanvasBox");
  const quint64 before = zelvo::StoryLayerPicture::builtCount();
  int step = 0;
  for (auto _ : state) {
    const qreal dx = (step++ / 40) % 2 ? -6 : 6;
    e->drag(e->layerList().last().id, dx, 4 * (dx > 0 ? 1 : -1), box->width(), box->height());
    s->window.grabWindow();
  }
  state.counters["layers"] = e->layerCount();
  state.counters["pictures_built"] = double(zelvo::StoryLayerPicture::builtCount() - before);
}
BENCHMARK(BM_EditorDragMove)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One keystroke up to its frame: a letter, or a backspace to keep the text
// within its limit. Out of line so that a profiler can count it alone.
[[gnu::noinline]] void typeKey(Screen& s, int n) {
  const bool erase = (n / 60) % 2 == 1;
  QKeyEvent press(QEvent::KeyPress, erase ? Qt::Key_Backspace : Qt::Key_A, Qt::NoModifier, erase ? QString() : "a");
  QKeyEvent release(QEvent::KeyRelease, erase ? Qt::Key_Backspace : Qt::Key_A, Qt::NoModifier,
                    erase ? QString() : "a");
  QCoreApplication::sendEvent(&s.window, &press);
  QCoreApplication::sendEvent(&s.window, &release);
  s.window.grabWindow();
}

void BM_EditorKeystroke(benchmark::State& state) {
  auto s = editorWithLayers();
  if (!s->root) {
    state.SkipWithError(qPrintable(s->error));
    return;
  }
  auto* e = s->root->property("editor").value<zelvo::StoryEditorState*>();
  QQuickItem* input = s->find("storyTextFieldInput");
  if (!input) {
    state.SkipWithError("no text field");
    return;
  }
  input->forceActiveFocus();
  int n = 0;
  for (auto _ : state) typeKey(*s, n++);
  state.counters["text_chars"] = double(e->layerList().last().text.size());
}
BENCHMARK(BM_EditorKeystroke)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  zelvo::AppFonts::install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
