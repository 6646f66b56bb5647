// Image messages: (a) one thumbnail decoded the way AttachmentPicture does
// it, from the JPEG's bytes in memory to the picture at 440 px wide (220 at
// device ratio 2), for photos of 1600 x 1200 and 4000 x 3000, smooth (the
// local service's) and grainy (a camera's, whose entropy decoding costs
// more); (b) what a column of 30 image messages from the local service,
// shown and drawn, costs in resident memory over as many plain boxes.
//
// Runs at device ratio 2 unless QT_SCALE_FACTOR says otherwise. With
// MALLOC_MMAP_THRESHOLD_=131072 in the environment, (b) leaves out what
// glibc keeps of the decoders' freed buffers in its per-thread arenas.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/app_context.h"
#include "client_support/local_client.h"
#include "client_support/quick_bench_main.h"
#include "core/network/image_network_factory.h"
#include "core/storage/token_storage.h"
#include "core/util/image_cache_width.h"
#include "features/conversation/presentation/attachments/attachment_picture.h"
#include "local_service/local_service.h"
#include "local_service/demo/media_files.h"

namespace {

using namespace zelvo;

constexpr int kMessages = 30;
constexpr int kThumbnailWidth = 220;

void BM_ThumbnailDecode(benchmark::State& state) {
  const int width = int(state.range(0));
  const int height = int(state.range(1));
  const bool grainy = state.range(2) != 0;
  const QByteArray bytes = grainy ? local_service::media::grainyJpeg(width, height) : local_service::media::jpeg(width, height, 7);
  const int target = imageCacheWidth(kThumbnailWidth, 2.0);
  for (auto _ : state) {
    const QImage image = AttachmentPicture::decodeScaled(bytes, target);
    if (image.width() != target) {
      state.SkipWithError("not decoded at the thumbnail's width");
      break;
    }
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["jpeg_kb"] = double(bytes.size()) / 1024;
  state.SetLabel(grainy ? "grainy" : "smooth");
}
BENCHMARK(BM_ThumbnailDecode)
    ->ArgNames({"w", "h", "grainy"})
    ->Args({1600, 1200, 0})
    ->Args({1600, 1200, 1})
    ->Args({4000, 3000, 0})
    ->Args({4000, 3000, 1})
    ->Unit(benchmark::kMillisecond);

qint64 residentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
  return 0;
}

// Delegates are not QObject children of their view: walk the item tree.
void collectPictures(QQuickItem* item, QList<AttachmentPicture*>& out) {
  if (auto* picture = qobject_cast<AttachmentPicture*>(item)) out.append(picture);
  for (QQuickItem* child : item->childItems()) collectPictures(child, out);
}

// The service, a signed-in session and an engine whose pictures load through
// the client's image factory, as in the app.
struct Feed {
  local_service::LocalService service;
  ProviderContainer container;
  std::unique_ptr<AppContext> context;
  QTemporaryDir cacheDir;
  std::unique_ptr<QQmlEngine> engine;
  std::unique_ptr<QQuickWindow> window;
  int frames = 0;
  bool ready = false;
  int decodedWidth = 0;  // of the last column's first picture

  Feed() {
    if (!service.start()) return;
    local_client::useLocalSession(container, service, 1);
    // The image factory reads the token from the store's cache: load it.
    if (!QCoro::waitFor(container.read(tokenStorageProvider).read())) return;
    context = std::make_unique<AppContext>(&container);
    AppContext::setInstance(context.get());
    engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    auto* factory = new ImageNetworkFactory(container.read(tokenStorageProvider).cache(), QUrl(service.baseUrl()),
                                            cacheDir.path());
    engine->setNetworkAccessManagerFactory(factory);
    QObject::connect(engine.get(), &QObject::destroyed, [factory] { delete factory; });
    window = std::make_unique<QQuickWindow>();
    window->resize(240, kMessages * 170);
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, [this] { ++frames; });
    window->show();
    const QDeadlineTimer deadline(10000);
    while (frames == 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ready = frames > 0;
  }
  ~Feed() {
    window.reset();
    engine.reset();
    AppContext::setInstance(nullptr);
    container.clear();
  }

