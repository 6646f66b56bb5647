/*
 * Builds demo media in memory: painted landscapes become JPEGs, JPEG frames are packed into an
 * AVI, and sine samples get a WAV header. file() looks a key up in the recipe table, runs its
 * generator on the first request and answers later ones from the stored result. The AVI and WAV
 * builders write their headers field by field, so the order of the append calls is the file
 * layout.
 */
#include "local_service/demo/media_files.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QtMath>
#include <functional>

namespace local_service::media {

namespace {

// Writes the low bytes of v, lowest first: 0x0102 in 2 bytes gives 02 01. Higher bytes are
// dropped.
void appendLittleEndian(QByteArray& out, quint32 v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

// The size field leaves out the pad byte that keeps the next chunk at an even offset: 5 bytes of
// data take 14 in all and are announced as 5.
QByteArray chunk(const char* fourcc, const QByteArray& data) {
  QByteArray out(fourcc, 4);
  appendLittleEndian(out, quint32(data.size()), 4);
  out += data;
  if (data.size() % 2) out.append('\0');
  return out;
}

QByteArray list(const char* type, const QByteArray& data) { return chunk("LIST", QByteArray(type, 4) + data); }

// A landscape of sky, sun and hills; seed moves the sun, so each frame of a
// video differs.
QImage picture(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, height);
  // The hue wraps at 360: seed 1 gives 237, seed 5 gives 25.
  const QColor top = QColor::fromHsv((200 + seed * 37) % 360, 140, 230);
  sky.setColorAt(0, top);
  sky.setColorAt(1, QColor(250, 214, 170));
  p.fillRect(image.rect(), sky);
  const qreal unit = qMin(width, height);
  const qreal phase = seed * 0.31;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 236, 150));
  // The sine is mapped to 0.25..0.75 of the width, so the sun stays inside the picture for every
  // seed.
  p.drawEllipse(QPointF(width * (0.25 + 0.5 * (0.5 + 0.5 * qSin(phase))), height * 0.32), unit * 0.11, unit * 0.11);
  for (int layer = 0; layer < 2; ++layer) {
    QPainterPath hills;
    hills.moveTo(0, height);
    const int step = qMax(1, width / 48);
    // The last step is clamped, so the outline ends exactly on the right edge: at width 320 the
    // step is 6 and x goes from 318 to 320.
    for (int x = 0;; x = qMin(width, x + step)) {
      const qreal y = height * (0.62 + 0.12 * layer) +
                      unit * 0.06 * qSin(x * (0.006 + 0.003 * layer) * 1000.0 / width + layer * 2.1 + seed * 0.05);
      hills.lineTo(x, y);
      if (x == width) break;
    }
    hills.lineTo(width, height);
    hills.closeSubpath();
    p.setBrush(layer == 0 ? QColor(58, 120, 92) : QColor(34, 82, 64));
    p.drawPath(hills);
  }
  return image;
}

QByteArray encode(const QImage& image, int quality) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  writer.write(image);
  return bytes;
}

struct Recipe {
  QByteArray contentType;
  std::function<QByteArray()> make;
};

// Building the table makes no media, as each entry holds only a function to call later.
// kMissingPhoto has no entry, so file() answers none for it.
const QHash<QString, Recipe>& recipes() {
  static const QHash<QString, Recipe> table{
      {kPhotoLandscape, {"image/jpeg", [] { return jpeg(1600, 1200, 1); }}},
      {kPhotoLandscapeThumb, {"image/jpeg", [] { return jpeg(480, 360, 1, 75); }}},
      {kPhotoPortrait, {"image/jpeg", [] { return jpeg(1080, 1440, 5); }}},
      {kPhotoPortraitThumb, {"image/jpeg", [] { return jpeg(360, 480, 5, 75); }}},
      {kVideo, {"video/x-msvideo", [] { return mjpegAvi(320, 240, kVideoFrames, kVideoFps); }}},
      {kVideoNote, {"video/x-msvideo", [] { return mjpegAvi(240, 240, kVideoFrames, kVideoFps); }}},
      {kVoiceShort, {"audio/wav", [] { return wavTone(kVoiceShortSeconds, 523.25); }}},
      {kVoiceLong, {"audio/wav", [] { return wavTone(kVoiceLongSeconds, 392); }}},
      {kEmptyFile, {"text/plain; charset=utf-8", [] { return QByteArray(); }}},
      {kFile1023, {"text/plain; charset=utf-8", [] { return filler(1023, "Заметки к релизу. "); }}},
      {kFile1536, {"application/json", [] { return filler(1536, "{\"key\": \"value\"} "); }}},
      {kFileLarge, {"application/zip", [] { return filler(kLargeFileBytes, "PK archive demo "); }}},
  };
  return table;
}

}  // namespace

