// A camera photo prepared as a group's photo: a 4000 x 3000 JPEG (grainy, as
// a camera's, whose entropy decoding costs more than a smooth picture's)
// decoded straight to 1024 px wide and encoded as JPEG at quality 88, as the
// settings page's camera button sends it. The target is under 70 ms.
#include <QGuiApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include "core/media/photo_picker.h"
#include "local_service/demo/media_files.h"

namespace {

using namespace zelvo;

void BM_GroupPhoto(benchmark::State& state) {
  const QByteArray bytes = local_service::media::grainyJpeg(4000, 3000);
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