  // Photos of 1600 x 1200 under keys of their own, each a different picture,
  // so that no two messages share a decoded picture.
  void addPhotos(const QString& prefix, int count, int seed) {
    for (int i = 0; i < count; ++i)
      service.state().conversations.files.insert(
          prefix + QString::number(i) + QStringLiteral(".jpg"),
          {"image/jpeg", local_service::media::jpeg(1600, 1200, seed + i)});
  }

  // A column of count image messages whose photos are under prefix (no
  // thumbnail address: the photo itself is decoded at the bubble's width),
  // or as many plain boxes of a thumbnail's size when prefix is empty.
  QByteArray column(const QString& prefix, int count) const {
    QByteArray qml = "import QtQuick\nimport Zelvo\nColumn {\n  Repeater {\n    model: " + QByteArray::number(count) +
                     "\n";
    if (prefix.isEmpty()) {
      qml += "    Item { width: 220; height: 165 }\n";
    } else {
      qml += "    AttachmentView { required property int index; width: 220; height: implicitHeight; attachment: ({"
             "id: 5000 + index, kind: \"image\", mime: \"image/jpeg\", url: \"" +
             (service.baseUrl() + QStringLiteral("/media/files/") + prefix).toUtf8() + "\" + index + \".jpg\"}) }\n";
    }
    return qml + "  }\n}\n";
  }

  // Resident growth, in bytes, from making the column to a frame drawn
  // with its expectedPictures pictures decoded; none when it did not build
  // or load. The window is drawn before, so that its own buffers never count.
  std::optional<qint64> show(const QByteArray& qml, int expectedPictures) {
    QQmlComponent component(engine.get());
    component.setData(qml, QUrl());
    const qint64 before = residentBytes();
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    if (!root) return std::nullopt;
    root->setParentItem(window->contentItem());
    QList<AttachmentPicture*> pictures;
    collectPictures(root.get(), pictures);
    if (pictures.size() != expectedPictures) return std::nullopt;
    auto settled = [&pictures] {
      for (AttachmentPicture* p : pictures)
        if (p->status() != AttachmentPicture::Ready) return false;
      return true;
    };
    const QDeadlineTimer deadline(30000);
    auto spinUntil = [&deadline](const auto& done) {
      while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      return done();
    };
    if (!spinUntil(settled)) return std::nullopt;
    // A frame after the last picture came in.
    const int seen = frames;
    window->update();
    if (!spinUntil([&] { return frames > seen; })) return std::nullopt;
    const qint64 grown = residentBytes() - before;
    if (!pictures.isEmpty()) decodedWidth = pictures.first()->decodedSize().width();
    root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return grown;
  }
};

// Resident growth of 30 image messages minus that of 30 plain boxes.
void BM_ImageMessagesMemory(benchmark::State& state) {
  for (auto _ : state) {
    Feed feed;
    if (!feed.ready) {
      state.SkipWithError("no local service");
      break;
    }
    feed.addPhotos(QStringLiteral("warm-"), 1, 100);
    feed.addPhotos(QStringLiteral("feed-"), kMessages, 200);
    // One message first, so that type loading, the network stack and the
    // decoder are not counted; the measured photos are all new.
    const std::optional<qint64> warm = feed.show(feed.column(QStringLiteral("warm-"), 1), 1);
    const std::optional<qint64> plain = feed.show(feed.column({}, kMessages), 0);
    const std::optional<qint64> images = feed.show(feed.column(QStringLiteral("feed-"), kMessages), kMessages);
    if (!warm || !plain || !images) {
      state.SkipWithError("the column did not build or its pictures did not load");
      break;
    }
    state.counters["extra_mb"] = double(*images - *plain) / (1024.0 * 1024.0);
    state.counters["decoded_px"] = feed.decodedWidth;
  }
}
BENCHMARK(BM_ImageMessagesMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "2");
  return zelvo::local_client::quickBenchmarkMain(argc, argv);
}
