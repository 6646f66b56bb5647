#pragma once

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>

#include "features/stories/domain/story_layer.h"
#include "features/stories/domain/story_text_style.h"

class QTextLayout;

namespace zelvo {

// The look of one layer at one scale, laid out: its natural size, how far
// its shadows reach beyond it, and the picture built from it. Lengths are
// given for a canvas 360 px wide and multiplied by the scale.
class StoryLayerDrawing {
 public:
  StoryLayerDrawing(const StoryLayer& layer, double scale);
  ~StoryLayerDrawing();
  StoryLayerDrawing(const StoryLayerDrawing&) = delete;
  StoryLayerDrawing& operator=(const StoryLayerDrawing&) = delete;

  // The content's size, without its shadows.
  QSizeF size() const { return _size; }
  // Room the shadows and glows take on every side.
  qreal bleed() const { return _bleed; }
  // Everything that decides the picture, position and rotation left out.
  const QByteArray& key() const { return _key; }

  // One laid-out run of text, for tests to read what is shown.
  struct Text {
    QString text;
    QFont font;
    QColor color;
    QRectF rect;          // in content coordinates
    double wrapWidth = 0; // the width lines break at
    double lineHeight = 0;  // 0: the font's own
    QList<StoryTextShadow> shadows;
    std::shared_ptr<QTextLayout> layout;
  };
  struct Box {
    QRectF rect;
    qreal radius = 0;
    QColor color;
  };
  const QList<Text>& texts() const { return _texts; }
  const QList<Box>& boxes() const { return _boxes; }

  // The picture at the device pixel ratio, shadows included: bleed() wider
  // on every side than size().
  QImage build(qreal devicePixelRatio) const;

  // What a text picture is made of (the glyphs' coverage, its blurs, what
  // lies under the text), kept from one build for the next.
  struct Parts;
  // The same picture, built from the parts of an earlier one where they
  // still hold: after an edit of a text only the rows whose glyphs changed
  // are drawn and blurred again. parts becomes this build's; null for a
  // layer without them.
  QImage build(qreal devicePixelRatio, std::shared_ptr<Parts>& parts) const;
  // How many rows of the picture the build that made parts drew.
  static int drawnRows(const Parts& parts);

  // The shown texts of a link and a mention pill, and a poll's question and
  // option, with their stand-ins for empty ones.
  static QString linkText(const StoryLayer& layer);
  static QString mentionText(const StoryLayer& layer);
  static QString pollQuestion(const StoryLayer& layer);
  static QString pollOption(const QString& option);

 private:
  Text& addText(const QString& text, const QFont& font, const QColor& color, double wrapWidth, double lineHeight,
                const QList<StoryTextShadow>& shadows);
  void layOutTextLayer(const StoryLayer& layer, double s);
  void layOutEmoji(const StoryLayer& layer, double s);
  void layOutPill(const QString& text, const QColor& background, const QColor& ink, double s);
  void layOutPoll(const StoryLayer& layer, double s);

  QByteArray frameOf(qreal devicePixelRatio, QSize pixels) const;
  QImage fromParts(qreal devicePixelRatio, QImage picture, Parts& parts, bool fresh) const;

  QSizeF _size;
  qreal _bleed = 0;
  QByteArray _key;
  QList<Text> _texts;
  QList<Box> _boxes;
};

}  // namespace zelvo
