/*
 * Writes PNG files by hand: a pixel function is sampled row by row into raw scan lines, which are
 * compressed and framed in chunks with a length and a checksum. The public functions all end in
 * encode() and differ in the pixel function and in whether alpha is kept.
 */
#include "local_service/demo/png_canvas.h"

#include <QtEndian>
#include <array>
#include <cmath>

namespace local_service {

namespace {

// Holds, for each byte value, the result of shifting it through the CRC-32 polynomial bit by bit,
// so crc32() needs one lookup per byte.
const std::array<quint32, 256>& crcTable() {
  static const std::array<quint32, 256> table = [] {
    std::array<quint32, 256> t{};
    for (quint32 n = 0; n < 256; ++n) {
      quint32 c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  return table;
}

quint32 crc32(const QByteArray& bytes) {
  quint32 c = 0xffffffffu;
  for (char b : bytes) c = crcTable()[(c ^ quint8(b)) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

void appendBigEndian(QByteArray& out, quint32 value) {
  char bytes[4];
  qToBigEndian(value, bytes);
  out.append(bytes, 4);
}

// The length counts the data alone, while the checksum also covers the type: an empty IEND has
// length 0 but still a CRC over its four letters.
void appendChunk(QByteArray& out, const char type[5], const QByteArray& data) {
  appendBigEndian(out, quint32(data.size()));
  const QByteArray typed = QByteArray(type, 4) + data;
  out += typed;
  appendBigEndian(out, crc32(typed));
}

// Mixes channel by channel: t = 0 gives a, t = 1 gives b, and 0x00 with 0xff at 0.5 rounds to
// 0x80. The top byte of the result is zero.
quint32 blend(quint32 a, quint32 b, double t) {
  auto channel = [&](int shift) {
    const double x = ((a >> shift) & 0xff) * (1 - t) + ((b >> shift) & 0xff) * t;
    return quint32(std::lround(x)) & 0xff;
  };
  return (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

QByteArray encode(int width, int height, bool alpha, const std::function<quint32(int, int)>& pixel) {
  const int channels = alpha ? 4 : 3;
  QByteArray raw;
  // Each row has one filter byte before its pixels, so 10 RGB pixels take 31 bytes.
  raw.reserve(qsizetype(height) * (1 + channels * qsizetype(width)));
  for (int y = 0; y < height; ++y) {
    raw.append('\0');  // filter: none
    for (int x = 0; x < width; ++x) {
      const quint32 argb = pixel(x, y);
      raw.append(char((argb >> 16) & 0xff));
      raw.append(char((argb >> 8) & 0xff));
      raw.append(char(argb & 0xff));
      if (alpha) raw.append(char((argb >> 24) & 0xff));
    }
  }
  QByteArray header;
  appendBigEndian(header, quint32(width));
  appendBigEndian(header, quint32(height));
  header.append(char(8));              // bit depth
  header.append(char(alpha ? 6 : 2));  // colour type: RGBA or RGB
  header.append(3, '\0');              // compression, filter, interlace
  // qCompress writes the zlib stream after a 4-byte length of its own.
  const QByteArray zlib = qCompress(raw, 6).mid(4);

  QByteArray png("\x89PNG\r\n\x1a\n", 8);
  appendChunk(png, "IHDR", header);
  appendChunk(png, "IDAT", zlib);
  appendChunk(png, "IEND", {});
  return png;
}

}  // namespace

QByteArray encodePng(int width, int height, const std::function<quint32(int, int)>& pixel) {
  return encode(width, height, false, pixel);
}

QByteArray encodePngWithAlpha(int width, int height, const std::function<quint32(int, int)>& pixel) {
  return encode(width, height, true, pixel);
}

QByteArray gradientPng(int width, int height, quint32 top, quint32 bottom, bool disc) {
  const double cx = width * 0.5, cy = height * 0.4, r = width * 0.28;
  return encodePng(width, height, [=](int x, int y) {
    // Dividing by height - 1 makes the last row exactly bottom; a single row takes top.
    const quint32 base = blend(top, bottom, height > 1 ? double(y) / (height - 1) : 0.0);
    if (!disc) return base;
    const double d = std::hypot(x - cx, y - cy);
    if (d > r) return base;
    // The share of white falls from 0.75 at the centre to 0.2 at the rim, so the disc keeps a
    // visible edge.
    return blend(base, 0xffffffu, 0.55 * (1 - d / r) + 0.2);
  });
}

}  // namespace local_service
