#include "features/stories/presentation/render/story_blur.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zelvo {

namespace {

// sum / window without a division per pixel: exact for every sum a window
// of 8-bit values can reach (below 2^17).
struct Divider {
  explicit Divider(int window) : m((uint64_t(1) << 42) / uint64_t(window) + 1) {}
  uchar operator()(uint32_t sum) const { return uchar((uint64_t(sum) * m) >> 42); }
  uint64_t m;
};

// One box pass along rows, values outside the image counting as zero.
void boxRows(uchar* bits, int w, int h, qsizetype stride, int r, std::vector<uchar>& line) {
  const Divider div(2 * r + 1);
  line.resize(size_t(w));
  for (int y = 0; y < h; ++y) {
    uchar* row = bits + y * stride;
    // Rows with nothing on them (the shadows' room, gaps) stay empty.
    if (std::all_of(row, row + w, [](uchar v) { return v == 0; })) continue;
    std::copy(row, row + w, line.begin());
    uint32_t sum = 0;
    for (int i = 0; i <= std::min(r, w - 1); ++i) sum += line[size_t(i)];
    for (int i = 0; i < w; ++i) {
      row[i] = div(sum);
      const int out = i - r, in = i + r + 1;
      if (out >= 0) sum -= line[size_t(out)];
      if (in < w) sum += line[size_t(in)];
    }
  }
}

// The same pass down the columns, a whole row of sums at a time so that
// memory is read in order.
void boxColumns(uchar* bits, int w, int h, qsizetype stride, int r, std::vector<uchar>& source,
                std::vector<uint32_t>& sums) {
  const Divider div(2 * r + 1);
  source.resize(size_t(stride) * size_t(h));
  std::memcpy(source.data(), bits, source.size());
  sums.assign(size_t(w), 0);
  const auto src = [&](int y) { return source.data() + size_t(y) * size_t(stride); };
  for (int y = 0; y <= std::min(r, h - 1); ++y) {
    const uchar* s = src(y);
    for (int x = 0; x < w; ++x) sums[size_t(x)] += s[x];
  }
  for (int y = 0; y < h; ++y) {
    uchar* row = bits + y * stride;
    for (int x = 0; x < w; ++x) row[x] = div(sums[size_t(x)]);
    const int out = y - r, in = y + r + 1;
    if (out >= 0) {
      const uchar* s = src(out);
      for (int x = 0; x < w; ++x) sums[size_t(x)] -= s[x];
    }
    if (in < h) {
      const uchar* s = src(in);
      for (int x = 0; x < w; ++x) sums[size_t(x)] += s[x];
    }
  }
}

}  // namespace

void storyGaussianBlur(QImage& image, double sigma) {
  if (sigma <= 0 || image.isNull()) return;
  if (image.format() != QImage::Format_Alpha8) image = image.convertToFormat(QImage::Format_Alpha8);
  const int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
  const int w = image.width(), h = image.height();
  const qsizetype stride = image.bytesPerLine();
  uchar* bits = image.bits();
  std::vector<uchar> line;
  std::vector<uint32_t> sums;
  for (int pass = 0; pass < 3; ++pass) boxRows(bits, w, h, stride, r, line);
  for (int pass = 0; pass < 3; ++pass) boxColumns(bits, w, h, stride, r, line, sums);
}

}  // namespace zelvo
