#include "features/stories/presentation/render/story_blur.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <vector>

namespace zelvo {

namespace {

// One box pass along rows; columns go through a transposed copy so that
// both directions read memory in order.
void boxRows(uchar* bits, int w, int h, qsizetype stride, int r, std::vector<uchar>& line) {
  const int window = 2 * r + 1;
  line.resize(size_t(w));
  for (int y = 0; y < h; ++y) {
    uchar* row = bits + y * stride;
    std::copy(row, row + w, line.begin());
    int sum = 0;
    for (int i = 0; i <= std::min(r, w - 1); ++i) sum += line[size_t(i)];
    for (int i = 0; i < w; ++i) {
      row[i] = uchar(sum / window);
      const int out = i - r, in = i + r + 1;
      if (out >= 0) sum -= line[size_t(out)];
      if (in < w) sum += line[size_t(in)];
    }
  }
}

QImage transposed(const QImage& in) {
  QImage out(in.height(), in.width(), QImage::Format_Alpha8);
  const int w = in.width(), h = in.height();
  uchar* const dst = out.bits();
  const qsizetype stride = out.bytesPerLine();
  for (int y = 0; y < h; ++y) {
    const uchar* src = in.constScanLine(y);
    for (int x = 0; x < w; ++x) dst[x * stride + y] = src[x];
  }
  return out;
}

}  // namespace

void storyGaussianBlur(QImage& image, double sigma) {
  if (sigma <= 0 || image.isNull()) return;
  if (image.format() != QImage::Format_Alpha8) image = image.convertToFormat(QImage::Format_Alpha8);
  const int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
  std::vector<uchar> line;
  for (int pass = 0; pass < 3; ++pass) boxRows(image.bits(), image.width(), image.height(), image.bytesPerLine(), r, line);
  QImage t = transposed(image);
  for (int pass = 0; pass < 3; ++pass) boxRows(t.bits(), t.width(), t.height(), t.bytesPerLine(), r, line);
  image = transposed(t);
}

}  // namespace zelvo
