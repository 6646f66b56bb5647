#include "features/stories/presentation/render/story_layer_drawing.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "core/widgets/kit/box_shadow.h"
#include "features/stories/presentation/render/story_blur.h"

namespace zelvo {

namespace {

constexpr double kTextWrap = 288;
constexpr double kPollWidth = 224;
constexpr double kPollInset = 12;

QFont plainFont(double pixelSize, int weight) {
  QFont f = QGuiApplication::font();
  f.setPixelSize(qMax(1, qRound(pixelSize)));
  f.setWeight(QFont::Weight(weight));
  return f;
}

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(float(alpha));
  return c;
}

}  // namespace

QString StoryLayerDrawing::linkText(const StoryLayer& layer) {
  return QStringLiteral("🔗 ") + (layer.label.isEmpty() ? QStringLiteral("Ссылка") : layer.label);
}

QString StoryLayerDrawing::mentionText(const StoryLayer& layer) {
  return u'@' + (layer.username.isEmpty() ? QStringLiteral("username") : layer.username);
}

QString StoryLayerDrawing::pollQuestion(const StoryLayer& layer) {
  return layer.question.isEmpty() ? QStringLiteral("Вопрос?") : layer.question;
}

QString StoryLayerDrawing::pollOption(const QString& option) {
  return option.isEmpty() ? QStringLiteral("Вариант") : option;
}

StoryLayerDrawing::StoryLayerDrawing(const StoryLayer& layer, double scale) {
  const double s = std::isfinite(scale) && scale > 0 ? std::min(scale, 16.0) : 1.0;
  switch (layer.type) {
    case LayerType::Text:
      layOutTextLayer(layer, s);
      break;
    case LayerType::Emoji:
      layOutEmoji(layer, s);
      break;
    case LayerType::Link:
      layOutPill(linkText(layer), withAlpha(Qt::white, 0.9), Qt::black, s);
      break;
    case LayerType::Mention:
      layOutPill(mentionText(layer), withAlpha(Qt::black, 0.4), Qt::white, s);
      break;
    case LayerType::Poll:
      layOutPoll(layer, s);
      break;
  }
  for (const Text& t : _texts)
    for (const StoryTextShadow& sh : t.shadows)
      _bleed = std::max(_bleed, qreal(std::ceil(3 * BoxShadow::sigmaForBlur(sh.blurRadius) +
                                               std::max(std::abs(sh.offset.x()), std::abs(sh.offset.y())))));

  QByteArray key;
  QDataStream out(&key, QIODevice::WriteOnly);
  out << int(layer.type) << s << layer.drawnSize() << layer.text << layer.color << int(layer.font) << layer.highlight
      << layer.emoji << layer.label << layer.username << layer.question << layer.options << QGuiApplication::font();
  _key = QCryptographicHash::hash(key, QCryptographicHash::Sha1);
}

StoryLayerDrawing::~StoryLayerDrawing() = default;

