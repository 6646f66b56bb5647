/*
 * Turns a seed into a repeatable row of bars, paints it, and turns pointer input into seek
 * requests. Seed, size and progress go through layout(), which paint() calls anew on every
 * repaint, so no bars are stored; just the two cap images are kept between paints. A press starts
 * a gesture, moves decide whether it is a horizontal drag, and a release without a drag counts as
 * a tap. A seek is only emitted: the bars change when someone sets the progress in answer.
 */
#include "features/conversation/presentation/attachments/waveform.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPen>
#include <QStyleHints>
#include <cmath>

namespace zelvo {

namespace waveform {

std::uint64_t BarRandom::next() {
  std::uint64_t z = (_state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

double BarRandom::nextFraction() {
  // The draws stay in separate statements because their order decides the value. The largest sum
  // is 2^53 - 1, which a double holds exactly, so the quotient stays below 1.
  const std::uint64_t a = next() >> 38;  // 26 bits
  const std::uint64_t b = next() >> 37;  // 27 bits
  return double((a << 27) + b) / 9007199254740992.0;  // 2^53
}

// Bar 0 turns at 0.5 / 30, about 0.017, and bar 29 at 29.5 / 30, about 0.983, so the row is full
// shortly before the end.
bool isPlayed(int bar, double progress) { return progress >= (bar + 0.5) / kBars; }

// The thresholds rise with the index, so the first unplayed bar ends the count.
int playedCount(double progress) {
  int n = 0;
  while (n < kBars && isPlayed(n, progress)) ++n;
  return n;
}

Layout layout(qint64 seed, double width, double height, double progress) {
  Layout out;
  const double slot = width / kBars;
  // A width of 150 gives slots of 5 and a stroke of 3.1; the floor of 2 takes over below a width
  // of about 97.
  out.stroke = std::max(2.0, 0.62 * slot);
  BarRandom random(static_cast<std::uint64_t>(seed));
  out.bars.reserve(kBars);
  for (int i = 0; i < kBars; ++i) {
    const double arch = std::sin((i + 0.5) * M_PI / kBars);
    const double r = random.nextFraction();
    // One draw per bar, whatever the size or progress, keeps the shape stable for a seed. The arch
    // lowers the outer bars: the factor runs from about 0.14 at the ends to just under 1 in the
    // middle.
    const double h = (0.25 + 0.75 * r) * (0.55 + 0.45 * arch) * height;
    const double x = i * slot + slot / 2;
    Bar bar;
    bar.height = h;
    bar.line = QLineF(x, height / 2 - h / 2, x, height / 2 + h / 2);
    bar.played = isPlayed(i, progress);
    out.bars.append(bar);
  }
  return out;
}

}  // namespace waveform

Waveform::Waveform(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setAcceptedMouseButtons(Qt::LeftButton);
  setImplicitHeight(22);
}

void Waveform::setSeedValue(double seed) {
  // Converting NaN or infinity to an integer is undefined, hence the zero; a fraction is dropped.
  const qint64 value = std::isfinite(seed) ? qint64(seed) : 0;
  if (value == _seed) return;
  _seed = value;
  emit seedChanged();
  update();
}

void Waveform::setProgress(double progress) {
  // NaN never equals itself, so it would pass the equality test below on each call.
  if (!std::isfinite(progress)) progress = 0;
  if (progress == _progress) return;
  // Most position reports leave every bar's colour as it was: no repaint then.
  const bool looksTheSame = waveform::playedCount(progress) == waveform::playedCount(_progress);
  // Stored after the comparison above, which needs the old value. The signal goes out even when
  // the repaint is skipped.
  _progress = progress;
  emit progressChanged();
  if (!looksTheSame) update();
}

void Waveform::setColor(const QColor& color) {
  if (color == _color) return;
  _color = color;
  emit colorChanged();
  update();
}

// Each slot keeps one image, redrawn when colour, stroke or scale differs. The reference points
// into the slot, so a later call for the same slot can change what it shows.
const QImage& Waveform::capSprite(int which, const QColor& color, double stroke, qreal scale) {
  CapSprite& sprite = _caps[which];
  if (sprite.color == color && sprite.stroke == stroke && sprite.scale == scale && !sprite.image.isNull())
    return sprite.image;
  // Even, so each half holds exactly one cap and the disc's centre falls on a pixel edge.
  const int side = 2 * int(std::ceil(stroke * scale / 2));
  // Stroke 3.1 at scale 2 is 6.2 device pixels, which gives a side of 8 with the disc centred in
  // it.
  sprite.image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
  sprite.image.fill(Qt::transparent);
  QPainter disc(&sprite.image);
  disc.setRenderHint(QPainter::Antialiasing, true);
  disc.setPen(Qt::NoPen);
  disc.setBrush(color);
  const double d = stroke * scale;
  disc.drawEllipse(QRectF((side - d) / 2, (side - d) / 2, d, d));
  disc.end();
  sprite.color = color;
  sprite.stroke = stroke;
  sprite.scale = scale;
  return sprite.image;
}

void Waveform::paint(QPainter* painter) {
  ++_paints;
  const waveform::Layout bars = waveform::layout(_seed, width(), height(), _progress);
  QColor unplayed = _color;
  // Scales the colour's own alpha, so a half-transparent colour ends at 0.15.
  unplayed.setAlphaF(_color.alphaF() * 0.3f);
  // Round-capped strokes go through the path stroker and cost about 50 us a
  // bar on the software rasteriser; a body rectangle between two cached
  // half-discs looks the same and costs a fraction of it.
  const qreal scale = std::max<qreal>(1.0, std::abs(painter->deviceTransform().m11()));
  // Rounds to whole device pixels: at scale 2, 3.3 becomes 3.5. Body and caps then meet without a
  // blurred seam.
  auto snap = [scale](double v) { return std::round(v * scale) / scale; };
  // Separate slots, so fetching the second cap leaves the first reference intact.
  const QImage& playedCap = capSprite(0, _color, bars.stroke, scale);
  const QImage& restCap = capSprite(1, unplayed, bars.stroke, scale);
  const double side = playedCap.width() / scale;
  const double half = side / 2;
  const int halfRows = playedCap.height() / 2;
  const QRect topRows(0, 0, playedCap.width(), halfRows);
  const QRect bottomRows(0, halfRows, playedCap.width(), halfRows);
  const double bodyWidth = std::round(bars.stroke * scale) / scale;
  // The edges are already on the pixel grid, and the caps carry their smoothing in their own
  // pixels.
  painter->setRenderHint(QPainter::Antialiasing, false);
  painter->setPen(Qt::NoPen);
  for (const waveform::Bar& bar : bars.bars) {
    const QImage& cap = bar.played ? playedCap : restCap;
    const QColor& fill = bar.played ? _color : unplayed;
    const double x = snap(bar.line.x1());
    const double top = snap(bar.line.y1());
    const double bottom = std::max(top, snap(bar.line.y2()));
    painter->drawImage(QRectF(x - half, top - half, side, half), cap, topRows);
    painter->fillRect(QRectF(x - bodyWidth / 2, top, bodyWidth, bottom - top), fill);
    painter->drawImage(QRectF(x - half, bottom, side, half), cap, bottomRows);
  }
}

void Waveform::requestSeek(double x) {
  // Avoids a division by zero. The fraction is not clamped: a drag past the edges gives values
  // below 0 or above 1.
  if (width() <= 0) return;
  emit seekRequested(x / width());
}

void Waveform::mousePressEvent(QMouseEvent* event) {
  // The whole box takes the pointer: a tap here never reaches the bubble.
  _pressed = true;
  _dragging = false;
  _pressAt = event->position();
  event->accept();
}

void Waveform::mouseMoveEvent(QMouseEvent* event) {
  if (!_pressed) return;
  const QPointF delta = event->position() - _pressAt;
  if (!_dragging) {
    const int threshold = QGuiApplication::styleHints()->startDragDistance();
    // Below the threshold on both axes the gesture may still become a tap.
    if (std::abs(delta.x()) < threshold && std::abs(delta.y()) < threshold) return;
    if (std::abs(delta.x()) < std::abs(delta.y())) {
      _pressed = false;  // a vertical move is neither a tap nor a seek
      return;
    }
    // A horizontal drag: the list must not take it over as a flick.
    _dragging = true;
    setKeepMouseGrab(true);
  }
  // Each move of a drag seeks, including the one that started it.
  requestSeek(event->position().x());
  event->accept();
}

void Waveform::mouseReleaseEvent(QMouseEvent* event) {
  // A drag has already sought during its moves, so the release asks just for a tap.
  if (_pressed && !_dragging) requestSeek(event->position().x());
  _pressed = false;
  _dragging = false;
  setKeepMouseGrab(false);
  event->accept();
}

// The grab was lost and no release will follow, so the gesture ends here without a seek.
void Waveform::mouseUngrabEvent() {
  _pressed = false;
  _dragging = false;
  setKeepMouseGrab(false);
}

}  // namespace zelvo
