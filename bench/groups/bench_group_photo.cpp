// A camera photo prepared as a group's photo: a 4000 x 3000 JPEG (grainy, as
// a camera's, whose entropy decoding costs more than a smooth picture's)
// decoded straight to 1024 px wide and encoded as JPEG at quality 88, as the
// settings page's camera button sends it. The target is under 70 ms.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include "core/media/photo_picker.h"
#include "local_service/media_files.h"

namespace {

using namespace zelvo;

QByteArray cameraJpeg(int width, int height) {
  QImage image = QImage::fromData(local_service::media::jpeg(width, height, 7)).convertToFormat(QImage::Format_RGB32);
  QRandomGenerator random(20261216);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int grain = int(random.bounded(25u)) - 12;
      const QRgb p = line[x];
      line[x] = qRgb(qBound(0, qRed(p) + grain, 255), qBound(0, qGreen(p) + grain, 255), qBound(0, qBlue(p) + grain, 255));
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(90);
  writer.write(image);
  return bytes;
}

void BM_GroupPhoto(benchmark::State& state) {
  const QByteArray bytes = cameraJpeg(4000, 3000);
  qint64 sent = 0;
  for (auto _ : state) {
    const std::optional<PickedPhoto> photo = PhotoPicker::prepare(QStringLiteral("IMG_0001.JPG"), bytes, 88, 1024);
    if (!photo || QImage::fromData(photo->bytes).width() != 1024) {
      state.SkipWithError("not prepared at 1024 px");
      break;
    }
    sent = photo->bytes.size();
    benchmark::DoNotOptimize(photo->bytes.constData());
  }
  state.counters["picked_kb"] = double(bytes.size()) / 1024;
  state.counters["sent_kb"] = double(sent) / 1024;
}
BENCHMARK(BM_GroupPhoto)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