StoryLayerDrawing::Text& StoryLayerDrawing::addText(const QString& text, const QFont& font, const QColor& color,
                                                    double wrapWidth, double lineHeight,
                                                    const QList<StoryTextShadow>& shadows) {
  Text t;
  t.text = text;
  t.font = font;
  t.color = color;
  t.wrapWidth = wrapWidth;
  t.lineHeight = lineHeight;
  t.shadows = shadows;
  auto layout = std::make_shared<QTextLayout>(text, font);
  QTextOption option;
  option.setWrapMode(wrapWidth > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  option.setUseDesignMetrics(true);
  layout->setTextOption(option);
  layout->setCacheEnabled(true);
  layout->beginLayout();
  std::vector<QTextLine> lines;
  double width = 0;
  for (;;) {
    QTextLine line = layout->createLine();
    if (!line.isValid()) break;
    line.setLineWidth(wrapWidth > 0 ? wrapWidth : 1e6);
    width = std::max(width, line.naturalTextWidth());
    lines.push_back(line);
  }
  // Centred lines; a fixed line height shares its extra room above and below.
  double y = 0;
  for (QTextLine& line : lines) {
    const double h = lineHeight > 0 ? lineHeight : line.height();
    line.setPosition(QPointF((width - line.naturalTextWidth()) / 2, y + (h - line.height()) / 2));
    y += h;
  }
  layout->endLayout();
  t.rect = QRectF(0, 0, std::ceil(width), std::ceil(y));
  t.layout = std::move(layout);
  _texts.append(std::move(t));
  return _texts.last();
}

void StoryLayerDrawing::layOutTextLayer(const StoryLayer& layer, double s) {
  const StoryTextStyle style = storyTextStyle(StoryLayer::colorOf(layer.color), layer.font, layer.drawnSize() * s);
  Text& t = addText(layer.text, style.font(), style.color, kTextWrap * s, style.fontSize * style.lineHeight,
                    style.shadows);
  if (!layer.highlight) {
    _size = t.rect.size();
    return;
  }
  const double dx = 8 * s, dy = 2 * s;
  t.rect.translate(dx, dy);
  _size = QSizeF(t.rect.width() + 2 * dx, t.rect.height() + 2 * dy);
  _boxes.prepend(Box{QRectF(QPointF(), _size), 10 * s, withAlpha(Qt::black, 0.55)});
}

void StoryLayerDrawing::layOutEmoji(const StoryLayer& layer, double s) {
  const double size = layer.drawnSize() * s;
  QFont f = QGuiApplication::font();
  f.setPixelSize(qMax(1, qRound(size)));
  Text& t = addText(layer.emoji, f, Qt::white, 0, size, {});
  _size = t.rect.size();
}

void StoryLayerDrawing::layOutPill(const QString& text, const QColor& background, const QColor& ink, double s) {
  const double dx = 12 * s, dy = 5 * s;
  Text& t = addText(text, plainFont(14 * s, 600), ink, 0, 0, {});
  t.rect.translate(dx, dy);
  _size = QSizeF(t.rect.width() + 2 * dx, t.rect.height() + 2 * dy);
  _boxes.prepend(Box{QRectF(QPointF(), _size), std::min(999 * s, _size.height() / 2), background});
}

void StoryLayerDrawing::layOutPoll(const StoryLayer& layer, double s) {
  const double inset = kPollInset * s;
  const double inner = (kPollWidth - 2 * kPollInset) * s;
  _boxes.append(Box{{}, 18 * s, withAlpha(Qt::black, 0.55)});
  double y = inset;
  {
    Text& q = addText(pollQuestion(layer), plainFont(14 * s, 600), Qt::white, inner, 0, {});
    q.rect.moveTopLeft(QPointF(inset + (inner - q.rect.width()) / 2, y));
    y += q.rect.height() + 8 * s;
  }
  for (const QString& option : layer.options) {
    const double pad = 6 * s;
    Text& o = addText(pollOption(option), plainFont(13 * s, 400), Qt::white, inner, 0, {});
    const double barHeight = o.rect.height() + 2 * pad;
    _boxes.append(Box{QRectF(inset, y, inner, barHeight), barHeight / 2, withAlpha(Qt::white, 0.2)});
    o.rect.moveTopLeft(QPointF(inset + (inner - o.rect.width()) / 2, y + pad));
    y += barHeight + 6 * s;
  }
  y += inset;
  _size = QSizeF(kPollWidth * s, y);
  _boxes.first().rect = QRectF(QPointF(), _size);
}

namespace {

// x * a / 255 per premultiplied channel, rounded as the raster engine does.
inline quint32 byteMul(quint32 x, quint32 a) {
  quint32 t = (x & 0xff00ff) * a;
  t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
  x = ((x >> 8) & 0xff00ff) * a;
  x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
  return x | t;
}

// The colour through the coverage mask, laid over rows [from, to) of the
// picture at a whole pixel offset: one pass, no tinted copy of the
// picture's size.
void layThroughMask(QImage& picture, const QImage& mask, const QColor& color, QPoint offset, int from, int to) {
  const quint32 tint = qPremultiply(color.rgba());
  const int x0 = std::max(0, offset.x()), x1 = std::min(picture.width(), mask.width() + offset.x());
  from = std::max({from, 0, offset.y()});
  to = std::min({to, picture.height(), mask.height() + offset.y()});
  for (int y = from; y < to; ++y) {
    const uchar* m = mask.constScanLine(y - offset.y()) - offset.x();
    auto* d = reinterpret_cast<quint32*>(picture.scanLine(y));
    for (int x = x0; x < x1; ++x) {
      const quint32 a = m[x];
      if (!a) continue;
      const quint32 s = a == 255 ? tint : byteMul(tint, a);
      const quint32 under = d[x];
      d[x] = under ? s + byteMul(under, 255 - qAlpha(s)) : s;
    }
  }
}

void layThroughMask(QImage& picture, const QImage& mask, const QColor& color, QPoint offset) {
  layThroughMask(picture, mask, color, offset, 0, picture.height());
}

// The shadow's offset in whole device pixels, if it is whole.
std::optional<QPoint> wholeOffset(const StoryTextShadow& sh, qreal dpr) {
  const QPointF at(sh.offset.x() * dpr, sh.offset.y() * dpr);
  if (at != QPointF(at.toPoint())) return std::nullopt;
  return at.toPoint();
}

}  // namespace

struct StoryLayerDrawing::Parts {
  // One line of the text: its glyphs where they are drawn, and the picture
  // rows [top, bottom) their ink can reach.
  struct Line {
    QList<QGlyphRun> runs;
    int top = 0, bottom = 0;
  };
  QByteArray frame;  // everything but the glyphs that decides the pixels
  std::vector<Line> lines;
  QImage under;     // the boxes alone; null when there are none
  QImage coverage;  // the glyphs' coverage, 8-bit
  std::vector<StoryBlurredCoverage> shadows;
  QImage picture;
  int drawnRows = 0;
};

int StoryLayerDrawing::drawnRows(const Parts& parts) { return parts.drawnRows; }

QImage StoryLayerDrawing::build(qreal dpr) const {
  std::shared_ptr<Parts> none;
  return build(dpr, none);
}

QImage StoryLayerDrawing::build(qreal dpr, std::shared_ptr<Parts>& parts) const {
  const QSizeF full(_size.width() + 2 * _bleed, _size.height() + 2 * _bleed);
  const QSize pixels(std::max(1, int(std::ceil(full.width() * dpr))), std::max(1, int(std::ceil(full.height() * dpr))));
  // A text with shadows alone (a text layer) is built from parts.
  const bool inParts = _texts.size() == 1 && !_texts[0].shadows.isEmpty() &&
                       std::all_of(_texts[0].shadows.begin(), _texts[0].shadows.end(),
                                   [&](const StoryTextShadow& sh) { return wholeOffset(sh, dpr).has_value(); });
  const QByteArray frame = inParts ? frameOf(dpr, pixels) : QByteArray();
  if (!inParts) parts.reset();
  else if (parts && parts->frame == frame) return fromParts(dpr, parts->picture, *parts, false);

  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p;
  auto begin = [&] {
    p.begin(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    p.scale(dpr, dpr);
    p.translate(_bleed, _bleed);
    p.setPen(Qt::NoPen);
  };
  begin();
  for (const Box& b : _boxes) {
    p.setBrush(b.color);
    p.drawRoundedRect(b.rect, b.radius, b.radius);
  }
  if (inParts) {
    p.end();
    parts = std::make_shared<Parts>();
    parts->frame = frame;
    if (!_boxes.isEmpty()) parts->under = image.copy();
    return fromParts(dpr, std::move(image), *parts, true);
  }
  for (const Text& t : _texts) {
    if (!t.shadows.isEmpty()) {
      // The glyphs' coverage once, blurred per shadow and tinted.
      QImage coverage(pixels, QImage::Format_ARGB32_Premultiplied);
      coverage.fill(Qt::transparent);
      {
        QPainter c(&coverage);
        c.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        c.scale(dpr, dpr);
        c.translate(_bleed, _bleed);
        c.setPen(Qt::black);
        t.layout->draw(&c, t.rect.topLeft());
      }
      const QImage mask = coverage.convertToFormat(QImage::Format_Alpha8);
      coverage = QImage();
      p.end();
      for (const StoryTextShadow& sh : t.shadows) {
        QImage blurred = mask;
        storyGaussianBlur(blurred, BoxShadow::sigmaForBlur(sh.blurRadius) * dpr);
        if (const auto at = wholeOffset(sh, dpr)) {
          layThroughMask(image, blurred, sh.color, *at);
          continue;
        }
        // A fractional offset (an odd pixel ratio): the painter places it.
        QImage tinted(pixels, QImage::Format_ARGB32_Premultiplied);
        tinted.fill(sh.color);
        {
          QPainter m(&tinted);
          m.setCompositionMode(QPainter::CompositionMode_DestinationIn);
          m.drawImage(0, 0, blurred);
        }
        QPainter over(&image);
        over.drawImage(QPointF(sh.offset.x() * dpr, sh.offset.y() * dpr), tinted);
      }
      // The glyphs themselves from the same coverage: large sizes are filled
      // as outlines, too dear to draw twice.
      layThroughMask(image, mask, t.color, QPoint());
      begin();
      continue;
    }
    p.setPen(t.color);
    t.layout->draw(&p, t.rect.topLeft());
  }
  p.end();
  image.setDevicePixelRatio(dpr);
  return image;
}

QByteArray StoryLayerDrawing::frameOf(qreal dpr, QSize pixels) const {
  QByteArray frame;
  QDataStream out(&frame, QIODevice::WriteOnly);
  out << dpr << pixels << _bleed << _size;
  for (const Box& b : _boxes) out << b.rect << b.radius << b.color;
  for (const Text& t : _texts) {
    out << t.font << t.color << t.rect;
    for (const StoryTextShadow& sh : t.shadows) out << sh.color << sh.offset << sh.blurRadius;
  }
  return frame;
}

// The text layer's picture from its parts: the lines whose glyphs differ
// from those the parts were made with are drawn into the coverage again,
// the rows that reaches are blurred again, and only the picture's rows any
// of it reaches are laid again over what lies under the text. A fresh
// build is every row of new parts.
QImage StoryLayerDrawing::fromParts(qreal dpr, QImage picture, Parts& parts, bool fresh) const {
  const Text& t = _texts.first();
  const int w = picture.width(), h = picture.height();
  // Glyphs overflow their runs' metrics by the antialiasing and hinting.
  const int margin = 2 + int(std::ceil(t.font.pixelSize() * dpr / 16));
  std::vector<Parts::Line> lines;
  for (int i = 0; i < t.layout->lineCount(); ++i) {
    Parts::Line line;
    line.runs = t.layout->lineAt(i).glyphRuns();
    // The glyphs' own boxes: a run's is the line's, which marks stacked on a
    // letter can leave.
    QRectF ink;
    for (const QGlyphRun& run : line.runs) {
      const QRawFont font = run.rawFont();
      const QList<quint32> glyphs = run.glyphIndexes();
      const QList<QPointF> at = run.positions();
      for (qsizetype g = 0; g < std::min(glyphs.size(), at.size()); ++g)
        ink |= font.boundingRect(glyphs[g]).translated(at[g]);
    }
    if (!ink.isNull()) {
      line.top = int(std::floor((_bleed + t.rect.top() + ink.top()) * dpr)) - margin;
      line.bottom = int(std::ceil((_bleed + t.rect.top() + ink.bottom()) * dpr)) + margin;
    }
    lines.push_back(std::move(line));
  }
  int from = 0, to = h;
  if (!fresh) {
    from = h;
    to = 0;
    const auto widen = [&](const Parts::Line& line) {
      if (line.top == line.bottom) return;
      from = std::min(from, line.top);
      to = std::max(to, line.bottom);
    };
    for (size_t i = 0; i < std::max(lines.size(), parts.lines.size()); ++i) {
      const bool inNew = i < lines.size(), inOld = i < parts.lines.size();
      if (inNew && inOld && lines[i].runs == parts.lines[i].runs) continue;
      if (inNew) widen(lines[i]);
      if (inOld) widen(parts.lines[i]);
    }
    from = std::max(from, 0);
    to = std::min(to, h);
  }
  parts.lines = std::move(lines);
  if (from >= to) {
    parts.drawnRows = 0;
    return picture;
  }

  // The coverage of the rows: every line whose ink reaches them, in order,
  // clipped to the rows. Drawn where the whole picture would be: outlines
  // are flattened in device coordinates, so a shifted band could differ in
  // the last bit. Rows outside the clip are never touched, nor faulted in.
  QImage drawn(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = from; y < to; ++y) std::memset(drawn.scanLine(y), 0, size_t(drawn.bytesPerLine()));
  {
    QPainter c(&drawn);
    c.setClipRect(QRect(0, from, w, to - from));
    c.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    c.scale(dpr, dpr);
    c.translate(_bleed, _bleed);
    c.setPen(Qt::black);
    for (int i = 0; i < t.layout->lineCount(); ++i) {
      const Parts::Line& line = parts.lines[size_t(i)];
      if (line.top < to && line.bottom > from) t.layout->lineAt(i).draw(&c, t.rect.topLeft());
    }
  }
  if (fresh) parts.coverage = QImage(w, h, QImage::Format_Alpha8);
  for (int y = from; y < to; ++y) {
    const auto* d = reinterpret_cast<const quint32*>(drawn.constScanLine(y));
    uchar* c = parts.coverage.scanLine(y);
    for (int x = 0; x < w; ++x) c[x] = uchar(d[x] >> 24);
  }

  // The rows of the picture that change: the glyphs' and each shadow's.
  int first = from, last = to;
  for (qsizetype i = 0; i < t.shadows.size(); ++i) {
    const StoryTextShadow& sh = t.shadows[i];
    const int dy = wholeOffset(sh, dpr)->y();
    std::pair<int, int> changed{from, to};
    if (fresh) parts.shadows.emplace_back(parts.coverage, BoxShadow::sigmaForBlur(sh.blurRadius) * dpr);
    else changed = parts.shadows[size_t(i)].update(parts.coverage, from, to);
    first = std::min(first, changed.first + dy);
    last = std::max(last, changed.second + dy);
  }
  if (fresh) {
    first = 0;
    last = h;
  }
  first = std::max(first, 0);
  last = std::min(last, h);

  for (int y = first; y < last && !fresh; ++y) {
    if (parts.under.isNull()) std::memset(picture.scanLine(y), 0, size_t(picture.bytesPerLine()));
    else std::memcpy(picture.scanLine(y), parts.under.constScanLine(y), size_t(picture.bytesPerLine()));
  }
  for (qsizetype i = 0; i < t.shadows.size(); ++i)
    layThroughMask(picture, parts.shadows[size_t(i)].image(), t.shadows[i].color, *wholeOffset(t.shadows[i], dpr),
                   first, last);
  // The glyphs themselves from the same coverage: large sizes are filled as
  // outlines, too dear to draw twice.
  layThroughMask(picture, parts.coverage, t.color, QPoint(), first, last);
  picture.setDevicePixelRatio(dpr);
  parts.picture = picture;
  parts.drawnRows = last - first;
  return picture;
}

}  // namespace zelvo