QByteArray jpeg(int width, int height, int seed, int quality) { return encode(picture(width, height, seed), quality); }

QByteArray grainyJpeg(int width, int height) {
  QImage image = QImage::fromData(jpeg(width, height, 7)).convertToFormat(QImage::Format_RGB32);
  // A fixed seed gives the same grain on every run.
  QRandomGenerator random(20261216);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Runs from -12 to 12. One value shifts all three channels, so the grain changes brightness;
      // the clamp keeps sums such as 250 + 12 within a byte.
      const int grain = int(random.bounded(25u)) - 12;
      const QRgb p = line[x];
      line[x] = qRgb(qBound(0, qRed(p) + grain, 255), qBound(0, qGreen(p) + grain, 255), qBound(0, qBlue(p) + grain, 255));
    }
  }
  return encode(image, 90);
}

QByteArray mjpegAvi(int width, int height, int frames, int fps) {
  QList<QByteArray> jpegs;
  quint32 largest = 0;
  // All frames are encoded first, because the headers need the size of the largest one.
  for (int i = 0; i < frames; ++i) {
    jpegs.append(jpeg(width, height, 3 + i, 70));
    largest = qMax(largest, quint32(jpegs.last().size()));
  }
  QByteArray movi("movi");
  QByteArray index;
  for (const QByteArray& frame : jpegs) {
    appendLittleEndian(index, quint32(0x63643030), 4);  // "00dc"
    appendLittleEndian(index, 0x10, 4);                 // a key frame
    // movi.size() is the offset of the chunk about to be added, 4 for the first frame, so the
    // index entry has to be written before the frame is appended.
    appendLittleEndian(index, quint32(movi.size()), 4);  // from the "movi" tag
    appendLittleEndian(index, quint32(frame.size()), 4);
    movi += chunk("00dc", frame);
  }

  QByteArray avih;
  // Microseconds per frame, 100000 at 10 frames a second; fps must not be zero.
  appendLittleEndian(avih, quint32(1000000 / fps), 4);
  appendLittleEndian(avih, largest * quint32(fps), 4);
  appendLittleEndian(avih, 0, 4);
  appendLittleEndian(avih, 0x10, 4);  // has an index
  appendLittleEndian(avih, quint32(frames), 4);
  appendLittleEndian(avih, 0, 4);
  appendLittleEndian(avih, 1, 4);  // one stream
  appendLittleEndian(avih, largest, 4);
  appendLittleEndian(avih, quint32(width), 4);
  appendLittleEndian(avih, quint32(height), 4);
  avih += QByteArray(16, '\0');

  QByteArray strh("vidsMJPG");
  appendLittleEndian(strh, 0, 4);  // flags
  appendLittleEndian(strh, 0, 4);  // priority, language
  appendLittleEndian(strh, 0, 4);  // initial frames
  appendLittleEndian(strh, 1, 4);  // scale
  // The frame rate is this value divided by the scale above, so a scale of 1 lets fps stand as it
  // is.
  appendLittleEndian(strh, quint32(fps), 4);
  appendLittleEndian(strh, 0, 4);  // start
  appendLittleEndian(strh, quint32(frames), 4);
  appendLittleEndian(strh, largest, 4);
  appendLittleEndian(strh, 0xFFFFFFFF, 4);  // quality: default
  appendLittleEndian(strh, 0, 4);           // sample size
  appendLittleEndian(strh, 0, 2);
  appendLittleEndian(strh, 0, 2);
  appendLittleEndian(strh, quint32(width), 2);
  appendLittleEndian(strh, quint32(height), 2);

  QByteArray strf;
  // The header's own size: the fields below, up to the 16 zero bytes, add up to 40.
  appendLittleEndian(strf, 40, 4);
  appendLittleEndian(strf, quint32(width), 4);
  appendLittleEndian(strf, quint32(height), 4);
  appendLittleEndian(strf, 1, 2);
  appendLittleEndian(strf, 24, 2);
  strf += "MJPG";
  appendLittleEndian(strf, quint32(width * height * 3), 4);
  strf += QByteArray(16, '\0');

  const QByteArray hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
  // movi already begins with its list type, so it goes through chunk(); list() would need the type
  // apart from the data.
  const QByteArray body = QByteArray("AVI ") + hdrl + chunk("LIST", movi) + chunk("idx1", index);
  return chunk("RIFF", body);
}

