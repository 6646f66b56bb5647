// Frame cost of the sticker player: writing one frame into the tree, turning
// it into text, and QtSvg parsing and drawing that text at 512 x 512.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <benchmark/benchmark.h>

#include "core/widgets/stickers/animated_svg.h"
#include "core/widgets/stickers/svg_safety.h"

namespace {

// 20 animated shapes: moving, scaling, rotating circles and bars.
QString sticker() {
  QString svg = QStringLiteral(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512" width="512" height="512">)"
      R"(<rect width="512" height="512" rx="96" fill="#fff4d6"/>)");
  for (int i = 0; i < 20; ++i) {
    // Twenty shapes fill a grid of five columns and four rows: i = 7 gives column 2 and row 1, so
    // x = 240 and y = 170. The last one sits at 440, 390, inside the 512 square.
    const int x = 40 + (i % 5) * 100;
    const int y = 60 + (i / 5) * 110;
    // The mask keeps the sum at six hex digits. From i = 18 on it passes 0xffffff and would
    // otherwise print a seventh digit, which is no valid colour; the zero padding covers the short
    // side.
    const QString colour = QStringLiteral("#%1").arg((0x3d8bfd + i * 0x0b1f07) & 0xffffff, 6, 16, QLatin1Char('0'));
    switch (i % 4) {
      case 0:
        svg += QStringLiteral(R"(<circle cx="%1" cy="%2" r="20" fill="%3">)"
                              R"(<animate attributeName="r" values="16;30;16" dur="1.2s"/></circle>)")
                   .arg(x).arg(y).arg(colour);
        break;
      case 1:
        // The corner is moved by half of 40 and half of 14, so the bar's middle lies on x, y, the
        // same point that %4 and %5 name as the centre of rotation.
        svg += QStringLiteral(R"(<rect x="%1" y="%2" width="40" height="14" rx="7" fill="%3">)"
                              R"(<animateTransform attributeName="transform" type="rotate" )"
                              R"(values="0 %4 %5;360 %4 %5" dur="2s"/></rect>)")
                   .arg(x - 20).arg(y - 7).arg(colour).arg(x).arg(y);
        break;
      case 2:
        // A repeated marker is filled everywhere by one arg() call, so %2 sets both the resting cy
        // and the two ends of its animation.
        svg += QStringLiteral(R"(<ellipse cx="%1" cy="%2" rx="22" ry="12" fill="%3">)"
                              R"(<animate attributeName="cy" values="%2;%4;%2" dur="0.8s"/></ellipse>)")
                   .arg(x).arg(y).arg(colour).arg(y - 30);
        break;
      default:
        // No type is given here; SVG then takes translate, so the values are offsets and the
        // triangle hops up by 20.
        svg += QStringLiteral(R"(<path d="M%1 %2l18 30h-36z" fill="%3" stroke="#5a3a00" stroke-width="3">)"
                              R"(<animateTransform attributeName="transform" values="0 0;0 -20;0 0" dur="1.5s"/>)"
                              R"(</path>)")
                   .arg(x).arg(y - 18).arg(colour);
        break;
    }
  }
  return svg + QStringLiteral("</svg>");
}

// The whole frame, as AnimatedSvg does it on every tick.
void BM_Frame(benchmark::State& state) {
  zelvo::SmilDocument document(sticker());
  // One animation per shape is expected. With another count the error is reported and the timed
  // loop does not run, so no figures come from a half-read fixture.
  if (document.animations().size() != 20) state.SkipWithError("fixture did not parse");
  QImage target(512, 512, QImage::Format_ARGB32_Premultiplied);
  QSvgRenderer renderer;
  // Zero keeps the renderer from running an animation timer of its own; the frame is chosen by t
  // alone.
  renderer.setFramesPerSecond(0);
  double t = 0;
  for (auto _ : state) {
    // The frame has to be applied first, since toSvg() writes out the tree as it stands.
    document.applyFrame(t);
    renderer.load(document.toSvg());
    target.fill(Qt::transparent);
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, 512, 512));
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
    // Moving t makes each iteration write a different frame instead of timing the same text over
    // and over.
    t += 1.0 / 60;
  }
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMillisecond);

// Its parts: the tree pass and serialisation, QtSvg's parse, the drawing.
void BM_ApplyAndWrite(benchmark::State& state) {
  zelvo::SmilDocument document(sticker());
  double t = 0;
  for (auto _ : state) {
    document.applyFrame(t);
    benchmark::DoNotOptimize(document.toSvg());
    t += 1.0 / 60;
  }
}
BENCHMARK(BM_ApplyAndWrite)->Unit(benchmark::kMicrosecond);

// The text is made once before the loop, so only the load is timed.
void BM_RendererLoad(benchmark::State& state) {
  zelvo::SmilDocument document(sticker());
  document.applyFrame(0.3);
  const QByteArray text = document.toSvg();
  QSvgRenderer renderer;
  renderer.setFramesPerSecond(0);
  for (auto _ : state) benchmark::DoNotOptimize(renderer.load(text));
}
BENCHMARK(BM_RendererLoad)->Unit(benchmark::kMicrosecond);

void BM_Draw(benchmark::State& state) {
  zelvo::SmilDocument document(sticker());
  document.applyFrame(0.3);
  QSvgRenderer renderer(document.toSvg());
  QImage target(512, 512, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    target.fill(Qt::transparent);
    // This painter is ended by its destructor at the end of the loop body, so that cost is part of
    // the measured time.
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, 512, 512));
  }
}
BENCHMARK(BM_Draw)->Unit(benchmark::kMicrosecond);

// Once per text, not per frame.
void BM_ParseAndCheck(benchmark::State& state) {
  const QString text = sticker();
  for (auto _ : state) {
    // The conversion to UTF-8 is counted too, as is building and destroying a document in every
    // iteration.
    benchmark::DoNotOptimize(zelvo::isSafeSvg(text.toUtf8()));
    zelvo::SmilDocument document(text);
    benchmark::DoNotOptimize(document.cycleMicros());
  }
}
BENCHMARK(BM_ParseAndCheck)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the application object, whose constructor picks the platform plugin;
  // offscreen lets the drawing run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // QGuiApplication has already removed the arguments Qt knows and the library now takes its own,
  // so whatever is left is a mistake and ends the run with 1.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
