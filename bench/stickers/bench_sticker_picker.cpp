// The sticker picker's pack tab with a pack of 60 stickers, 20 of them
// animated vectors, 20 still vectors and 20 pictures, served by the local
// service in-process. Offscreen, software back end, at the sheet's size:
// (a) from creating the tab to its first frame with every visible cell's
//     picture decoded (under 150 ms), with fresh addresses (nothing fetched
//     yet) and with the same addresses again (a second picker);
// (b) what the 20 animated stickers, all on screen, add to each frame while
//     they play (under 8 ms), against the same tab with nothing to play.
#include <QAnimationDriver>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>
#include <benchmark/benchmark.h>
#include <memory>

#include "app/app_context.h"
#include "client_support/local_client.h"
#include "client_support/quick_bench_main.h"
#include "core/network/image_network_factory.h"
#include "core/storage/token_storage.h"
#include "core/widgets/stickers/animated_svg.h"
#include "core/widgets/stickers/sticker_image.h"
#include "local_service/local_service.h"

namespace {

using namespace zelvo;

constexpr int kStickers = 60;
constexpr int kAnimated = 20;
// The sheet's grid: 55 % of a 760 px window, 480 px wide, less the tab bar
// and the catalogue button; (b) is taller, so that 4 whole rows show.
constexpr int kWidth = 480;
constexpr int kHeight = 330;
constexpr int kTallHeight = 400;

// --- the pack, as the service serves it ---

QString face(int i, const QString& motion, const QString& eyeMotion) {
  static const char* fills[] = {"#ffd34d", "#b8f28a", "#ffb3c7", "#9fd0ff", "#ffc94d"};
  const QString eye = QStringLiteral(R"svg(<ellipse cx="%1" cy="54" rx="6" ry="7" fill="#3b2a1a">%2</ellipse>)svg");
  return QStringLiteral(R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128" width="128" height="128">)svg"
                        R"svg(<g>%1<circle cx="64" cy="64" r="52" fill="%2"/>)svg"
                        R"svg(<path d="M24 78C30 104 60 118 88 108C70 112 38 104 24 78Z" fill="#f2b51f"/>)svg"
                        R"svg(%3%4<path d="M42 80Q64 100 86 80" stroke="#3b2a1a" stroke-width="5" fill="none" )svg"
                        R"svg(stroke-linecap="round"/></g></svg>)svg")
      .arg(motion, QLatin1String(fills[i % 5]), eye.arg(46).arg(eyeMotion), eye.arg(82).arg(eyeMotion));
}

// Bouncing, wobbling, blinking faces and a beating heart, in turn.
QString animatedSticker(int i) {
  switch (i % 4) {
    case 0:
      return face(i, QStringLiteral(R"svg(<animateTransform attributeName="transform" type="translate" )svg"
                                    R"svg(values="0 0;0 -10;0 0" dur="0.9s"/>)svg"),
                  {});
    case 1:
      return face(i, QStringLiteral(R"svg(<animateTransform attributeName="transform" type="rotate" )svg"
                                    R"svg(values="-10 64 64;10 64 64;-10 64 64" dur="1.6s"/>)svg"),
                  {});
    case 2:
      return face(i, {}, QStringLiteral(R"svg(<animate attributeName="ry" values="7;7;7;7;1;7" dur="2.4s"/>)svg"));
    default:
      return QStringLiteral(
          R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128" width="128" height="128">)svg"
          R"svg(<g transform="translate(64 64)"><g>)svg"
          R"svg(<animateTransform attributeName="transform" type="scale" values="1;1.18;1;1.1;1" dur="1.1s"/>)svg"
          R"svg(<path d="M0 44C-44 12-56-16-36-36C-20-50-4-42 0-30C4-42 20-50 36-36C56-16 44 12 0 44Z" fill="#e8475f"/>)svg"
          R"svg(<path d="M-26-24C-20-30-12-30-8-24" stroke="#ffffff" stroke-width="5" fill="none"/>)svg"
          R"svg(</g></g></svg>)svg");
  }
}

QByteArray pictureSticker(int i) {
  QImage image(160, 160, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromHsv((i * 37) % 360, 150, 230));
  p.drawEllipse(QRectF(16, 24, 128, 120));
  p.setBrush(QColor(43, 43, 43));
  p.drawEllipse(QRectF(50, 70, 14, 18));
  p.drawEllipse(QRectF(96, 70, 14, 18));
  p.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

enum class Kind { Animated, Still, Picture };

// Which kind sticker i of the pack is. Mixed: animated, still and pictures
// in turn; animatedFirst: the 20 animated ones fill the first rows.
Kind kindOf(int i, bool animatedFirst) {
  if (animatedFirst) return i < kAnimated ? Kind::Animated : i < 2 * kAnimated ? Kind::Still : Kind::Picture;
  return Kind(i % 3);
}

// GET /bench-stickers/{name}: "<i>-<round>.svg" or "<i>-<round>.png"; the
// round only makes the address new, so nothing of an earlier one is held.
void serveFixtures(local_service::LocalService& service) {
  auto pictures = std::make_shared<QHash<int, QByteArray>>();
  service.route("GET", "/bench-stickers/{name}", [pictures](local_service::HttpRequest& request) {
    const QString name = request.params.value(0);
    const int i = name.section(QLatin1Char('-'), 0, 0).toInt();
    const bool animatedFirst = name.contains(QLatin1String("-a"));
    if (name.endsWith(QLatin1String(".png"))) {
      auto it = pictures->find(i);
      if (it == pictures->end()) it = pictures->insert(i, pictureSticker(i));
      return local_service::HttpResponse::raw(200, *it, "image/png");
    }
    const QString svg = kindOf(i, animatedFirst) == Kind::Animated
                            ? animatedSticker(i)
                            : face(i, {}, {}).replace(QLatin1String("#3b2a1a"), QStringLiteral("#2b1a0a"));
    return local_service::HttpResponse::raw(200, svg.toUtf8(), "image/svg+xml");
  });
}

QVariantList pack(const QString& base, int round, bool animatedFirst) {
  QVariantList stickers;
  for (int i = 0; i < kStickers; ++i) {
    const bool picture = kindOf(i, animatedFirst) == Kind::Picture;
    const QString name = QStringLiteral("%1-%2%3.%4")
                             .arg(i)
                             .arg(animatedFirst ? QStringLiteral("a") : QString())
                             .arg(round)
                             .arg(picture ? QStringLiteral("png") : QStringLiteral("svg"));
    QVariantMap s;
    s.insert(QStringLiteral("id"), double(i + 1));
    s.insert(QStringLiteral("url"), base + QStringLiteral("/bench-stickers/") + name);
    s.insert(QStringLiteral("mime"), picture ? QStringLiteral("image/png") : QStringLiteral("image/svg+xml"));
    stickers << s;
  }
  return stickers;
}

// --- the client ---

// Frames of the animations advance only when told: every AnimatedSvg moves
// on by exactly one 60 Hz frame per step.
class SteppedDriver : public QAnimationDriver {
 public:
  void step() {
    _ms += 16;
    advance();
  }
  qint64 elapsed() const override { return _ms; }

 private:
  qint64 _ms = 0;
};

struct Picker {
  Picker() {
    if (!service.start()) return;
    serveFixtures(service);
    local_client::useLocalSession(container, service, 1);
    context = std::make_unique<AppContext>(&container);
    AppContext::setInstance(context.get());
    engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto* factory = new ImageNetworkFactory(container.read(tokenStorageProvider).cache(), QUrl(service.baseUrl()),
                                            cacheDir.path());
    engine->setNetworkAccessManagerFactory(factory);
    QObject::connect(engine.get(), &QObject::destroyed, [factory] { delete factory; });
    window = std::make_unique<QQuickWindow>();
    window->resize(kWidth, kTallHeight);
    window->show();
    window->grabWindow();
    ready = true;
  }
  ~Picker() {
    tab.reset();
    window.reset();
    engine.reset();
    AppContext::setInstance(nullptr);
    container.clear();
  }

  QQuickItem* open(const QVariantList& stickers, int height = kHeight) {
    tab.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QQmlComponent component(engine.get());
    component.setData("import Zelvo\nStickerPickerGrid {}\n", QUrl());
    QVariantMap initial;
    initial.insert(QStringLiteral("stickers"), stickers);
    initial.insert(QStringLiteral("width"), kWidth);
    initial.insert(QStringLiteral("height"), height);
    auto* item = qobject_cast<QQuickItem*>(component.createWithInitialProperties(initial));
    if (!item) return nullptr;
    item->setParentItem(window->contentItem());
    tab.reset(item);
    return item;
  }

  local_service::LocalService service;
  QTemporaryDir cacheDir;
  ProviderContainer container;
  std::unique_ptr<AppContext> context;
  std::unique_ptr<QQmlEngine> engine;
  std::unique_ptr<QQuickWindow> window;
  std::unique_ptr<QQuickItem> tab;
  bool ready = false;
};

QQuickItem* findNamed(QQuickItem* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = findNamed(child, name)) return found;
  return nullptr;
}

// The cells the grid has made; with inViewport, only those inside its viewport.
QList<QQuickItem*> gridCells(QQuickItem* tab, bool inViewport = true) {
  QList<QQuickItem*> cells;
  QQuickItem* grid = nullptr;
  for (QQuickItem* child : tab->childItems())
    if (child->inherits("QQuickGridView")) grid = child;
  if (!grid) return cells;
  QQuickItem* content = grid->property("contentItem").value<QQuickItem*>();
  const qreal top = grid->property("contentY").toReal();
  const qreal bottom = top + grid->height();
  for (QQuickItem* cell : content->childItems())
    if (cell->objectName().startsWith(QLatin1String("stickerCell_")) && cell->isVisible() &&
        (!inViewport || (cell->y() + cell->height() > top && cell->y() < bottom)))
      cells << cell;
  return cells;
}

QList<QQuickItem*> visibleCells(QQuickItem* tab) { return gridCells(tab); }

// Animated stickers whose clock runs, among the given cells.
int playingIn(const QList<QQuickItem*>& cells) {
  int n = 0;
  for (QQuickItem* cell : cells)
    if (auto* a = qobject_cast<AnimatedSvg*>(findNamed(cell, QStringLiteral("stickerAnimated"))))
      n += a->playing() ? 1 : 0;
  return n;
}

// A cell's picture is decoded: the vector text is loaded into its renderer,
// or the picture has been read by the image view.
bool decoded(QQuickItem* cell) {
  for (const char* name : {"stickerStill", "stickerAnimated"})
    if (auto* vector = qobject_cast<VectorPicture*>(findNamed(cell, QString::fromLatin1(name))))
      return vector->hasPicture();
  QQuickItem* raster = findNamed(cell, QStringLiteral("stickerRaster"));
  return raster && raster->isVisible() && raster->property("status").toInt() == StickerImageController::ImageReady;
}

// Runs the loop until every visible cell is decoded; false after 10 s.
bool settle(QQuickItem* tab, int* cellsShown) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 10000) {
    const QList<QQuickItem*> cells = visibleCells(tab);
    bool all = !cells.isEmpty();
    for (QQuickItem* cell : cells) all = all && decoded(cell);
    if (all) {
      *cellsShown = int(cells.size());
      return true;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return false;
}

// (a): range(0) 1: new addresses for every opening; 0: the same addresses.
void BM_PackTabFirstFrame(benchmark::State& state) {
  Picker picker;
  if (!picker.ready) return state.SkipWithError("no service");
  const bool fresh = state.range(0) == 1;
  // Types and the QML cache warmed once, outside the measurement.
  int round = 0;
  int cells = 0;
  if (!picker.open(pack(picker.service.baseUrl(), round, false)) || !settle(picker.tab.get(), &cells))
    return state.SkipWithError("tab did not load");
  double readyMs = 0;
  double frameMs = 0;
  for (auto _ : state) {
    if (fresh) ++round;
    const QVariantList stickers = pack(picker.service.baseUrl(), round, false);
    QElapsedTimer t;
    t.start();
    QQuickItem* tab = picker.open(stickers);
    if (!tab || !settle(tab, &cells)) return state.SkipWithError("tab did not load");
    readyMs += t.nsecsElapsed() / 1e6;
    const qint64 before = t.nsecsElapsed();
    picker.window->grabWindow();
    frameMs += (t.nsecsElapsed() - before) / 1e6;
  }
  state.counters["cells_shown"] = cells;
  // Cells the grid keeps beyond its viewport, and their animations.
  state.counters["cells_made"] = double(gridCells(picker.tab.get(), false).size());
  state.counters["playing_shown"] = playingIn(visibleCells(picker.tab.get()));
  state.counters["playing_all"] = playingIn(gridCells(picker.tab.get(), false));
  state.counters["decoded_ms"] = readyMs / double(state.iterations());
  state.counters["frame_ms"] = frameMs / double(state.iterations());
}
BENCHMARK(BM_PackTabFirstFrame)->ArgName("fresh")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(15);

// (b): 240 frames with the animated stickers playing, 240 with them held.
void BM_AnimatedFrameCost(benchmark::State& state) {
  Picker picker;
  if (!picker.ready) return state.SkipWithError("no service");
  int cells = 0;
  QQuickItem* tab = picker.open(pack(picker.service.baseUrl(), 0, true), kTallHeight);
  if (!tab || !settle(tab, &cells)) return state.SkipWithError("tab did not load");
  int playing = 0;
  QList<AnimatedSvg*> players;
  for (QQuickItem* cell : visibleCells(tab))
    if (auto* a = qobject_cast<AnimatedSvg*>(findNamed(cell, QStringLiteral("stickerAnimated")))) {
      playing += a->playing() ? 1 : 0;
      players << a;
    }
  auto framesApplied = [&players] {
    int n = 0;
    for (AnimatedSvg* a : players) n += a->framesApplied();
    return n;
  };
  auto paints = [&players] {
    int n = 0;
    for (AnimatedSvg* a : players) n += a->paintCount();
    return n;
  };
  if (playing < kAnimated) return state.SkipWithError("not every animated sticker is on screen");
  SteppedDriver driver;
  driver.install();
  constexpr int kFrames = 240;
  double playingMs = 0;
  double heldMs = 0;
  int framesWhilePlaying = 0;
  int framesWhileHeld = 0;
  int paintsWhilePlaying = 0;
  int paintsWhileHeld = 0;
  for (auto _ : state) {
    const int start = framesApplied();
    const int painted = paints();
    QElapsedTimer t;
    t.start();
    for (int f = 0; f < kFrames; ++f) {
      driver.step();
      picker.window->grabWindow();
    }
    playingMs += t.nsecsElapsed() / 1e6;
    const int played = framesApplied();
    framesWhilePlaying += played - start;
    const int paintedPlaying = paints();
    paintsWhilePlaying += paintedPlaying - painted;
    t.restart();
    for (int f = 0; f < kFrames; ++f) picker.window->grabWindow();
    heldMs += t.nsecsElapsed() / 1e6;
    framesWhileHeld += framesApplied() - played;
    paintsWhileHeld += paints() - paintedPlaying;
  }
  driver.uninstall();
  const double n = double(state.iterations()) * kFrames;
  state.counters["animated"] = playing;
  // Sticker frames written per window frame: 20 while playing, 0 while held.
  state.counters["sticker_frames_playing"] = framesWhilePlaying / n;
  state.counters["sticker_frames_held"] = framesWhileHeld / n;
  state.counters["sticker_paints_playing"] = paintsWhilePlaying / n;
  state.counters["sticker_paints_held"] = paintsWhileHeld / n;
  state.counters["frame_playing_ms"] = playingMs / n;
  state.counters["frame_held_ms"] = heldMs / n;
  state.counters["added_per_frame_ms"] = (playingMs - heldMs) / n;
}
BENCHMARK(BM_AnimatedFrameCost)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return zelvo::local_client::quickBenchmarkMain(argc, argv); }
