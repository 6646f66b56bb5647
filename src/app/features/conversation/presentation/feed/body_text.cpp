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

// Where a paragraph longer than a piece is cut: at line starts, about one
// piece apart. Without a width, at the last break opportunity before each
// piece's end.
QList<qsizetype> cutsOf(const QString& paragraph, const QFont& font, qreal width) {
  QList<qsizetype> cuts;
  if (width > 0) {
    QTextLayout layout(paragraph, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Handles are drawn semi-bold: laid out so here too, or the lines would differ.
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
    layout.beginLayout();
    qsizetype from = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      if (line.textStart() - from >= BodyText::kPieceLength) {
        cuts.append(line.textStart());
        from = line.textStart();
      }
    }
    layout.endLayout();
    return cuts;
  }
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

QStringList BodyText::pieces(const QString& text, const QFont& font, qreal width) {
  if (text.size() <= kPieceLength) return {text};
  QStringList out;
  QStringList current;  // paragraphs of the piece being gathered
  qsizetype currentLength = 0;
  auto flush = [&] {
    if (current.isEmpty()) return;
    out.append(current.join(QLatin1Char('\n')));
    current.clear();
    currentLength = 0;
  };
  qsizetype from = 0;
  while (from <= text.size()) {
    qsizetype end = text.indexOf(QLatin1Char('\n'), from);
    if (end < 0) end = text.size();
    const QString paragraph = text.mid(from, end - from);
    if (paragraph.size() > kPieceLength) {
      flush();
      qsizetype at = 0;
      for (qsizetype cut : cutsOf(paragraph, font, width)) {
        out.append(paragraph.mid(at, cut - at));
        at = cut;
      }
      current.append(paragraph.mid(at));
      currentLength = paragraph.size() - at;
    } else {
      // An empty line always joins the piece, so no piece is only empty lines.
      if (!paragraph.isEmpty() && currentLength + paragraph.size() > kPieceLength) flush();
      current.append(paragraph);
      currentLength += paragraph.size() + 1;
    }
    from = end + 1;
  }
  flush();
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
