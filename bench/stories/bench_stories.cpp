// A story of twelve layers (every font, two backings, two emoji, both pills,
// a poll of four options, a 200-character text) over a gradient, 1080x1920,
// offscreen on the software scene graph: the first frame (target under
// 80 ms) and a frame in which only a 1080x6 bar changes (under 4 ms, no layer
// picture built again). And the story's picture for that page, decoded at
// the page's size: from a 4000x3000 JPEG (under 60 ms) and a 1080x1920 one
// (under 20 ms).
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QJsonObject>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QBrush>
#include <benchmark/benchmark.h>
#include <memory>

#include "core/theme/app_fonts.h"
#include "features/stories/data/story.h"
#include "features/stories/presentation/render/story_layer_picture.h"
#include "features/stories/presentation/render/story_picture_size.h"
#include "local_service/state/stories_store.h"

namespace {

// Serves both as the window's size and as the size decodeStoryPicture is asked for, so the frame
// and picture figures describe the same page.
constexpr QSize kPage(1080, 1920);

// The story starts as null because C++ sets it after the object is begun. The bar is declared
// after StoryContent and so is drawn over it, and the barWidth alias lets a benchmark change the
// bar from the root item without touching the story.
const QByteArray kPageQml = R"(
import QtQuick
import Zelvo
Item {
    anchors.fill: parent
    property var story: null
    property alias barWidth: bar.width
    StoryContent { anchors.fill: parent; story: parent.story }
    Rectangle { id: bar; x: 0; y: 40; width: 0; height: 6; color: "white" }
}
)";

zelvo::Story showcase() {
  return *zelvo::Story::fromJson(QJsonObject{{"id", 1},
                                             {"kind", "text"},
                                             {"background", "grad:#6a3093:#a044ff"},
                                             {"elements", local_service::StoriesStore::showcaseElements()}});
}

// Member order matters: component takes the engine's address, so engine comes first and is
// destroyed last. Objects made from the component are declared after the Page in the benchmarks,
// so they go before it.
struct Page {
  QQmlEngine engine;
  QQuickWindow window;
  QQmlComponent component{&engine};
  Page() {
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    window.resize(kPage);
    window.show();
    // Compiled only after the import path is set, as the Zelvo import is resolved while this data
    // is loaded.
    component.setData(kPageQml, QUrl());
  }
};

void BM_FirstFrame(benchmark::State& state) {
  Page page;
  if (!page.component.isReady()) {
    state.SkipWithError(qPrintable(page.component.errorString()));
    return;
  }
  const zelvo::Story story = showcase();
  quint64 built = 0;
  for (auto _ : state) {
    // Every look built afresh: the cache would otherwise hand back the last run's.
    state.PauseTiming();
    zelvo::StoryLayerPicture::clearCache();
    state.ResumeTiming();
    // Read after the cache is emptied and overwritten on each run, so the reported counter is the
    // number built by the last run alone.
    const quint64 before = zelvo::StoryLayerPicture::builtCount();
    // Creation is split in two so that the parent and the story are in place before completeCreate
    // finishes the bindings; the timed part thus covers building the items as well as drawing
    // them.
    std::unique_ptr<QObject> object(page.component.beginCreate(page.engine.rootContext()));
    auto* root = qobject_cast<QQuickItem*>(object.get());
    root->setParentItem(page.window.contentItem());
    root->setProperty("story", QVariant::fromValue(story));
    page.component.completeCreate();
    page.window.grabWindow();
    built = zelvo::StoryLayerPicture::builtCount() - before;
    state.PauseTiming();
    object.reset();
    // No event loop runs here, so objects left to deleteLater would pile up from run to run unless
    // their deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["pictures_built"] = double(built);
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BarFrame(benchmark::State& state) {
  Page page;
  std::unique_ptr<QObject> object(page.component.beginCreate(page.engine.rootContext()));
  auto* root = qobject_cast<QQuickItem*>(object.get());
  root->setParentItem(page.window.contentItem());
  root->setProperty("story", QVariant::fromValue(showcase()));
  page.component.completeCreate();
  page.window.grabWindow();
  // Taken after the first frame, which builds the story's pictures; the counter then holds only
  // what the bar's frames caused, summed over all of them.
  const quint64 before = zelvo::StoryLayerPicture::builtCount();
  int width = 0;
  for (auto _ : state) {
    // 37 and 1080 share no factor, so the width differs on every frame and wraps without repeating
    // early: 29 steps reach 1073, the next gives 30.
    width = (width + 37) % 1080;
    root->setProperty("barWidth", width);
    page.window.grabWindow();
  }
  state.counters["pictures_built"] = double(zelvo::StoryLayerPicture::builtCount() - before);
}
BENCHMARK(BM_BarFrame)->Unit(benchmark::kMillisecond);

QByteArray jpeg(QSize size) {
  QImage image(size, QImage::Format_RGB32);
  QPainter p(&image);
  QRadialGradient g(QPointF(size.width() * 0.3, size.height() * 0.4), size.width());
  g.setColorAt(0, QColor("#ff7e5f"));
  g.setColorAt(0.5, QColor("#2193b0"));
  g.setColorAt(1, QColor("#4b134f"));
  p.fillRect(image.rect(), g);
  // Scatters squares by remainders so the JPEG has edges to decode, not just a smooth gradient: at
  // 1080x1920, square 2 lands at x = 1994 % 1080 = 914, y = 1226.
  for (int i = 0; i < 200; ++i) p.fillRect(QRect((i * 997) % size.width(), (i * 613) % size.height(), 40, 40), QColor::fromHsv(i % 360, 200, 220));
  p.end();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 85);
  return bytes;
}

// The JPEG is encoded once, outside the loop; each run opens a new buffer over the same bytes, so
// reading starts at the beginning.
void decodeFor(benchmark::State& state, QSize source) {
  const QByteArray bytes = jpeg(source);
  QSize decoded;
  for (auto _ : state) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const QImage image = zelvo::decodeStoryPicture(&buffer, kPage);
    decoded = image.size();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["decoded_w"] = decoded.width();
  state.counters["decoded_h"] = decoded.height();
}

void BM_Picture4000x3000(benchmark::State& state) { decodeFor(state, QSize(4000, 3000)); }
BENCHMARK(BM_Picture4000x3000)->Unit(benchmark::kMillisecond);

void BM_Picture1080x1920(benchmark::State& state) { decodeFor(state, QSize(1080, 1920)); }
BENCHMARK(BM_Picture1080x1920)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The platform is chosen when QGuiApplication is constructed, so the defaults must be set before
  // it; values already in the environment win.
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
