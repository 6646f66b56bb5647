// The call overlay on the software renderer, offscreen: the active view with
// a 1280x720 remote picture at 30 frames a second and a 320x180 preview
// (target: mean frame under 8 ms, no drawing between frames), and the
// screen-source picker with 12 sources to its first frame (target under
// 100 ms).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>

#include "app/app_context.h"
#include "core/media/desktop_sources.h"
#include "core/realtime/realtime_timers.h"
#include "core/theme/app_fonts.h"
#include "features/calls/application/call_controller.h"

namespace {

using namespace zelvo;

// Both benchmarks run on a Scene, which puts media that does nothing and a fixed source lister
// into a ProviderContainer, builds a CallController over the same media and hosts QML in one
// window. A picture pushed into one of the media's two renderers is stored and announced by
// signals, and grabWindow() then renders the scene before it returns, so a timed step runs from
// new data to a finished image. The overrides must be in the container before the AppContext
// becomes the instance, and QML is loaded only after that.
class BenchRenderer final : public platform::VideoRenderer {
 public:
  QCoro::Task<void> initialize() override { co_return; }
  platform::StreamPtr source() const override { return {}; }
  QCoro::Task<void> setSource(platform::StreamPtr, std::optional<QString>) override { co_return; }
  double frameWidth() const override { return _frame.width(); }
  double frameHeight() const override { return _frame.height(); }
  int rotation() const override { return 0; }
  int framesRendered() const override { return _count; }
  QImage currentFrame() const override { return _frame; }
  QCoro::Task<void> dispose() override { co_return; }
  // The sizes are compared before the old frame is replaced, so valueChanged goes out only when
  // the dimensions change: the first 1280x720 push over the empty image emits both signals, the
  // next one only frameReady. Both come after the frame and count are stored, so a slot that calls
  // currentFrame() gets the new picture.
  void push(const QImage& frame) {
    const bool sized = frame.size() != _frame.size();
    _frame = frame;
    ++_count;
    if (sized) emit valueChanged();
    emit frameReady();
  }

 private:
  QImage _frame;
  int _count = 0;
};

class BenchMedia final : public CallMedia {
 public:
  QCoro::Task<void> ensureRenderers() override { co_return; }
  // There is no co_await or co_return in the body, so this is a plain function: it throws at the
  // call itself, not when the task is awaited.
  QCoro::Task<std::shared_ptr<CallPeer>> createPeer(std::optional<QJsonArray>, CallPeerEvents) override {
    throw std::runtime_error("no peer in the benchmark");
  }
  QObject* localRenderer() override { return &local; }
  QObject* remoteRenderer() override { return &remote; }
  void disposeRenderers() override {}
  // Held by value: the pointers handed out above stay valid as long as this object lives, and the
  // caller must not delete them.
  BenchRenderer local, remote;
};

class InstantLister final : public DesktopSourceLister {
 public:
  // The requested kinds and size are ignored: the answer is whatever the benchmark has put into
  // sources, ready without waiting.
  QCoro::Task<QList<platform::DesktopSource>> list(QList<platform::DesktopSourceKind>, QSize) override {
    co_return sources;
  }
  QList<platform::DesktopSource> sources;
};

// Frames that differ each time (a moving bar), as a camera's would.
QList<QImage> moving(QSize size, int count) {
  QList<QImage> out;
  for (int i = 0; i < count; ++i) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(20, 40, 90));
    QPainter p(&image);
    // The bar is a tenth of the width and steps by width / count. At 1280 wide with 30 frames,
    // frame 1 starts at x = 42 and frame 29 at 1237, where the right edge cuts the 128-pixel bar
    // to 43.
    p.fillRect(QRect(i * size.width() / count, 0, size.width() / 10, size.height()), QColor(240, 200, 60));
    out << image;
  }
  return out;
}

struct Scene {
  Scene() {
    // The container and the controller get the same media object, so what a benchmark pushes into
    // scene.media is what both of them hold.
    container.overrideValue<CallMedia>(callMediaProvider, media);
    container.overrideValue<DesktopSourceLister>(desktopSourceListerProvider, lister);
    CallControllerDeps deps;
    deps.media = media;
    deps.timers = eventLoopTimers();
    controller = std::make_shared<CallController>(std::move(deps));
    container.overrideValue<CallController>(callControllerProvider, controller);
    context = std::make_unique<AppContext>(&container);
    AppContext::setInstance(context.get());
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    window.resize(1280, 800);
    window.show();
  }
  // The QML tree goes first, while the engine, window and context it was built with still exist.
  // Objects released through deleteLater() need the explicit flush, as no event loop follows. The
  // global instance is cleared before the context member is destroyed.
  ~Scene() {
    root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    AppContext::setInstance(nullptr);
  }
  // On failure root stays null and error holds the component's text, so callers must stop there.
  // The URL names the in-memory source in messages and as the base for relative paths.
  // setParentItem() sets only the visual parent; root keeps ownership.
  bool load(const QByteArray& qml) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench_call_overlay.qml")));
    root.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!root) {
      error = component.errorString();
      return false;
    }
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    return true;
  }

  // Members are destroyed from the bottom up, so the order matters: the engine and window go
  // before the context, and the container, whose address the context was given, goes last.
  ProviderContainer container;
  std::shared_ptr<BenchMedia> media = std::make_shared<BenchMedia>();
  std::shared_ptr<InstantLister> lister = std::make_shared<InstantLister>();
  std::shared_ptr<CallController> controller;
  std::unique_ptr<AppContext> context;
  QQmlEngine engine;
  QQuickWindow window;
  std::unique_ptr<QQuickItem> root;
  QString error;
};

