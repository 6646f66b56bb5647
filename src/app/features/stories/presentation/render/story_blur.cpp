#include "features/stories/presentation/render/story_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zelvo {

namespace {

// sum / window without a division per pixel, for every sum a window of
// 8-bit values can reach: a 32-bit multiply and shift where one is exact
// for all of them (the column passes then run on vectors), else a table.
struct Quotients {
  explicit Quotients(int window) {
    const uint32_t top = 255 * uint32_t(window);
    for (int k = 0; k < 32 && !m; ++k) {
      const uint64_t mk = ((uint64_t(1) << k) + uint64_t(window) - 1) / uint64_t(window);
      if (uint64_t(top) * mk >= (uint64_t(1) << 32)) break;
      bool exact = true;
      for (uint32_t sum = 0; sum <= top && exact; ++sum) exact = (uint64_t(sum) * mk) >> k == sum / uint32_t(window);
      if (exact) {
        m = uint32_t(mk);
        shift = k;
      }
    }
    if (m) return;
    table.resize(size_t(top) + 1);
    for (size_t i = 0; i < table.size(); ++i) table[i] = uchar(i / size_t(window));
  }
  uchar operator()(uint32_t sum) const { return m ? uchar((sum * m) >> shift) : table[sum]; }
  uint32_t m = 0;
  int shift = 0;
  std::vector<uchar> table;
};

// One box pass along rows, values outside the image counting as zero.
void boxRows(uchar* bits, int w, int h, qsizetype stride, int r, const Quotients& div, std::vector<uchar>& line) {
  // The row with r zeros each side, so that the window never leaves it.
  line.assign(size_t(w + 2 * r + 1), 0);
  uchar* padded = line.data() + r;
  for (int y = 0; y < h; ++y) {
    uchar* row = bits + y * stride;
    // Rows with nothing on them (the shadows' room, gaps) stay empty.
    if (std::all_of(row, row + w, [](uchar v) { return v == 0; })) continue;
    std::copy(row, row + w, padded);
    uint32_t sum = 0;
    for (int i = -r; i < r; ++i) sum += padded[i];
    for (int i = 0; i < w; ++i) {
      sum += padded[i + r];
      row[i] = div(sum);
      sum -= padded[i - r];
    }
  }
}

// The same pass down the columns, a whole row of sums at a time so that
// memory is read in order. Rows above and below the h given count as zero.
void boxColumns(uchar* bits, int w, int h, qsizetype stride, int r, const Quotients& div, std::vector<uchar>& source,
                std::vector<uint32_t>& sums) {
  source.resize(size_t(stride) * size_t(h));
  std::memcpy(source.data(), bits, source.size());
  sums.assign(size_t(w), 0);
  const auto src = [&](int y) { return source.data() + size_t(y) * size_t(stride); };
  for (int y = 0; y < std::min(r, h); ++y) {
    const uchar* s = src(y);
    for (int x = 0; x < w; ++x) sums[size_t(x)] += s[x];
  }
  uint32_t* sum = sums.data();
  for (int y = 0; y < h; ++y) {
    uchar* row = bits + y * stride;
    const int out = y - r, in = y + r;
    if (in < h) {
      const uchar* s = src(in);
      for (int x = 0; x < w; ++x) sum[x] += s[x];
    }
    if (div.m) {
      const uint32_t m = div.m;
      const int shift = div.shift;
      for (int x = 0; x < w; ++x) row[x] = uchar((sum[x] * m) >> shift);
    } else {
      for (int x = 0; x < w; ++x) row[x] = div.table[sum[x]];
    }
    if (out >= 0) {
      const uchar* s = src(out);
      for (int x = 0; x < w; ++x) sum[x] -= s[x];
    }
  }
}

int boxRadius(double sigma) {
  return std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0)));
}

QImage alpha8(const QImage& image) {
  return image.format() == QImage::Format_Alpha8 ? image : image.convertToFormat(QImage::Format_Alpha8);
}

void passesAlongRows(QImage& image, int from, int to, int r) {
  const Quotients div(2 * r + 1);
  std::vector<uchar> line;
  uchar* bits = image.scanLine(from);
  for (int pass = 0; pass < 3; ++pass) boxRows(bits, image.width(), to - from, image.bytesPerLine(), r, div, line);
}

void passesDownColumns(uchar* bits, int w, int h, qsizetype stride, int r) {
  const Quotients div(2 * r + 1);
  std::vector<uchar> source;
  std::vector<uint32_t> sums;
  for (int pass = 0; pass < 3; ++pass) boxColumns(bits, w, h, stride, r, div, source, sums);
}

}  // namespace

void storyGaussianBlur(QImage& image, double sigma) {
  if (sigma <= 0 || image.isNull()) return;
  image = alpha8(image);
  const int r = boxRadius(sigma);
  passesAlongRows(image, 0, image.height(), r);
  passesDownColumns(image.bits(), image.width(), image.height(), image.bytesPerLine(), r);
}

StoryBlurredCoverage::StoryBlurredCoverage(const QImage& coverage, double sigma)
    : _radius(sigma > 0 ? boxRadius(sigma) : 0), _acrossRows(alpha8(coverage)) {
  if (_radius == 0 || _acrossRows.isNull()) {
    _blurred = _acrossRows;
    return;
  }
  passesAlongRows(_acrossRows, 0, _acrossRows.height(), _radius);
  _blurred = _acrossRows.copy();
  passesDownColumns(_blurred.bits(), _blurred.width(), _blurred.height(), _blurred.bytesPerLine(), _radius);
}

std::pair<int, int> StoryBlurredCoverage::update(const QImage& coverage, int from, int to) {
  const int h = _acrossRows.height();
  from = std::clamp(from, 0, h);
  to = std::clamp(to, from, h);
  if (from == to) return {from, from};
  const QImage source = alpha8(coverage);
  const qsizetype stride = _acrossRows.bytesPerLine();
  for (int y = from; y < to; ++y) std::memcpy(_acrossRows.scanLine(y), source.constScanLine(y), size_t(stride));
  if (_radius == 0) {
    for (int y = from; y < to; ++y) std::memcpy(_blurred.scanLine(y), source.constScanLine(y), size_t(stride));
    return {from, to};
  }
  passesAlongRows(_acrossRows, from, to, _radius);
  // Three passes down the columns carry a change 3r rows each way, and each
  // row they give reads 3r rows each way: a window that wide blurred alone
  // gives the changed rows exactly, its own edges aside.
  const int reach = 3 * _radius;
  const int first = std::max(0, from - reach), last = std::min(h, to + reach);
  const int top = std::max(0, first - reach), bottom = std::min(h, last + reach);
  std::vector<uchar> window(size_t(stride) * size_t(bottom - top));
  std::memcpy(window.data(), _acrossRows.constScanLine(top), window.size());
  passesDownColumns(window.data(), _acrossRows.width(), bottom - top, stride, _radius);
  for (int y = first; y < last; ++y)
    std::memcpy(_blurred.scanLine(y), window.data() + size_t(y - top) * size_t(stride), size_t(stride));
  return {first, last};
}

}  // namespace zelvo
