#include "features/conversation/presentation/feed/body_text.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace zelvo {

namespace {

bool isHandleChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// Length of the handle after the "@" at position at, 0 when none starts there.
// Same matches as mention(), without the regular expression's cost.
qsizetype handleLengthAt(const QString& text, qsizetype at) {
  qsizetype n = 0;
  const qsizetype size = text.size();
  while (at + 1 + n < size && n < BodyText::kMaxHandle && isHandleChar(text.at(at + 1 + n))) ++n;
  return n >= BodyText::kMinHandle ? n : 0;
}

const QLatin1String kLinkPrefix("handle:");

struct Line {
  qsizetype start = 0;
  qreal height = 0;
};

// The lines of one paragraph laid out as a body's text is drawn: wrapped at
// word boundaries or anywhere, handles semi-bold.
QList<Line> linesOf(const QString& paragraph, const QFont& font, qreal width) {
  QTextLayout layout(paragraph, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  QList<QTextLayout::FormatRange> handles;
  qsizetype at = 0;
  for (const BodySpan& span : BodyText::split(paragraph)) {
    if (span.isHandle) {
      QTextLayout::FormatRange range;
      range.start = int(at);
      range.length = int(span.text.size());
      range.format.setFontWeight(QFont::DemiBold);
      handles.append(range);
    }
    at += span.text.size();
  }
  layout.setFormats(handles);
  layout.setCacheEnabled(false);
  QList<Line> lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    lines.append({line.textStart(), line.height()});
  }
  layout.endLayout();
  return lines;
}

// Where a paragraph longer than a piece is cut without a width: at the last
// break opportunity before each piece's end.
QList<qsizetype> cutsWithoutWidth(const QString& paragraph) {
  QList<qsizetype> cuts;
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, paragraph);
  qsizetype from = 0;
  while (paragraph.size() - from > BodyText::kPieceLength) {
    breaks.setPosition(int(from + BodyText::kPieceLength));
    qsizetype at = breaks.isAtBoundary() ? breaks.position() : breaks.toPreviousBoundary();
    if (at <= from) {
      // No break opportunity in a whole piece: a grapheme boundary will do.
      QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, paragraph);
      graphemes.setPosition(int(from + BodyText::kPieceLength));
      at = graphemes.isAtBoundary() ? graphemes.position() : graphemes.toPreviousBoundary();
      if (at <= from) at = from + BodyText::kPieceLength;
    }
    cuts.append(at);
    from = at;
  }
  return cuts;
}

}  // namespace

const QRegularExpression& BodyText::mention() {
  static const QRegularExpression pattern(QStringLiteral("@[A-Za-z0-9_]{3,32}"));
  return pattern;
}

QList<BodySpan> BodyText::split(const QString& text) {
  QList<BodySpan> spans;
  if (text.isEmpty()) return spans;
  qsizetype plainFrom = 0;
  qsizetype at = text.indexOf(QLatin1Char('@'));
  while (at >= 0) {
    const qsizetype n = handleLengthAt(text, at);
    if (n > 0) {
      if (at > plainFrom) spans.append({text.mid(plainFrom, at - plainFrom), false});
      spans.append({text.mid(at, n + 1), true});
      plainFrom = at + n + 1;
      at = text.indexOf(QLatin1Char('@'), plainFrom);
    } else {
      at = text.indexOf(QLatin1Char('@'), at + 1);
    }
  }
  if (plainFrom < text.size()) spans.append({text.mid(plainFrom), false});
  return spans;
}

bool BodyText::hasHandles(const QString& text) {
  for (qsizetype at = text.indexOf(QLatin1Char('@')); at >= 0; at = text.indexOf(QLatin1Char('@'), at + 1)) {
    if (handleLengthAt(text, at) > 0) return true;
  }
  return false;
}

QString BodyText::escape(const QString& text) { return text.toHtmlEscaped(); }

QString BodyText::styled(const QList<BodySpan>& spans, const QString& mentionColor) {
  // pre-wrap keeps the body's blanks and line breaks as typed.
  QString out = QStringLiteral("<span style=\"white-space:pre-wrap\">");
  const QString open = QStringLiteral("<a style=\"color:%1;font-weight:600;text-decoration:none\" href=\"")
                           .arg(escape(mentionColor));
  for (const BodySpan& span : spans) {
    if (span.isHandle) {
      // The handle is only Latin letters, digits and underscores; escaped all the same.
      out += open + kLinkPrefix + escape(span.handle()) + QStringLiteral("\">") + escape(span.text) +
             QStringLiteral("</a>");
    } else {
      out += escape(span.text);
    }
  }
  out += QStringLiteral("</span>");
  return out;
}

QList<BodyText::Piece> BodyText::layOut(const QString& text, const QFont& font, qreal width) {
  QList<Piece> out;
  // The piece being gathered: whole paragraphs, or the end of a long one.
  Piece current;
  qsizetype currentLength = 0;
  qsizetype currentLines = 0;
  bool open = false;
  auto flush = [&](qsizetype end) {
    if (!open) return;
    current.length = end - current.start;
    out.append(current);
    current = {};
    currentLength = 0;
    currentLines = 0;
    open = false;
  };
  qsizetype from = 0;
  while (from <= text.size()) {
    qsizetype end = text.indexOf(QLatin1Char('\n'), from);
    if (end < 0) end = text.size();
    const QString paragraph = text.mid(from, end - from);
    const QList<Line> lines = width > 0 ? linesOf(paragraph, font, width) : QList<Line>{};
    if (paragraph.size() > kPieceLength) {
      flush(from - 1);
      qsizetype at = 0;
      qreal height = 0;
      qsizetype since = 0;  // lines since the last cut
      auto cut = [&](qsizetype where) {
        out.append({from + at, where - at, height});
        at = where;
        height = 0;
        since = 0;
      };
      if (width > 0) {
        for (const Line& line : lines) {
          if (line.start - at >= kPieceLength || since >= kPieceLines) cut(line.start);
          height += line.height;
          ++since;
        }
      } else {
        for (qsizetype where : cutsWithoutWidth(paragraph)) cut(where);
      }
      current = {from + at, 0, height};
      currentLength = paragraph.size() - at;
      currentLines = since;
      open = true;
    } else {
      // An empty line always joins the piece, so no piece is only empty lines.
      if (!paragraph.isEmpty() && (currentLength + paragraph.size() > kPieceLength ||
                                   currentLines + lines.size() > kPieceLines))
        flush(from - 1);
      if (!open) current.start = from;
      open = true;
      for (const Line& line : lines) current.height += line.height;
      currentLines += lines.size();
      currentLength += paragraph.size() + 1;
    }
    from = end + 1;
  }
  flush(text.size());
  return out;
}

QStringList BodyText::pieces(const QString& text, const QFont& font, qreal width) {
  if (text.size() <= kPieceLength) return {text};
  QStringList out;
  for (const Piece& piece : layOut(text, font, width)) out.append(text.mid(piece.start, piece.length));
  return out;
}

QString BodyText::handleOfLink(const QString& link) {
  if (!link.startsWith(kLinkPrefix)) return {};
  const QString handle = link.mid(kLinkPrefix.size());
  if (handle.size() < kMinHandle || handle.size() > kMaxHandle) return {};
  for (QChar c : handle)
    if (!isHandleChar(c)) return {};
  return handle;
}

}  // namespace zelvo