// 44 is the size of the header wavFile() writes: 3 seconds give 44 + 2 * 24000 = 48044. The
// product is truncated just as in wavTone(), so the two agree.
qint64 wavBytes(double seconds) { return 44 + 2 * qint64(seconds * kWavRate); }

QByteArray wavTone(double seconds, double hz) {
  const int samples = int(seconds * kWavRate);
  QByteArray pcm;
  pcm.reserve(samples * 2);
  // fade rises over the first 400 samples, 50 ms at kWavRate, and falls over the last 400.
  for (int i = 0; i < samples; ++i) {
    // Softened ends and a slow swell, so it sounds like a clip, not a beep.
    const double fade = qMin(1.0, qMin(i, samples - i) / 400.0);
    // Swings between 0.2 and 1.0, so the amplitude never exceeds 9000 and fits 16 bits.
    const double swell = 0.6 + 0.4 * qSin(2 * M_PI * i / kWavRate * 1.5);
    appendLittleEndian(pcm, quint32(qint16(9000 * fade * swell * qSin(2 * M_PI * hz * i / kWavRate))) & 0xFFFF, 2);
  }
  return wavFile(pcm);
}

QByteArray wavFile(const QByteArray& pcm) {
  QByteArray out("RIFF");
  // Counts what follows this field: 36 more header bytes and the samples.
  appendLittleEndian(out, quint32(36 + pcm.size()), 4);
  out += "WAVEfmt ";
  appendLittleEndian(out, 16, 4);
  appendLittleEndian(out, 1, 2);  // PCM
  appendLittleEndian(out, 1, 2);  // mono
  appendLittleEndian(out, kWavRate, 4);
  appendLittleEndian(out, kWavRate * 2, 4);
  appendLittleEndian(out, 2, 2);
  appendLittleEndian(out, 16, 2);
  out += "data";
  appendLittleEndian(out, quint32(pcm.size()), 4);
  return out + pcm;
}

// Repeats whole units and pads with dots to the exact size: 10 bytes of "abcd" give "abcdabcd..".
// unit must not be empty, or the loop would never end.
QByteArray filler(qint64 bytes, const QByteArray& unit) {
  QByteArray out;
  out.reserve(bytes);
  while (out.size() + unit.size() <= bytes) out += unit;
  out += QByteArray(bytes - out.size(), '.');
  return out;
}

std::optional<DemoFile> file(const QString& key) {
  const auto it = recipes().constFind(key);
  if (it == recipes().constEnd()) return std::nullopt;
  static QMutex mutex;
  static QHash<QString, DemoFile> made;
  // Held while the generator runs, so simultaneous first requests for a key make its file once;
  // requests for other known keys wait meanwhile.
  QMutexLocker lock(&mutex);
  auto hit = made.constFind(key);
  if (hit == made.constEnd()) hit = made.insert(key, DemoFile{it->contentType, it->make()});
  return *hit;
}

}  // namespace local_service::media