// One iteration: a new remote and preview frame arrive and the window draws.
void BM_ActiveCallFrame(benchmark::State& state) {
  Scene scene;
  CallState s;
  s.phase = CallPhase::Active;
  s.peerId = 2;
  s.peerName = QStringLiteral("Борис Петров");
  s.isVideo = true;
  s.hasLocalVideo = true;
  s.connectedAt = QDateTime::currentDateTime();
  // Set before the QML loads, so CallScreen is created with the call already active and no change
  // of phase falls into the measurement.
  scene.controller->setState(s);
  if (!scene.load("import QtQuick\nimport Zelvo\nCallScreen {}\n")) {
    state.SkipWithError(qPrintable(scene.error));
    return;
  }
  const QList<QImage> remote = moving(QSize(1280, 720), 30);
  const QList<QImage> local = moving(QSize(320, 180), 30);
  // These first pushes change the frame sizes and so emit valueChanged. Together with the event
  // pass and one grab they keep the one-time layout and set-up out of the loop.
  scene.media->remote.push(remote[0]);
  scene.media->local.push(local[0]);
  QCoreApplication::processEvents();
  scene.window.grabWindow();
  int frames = 0;
  QElapsedTimer clock;
  qint64 total = 0;
  for (auto _ : state) {
    clock.start();
    // The index wraps after 29, so 150 iterations play the 30 prepared pictures five times, and no
    // picture is painted inside the timed part.
    scene.media->remote.push(remote[frames % 30]);
    scene.media->local.push(local[frames % 30]);
    scene.window.grabWindow();
    total += clock.nsecsElapsed();
    ++frames;
  }
  // Between frames nothing should ask for a drawing (the timer's once a second aside).
  int idleRequests = 0;
  // afterAnimating comes once for each frame the window prepares. Connecting after the loop keeps
  // the measured grabs out of the count.
  QObject::connect(&scene.window, &QQuickWindow::afterAnimating, [&] { ++idleRequests; });
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Nanoseconds to a mean in milliseconds: 150 frames in 900,000,000 ns give 6.
  state.counters["mean_frame_ms"] = frames ? double(total) / frames / 1e6 : 0;
  state.counters["idle_frames_in_500ms"] = idleRequests;
}
BENCHMARK(BM_ActiveCallFrame)->Unit(benchmark::kMillisecond)->Iterations(150);

// From opening the picker's dialog to its first frame with 12 sources.
void BM_PickerFirstFrame(benchmark::State& state) {
  Scene scene;
  // Sources 0 and 1 are screens ("screen:0", "screen:1"), 2 to 11 are windows. Hues in steps of 30
  // run from 0 to 330, within the range of fromHsv(), so the thumbnails differ in colour.
  for (int i = 0; i < 12; ++i) {
    QImage thumb(320, 180, QImage::Format_ARGB32_Premultiplied);
    thumb.fill(QColor::fromHsv(i * 30, 160, 200));
    scene.lister->sources << platform::DesktopSource{
        QStringLiteral("%1:%2").arg(i < 2 ? "screen" : "window").arg(i), QStringLiteral("Источник %1").arg(i),
        i < 2 ? platform::DesktopSourceKind::Screen : platform::DesktopSourceKind::Window, thumbnailBytes(thumb, thumb.size())};
  }
  if (!scene.load("import QtQuick\nimport Zelvo\nItem { }\n")) {
    state.SkipWithError(qPrintable(scene.error));
    return;
  }
  // Compiled once outside the loop, so an iteration creates the layer from a ready component.
  QQmlComponent dialog(&scene.engine);
  dialog.setData("import QtQuick\nimport Zelvo\nScreenSourcePickerLayer { anchors.fill: parent }\n",
                 QUrl(QStringLiteral("qrc:/bench_picker.qml")));
  for (auto _ : state) {
    std::unique_ptr<QQuickItem> layer(qobject_cast<QQuickItem*>(dialog.create()));
    if (!layer) {
      state.SkipWithError(qPrintable(dialog.errorString()));
      return;
    }
    layer->setParentItem(scene.root.get());
    layer->setSize(scene.root->size());
    // The QML function is called by name, and its untyped parameter has to be passed as a
    // QVariant, here an empty one. The event pass after it runs the work that opening has queued,
    // before the grab.
    QMetaObject::invokeMethod(layer.get(), "showScreenSourcePicker", Q_ARG(QVariant, QVariant()));
    QCoreApplication::processEvents();
    scene.window.grabWindow();
    // Destroying the layer and flushing its deferred deletions is not timed, and the next
    // iteration starts without leftovers.
    state.PauseTiming();
    layer.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PickerFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  // Qt reads the platform when the application object is constructed, so this has to come first. A
  // value already set in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  QGuiApplication app(argc, argv);
  // The style has to be chosen before any QML that imports Qt Quick Controls is loaded.
  QQuickStyle::setStyle(QStringLiteral("Basic"));
  zelvo::AppFonts::install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
