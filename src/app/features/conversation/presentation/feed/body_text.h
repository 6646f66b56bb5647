#pragma once

#include <QFont>
#include <QList>
#include <QRegularExpression>
#include <QString>

namespace zelvo {

// One piece of a message body: plain text, or an @handle with its "@".
struct BodySpan {
  QString text;
  bool isHandle = false;

  QString handle() const { return isHandle ? text.mid(1) : QString(); }
  bool operator==(const BodySpan&) const = default;
};

// A message body with live @handles. Bodies are plain text; the only markup
// ever drawn is what styled() builds around escaped pieces.
class BodyText {
 public:
  static constexpr int kMinHandle = 3;
  static constexpr int kMaxHandle = 32;

  // "@" and 3 to 32 Latin letters, digits or underscores; no word boundaries,
  // so the part after an e-mail address's "@" counts too.
  static const QRegularExpression& mention();

  // The body as spans that rejoin to it, left to right. A body without "@"
  // is one plain span; an empty body gives none.
  static QList<BodySpan> split(const QString& text);
  static bool hasHandles(const QString& text);

  // Rich text for the view: every piece escaped, each handle a link
  // "handle:<name>" in the mention colour, semi-bold, without underline.
  // mentionColor: a colour name such as "#1e88e5".
  static QString styled(const QList<BodySpan>& spans, const QString& mentionColor);
  static QString styled(const QString& text, const QString& mentionColor) {
    return styled(split(text), mentionColor);
  }
  // The handle of a link that styled() made; empty for anything else.
  static QString handleOfLink(const QString& link);
  static QString escape(const QString& text);

  // A body longer than this is drawn in pieces, each laid out and drawn on
  // its own, so a frame draws only the pieces on screen.
  static constexpr int kPieceLength = 1500;
  // Nor more lines than this in a piece (once laid out): making a piece
  // that comes into view costs its lines.
  static constexpr int kPieceLines = 40;
  // The body in pieces that stack to it: whole paragraphs together up to
  // about kPieceLength characters or kPieceLines lines; a longer paragraph
  // is cut where one of its lines starts when laid out in this font at this
  // width, so the pieces wrap as the whole would. A body within
  // kPieceLength is one piece.
  static QStringList pieces(const QString& text, const QFont& font, qreal width);

  // One piece of a laid out body: its place in the body (the line break
  // between two pieces that end and start paragraphs belongs to neither)
  // and the height of its lines.
  struct Piece {
    qsizetype start = 0;
    qsizetype length = 0;
    qreal height = 0;
    bool operator==(const Piece&) const = default;
  };
  // The pieces as pieces() cuts them, each with the height its lines take
  // in this font at this width (handles semi-bold, as styled() draws them).
  // Without a width, long paragraphs are cut at the last break opportunity
  // before each piece's end and nothing has a height.
  static QList<Piece> layOut(const QString& text, const QFont& font, qreal width);
};

}  // namespace zelvo
