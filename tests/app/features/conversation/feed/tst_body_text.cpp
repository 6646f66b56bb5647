/*
 * Checks how a message body is split into plain text and @handles, turned into styled HTML and cut
 * into pieces, without any window. Splitting is compared with an expected string and with the
 * matches of the declared pattern, so the two ways of finding handles cannot drift apart. Styled
 * text is judged by what QTextDocument shows after parsing it. Pieces are walked along the
 * original body, and each cut inside a paragraph is compared with the line starts of a separate
 * QTextLayout of that paragraph.
 */
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

#include "features/conversation/presentation/feed/body_text.h"

using namespace zelvo;

namespace {

// "p:" plain, "h:" handle, joined by "|".
QString describe(const QList<BodySpan>& spans) {
  QStringList parts;
  // No spans give an empty string, which is what the "empty" row expects.
  for (const BodySpan& s : spans) parts << (s.isHandle ? QStringLiteral("h:") : QStringLiteral("p:")) + s.text;
  return parts.join(QLatin1Char('|'));
}

// The same spans by the declared pattern.
QString describeByPattern(const QString& text) {
  QStringList parts;
  // The end of the last match. Text between it and the next match is plain, and an empty gap adds
  // nothing: in "@@abc" the match starts at 1, so "@" is written as plain and "@abc" as a handle.
  qsizetype from = 0;
  auto it = BodyText::mention().globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    if (m.capturedStart() > from) parts << QStringLiteral("p:") + text.mid(from, m.capturedStart() - from);
    parts << QStringLiteral("h:") + m.captured();
    from = m.capturedEnd();
  }
  if (from < text.size()) parts << QStringLiteral("p:") + text.mid(from);
  return parts.join(QLatin1Char('|'));
}

}  // namespace

class BodyTextTest : public QObject {
  Q_OBJECT

 private slots:
  void spans_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spans");
    // With the @ these make 33 characters, the longest handle; the "b" after them falls to the
    // plain text.
    const QString a32(32, QLatin1Char('a'));
    QTest::newRow("no at") << "привет" << "p:привет";
    QTest::newRow("two letters") << "@ab" << "p:@ab";
    QTest::newRow("three letters") << "@abc" << "h:@abc";
    QTest::newRow("in a sentence") << "эй @anna, глянь" << "p:эй |h:@anna|p:, глянь";
    QTest::newRow("33 characters") << "@" + a32 + "b" << "h:@" + a32 + "|p:b";
    // The dot ends the handle, so the part after the @ counts as one even inside an address. In
    // the next row that part is "bc", too short for a handle.
    QTest::newRow("e-mail") << "пиши на anna@zelvo.local" << "p:пиши на anna|h:@zelvo|p:.local";
    QTest::newRow("short e-mail part") << "a@bc.de" << "p:a@bc.de";
    QTest::newRow("double at") << "@@abc" << "p:@|h:@abc";
    QTest::newRow("two handles") << "@anna и @boris_2" << "h:@anna|p: и |h:@boris_2";
    QTest::newRow("cyrillic after at") << "@аня" << "p:@аня";
    QTest::newRow("markup stays text") << "<b>x</b> @vera" << "p:<b>x</b> |h:@vera";
    QTest::newRow("empty") << "" << "";
  }
  void spans() {
    QFETCH(QString, text);
    QFETCH(QString, spans);
    const QList<BodySpan> got = BodyText::split(text);
    QCOMPARE(describe(got), spans);
    QCOMPARE(describeByPattern(text), spans);
    QString rejoined;
    for (const BodySpan& s : got) rejoined += s.text;
    // Splitting must lose and add nothing: the spans joined again are the body.
    QCOMPARE(rejoined, text);
    QCOMPARE(BodyText::hasHandles(text), spans.contains(QLatin1String("h:")));
  }

  // Styled text is built only from escaped pieces: markup and entities in a
  // body show literally, and a body without a handle is not styled at all.
  void styledEscapes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("tags") << "<b>x</b> @anna" << "<b>x</b> @anna";
    QTest::newRow("entity") << "&amp; @anna" << "&amp; @anna";
    QTest::newRow("image tag") << "<img src=\"http://x/y.png\"> @anna" << "<img src=\"http://x/y.png\"> @anna";
    QTest::newRow("quotes") << "\"@anna\" 'x'" << "\"@anna\" 'x'";
  }
  // Parsing the HTML back must give the text as it was typed. For "&amp; @anna" the ampersand
  // itself has to be escaped, or the document would show a bare "&".
  void styledEscapes() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    const QString html = BodyText::styled(text, QStringLiteral("#123456"));
    QTextDocument doc;
    doc.setHtml(html);
    QCOMPARE(doc.toPlainText(), shown);
    // Only the one link, to the handle.
    QCOMPARE(html.count(QStringLiteral("<a ")), 1);
    // The link carries the name without its @, the form handleOfLink() takes apart.
    QVERIFY(html.contains(QStringLiteral("href=\"handle:anna\"")));
    QVERIFY(!html.contains(QStringLiteral("<img")));
    QVERIFY(html.contains(QStringLiteral("color:#123456")));
  }

  void linkHandles_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("handle");
    QTest::newRow("handle") << "handle:anna" << "anna";
    QTest::newRow("too short") << "handle:an" << "";
    QTest::newRow("other scheme") << "http://x" << "";
    QTest::newRow("path in it") << "handle:../me" << "";
  }
  // Whatever is not a link to a valid handle gives an empty string: a name of two letters, another
  // scheme, or characters a handle cannot have.
  void linkHandles() {
    QFETCH(QString, link);
    QFETCH(QString, handle);
    QCOMPARE(BodyText::handleOfLink(link), handle);
  }

  // A long body in pieces: they stack to the body (a paragraph's end between
  // two pieces is the line break that was there), each about a piece long,
  // and a paragraph is cut only where one of its lines starts.
  void pieces_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("width");
    QString lines;
    for (int i = 0; i < 2000; ++i) lines += QStringLiteral("строка %1\n").arg(i);
    // Drops the last line break, so the body does not end in an empty paragraph.
    lines.chop(1);
    QString words;
    while (words.size() < 100000) words += QStringLiteral("длинное слово @handle ");
    QTest::newRow("short") << QStringLiteral("привет\n\nмир") << 300.0;
    QTest::newRow("2,000 lines") << lines << 300.0;
    QTest::newRow("100,000 characters") << words << 530.0;
    // With a width of 0 there are no lines to compare with, so this row checks only the size of
    // the pieces and that they add up.
    QTest::newRow("100,000 characters, no width yet") << words << 0.0;
    // Without a space to break at, lines can start at any character.
    QTest::newRow("one unbroken run") << QString(5000, QLatin1Char('x')) << 300.0;
    QTest::newRow("blank lines between long paragraphs")
        << words.left(4000) + QStringLiteral("\n\n\n") + words.left(3000) + QStringLiteral("\n") << 400.0;
  }
  void pieces() {
    QFETCH(QString, text);
    QFETCH(qreal, width);
    QFont font;
    font.setPointSizeF(15.5 * 0.75);
    const QStringList pieces = BodyText::pieces(text, font, width);
    // A body no longer than one piece comes back whole, line breaks included.
    if (text.size() <= BodyText::kPieceLength) {
      QCOMPARE(pieces, QStringList{text});
      return;
    }
    // The fewest pieces possible when none is longer than twice the piece length, a bound checked
    // for each piece below.
    QVERIFY(pieces.size() >= text.size() / (2 * BodyText::kPieceLength));
    // Where each paragraph's lines start, laid out whole.
    QHash<qsizetype, QSet<qsizetype>> known;
    // Gives line starts as positions in the body, not in the paragraph. They are kept by the
    // paragraph's start, since several pieces may be cut from one long paragraph and it need be
    // laid out only once.
    auto lineStarts = [&](qsizetype from, qsizetype length) {
      if (known.contains(from)) return known.value(from);
      QSet<qsizetype> starts;
      const QString paragraph = text.mid(from, length);
      QTextLayout layout(paragraph, font);
      QTextOption option;
      option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
      layout.setTextOption(option);
      // As drawn: handles semi-bold.
      QList<QTextLayout::FormatRange> handles;
      auto it = BodyText::mention().globalMatch(paragraph);
      while (it.hasNext()) {
        const auto m = it.next();
        QTextLayout::FormatRange range;
        range.start = int(m.capturedStart());
        range.length = int(m.capturedLength());
        // Semi-bold letters differ in width, so leaving this out could move the line breaks.
        range.format.setFontWeight(QFont::DemiBold);
        handles.append(range);
      }
      layout.setFormats(handles);
      layout.beginLayout();
      for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line takes up its text only once it has a width; the next createLine() goes on from
        // there and is invalid when no text is left.
        line.setLineWidth(width);
        starts.insert(from + line.textStart());
      }
      layout.endLayout();
      known.insert(from, starts);
      return starts;
    };
    qsizetype at = 0;
    for (const QString& piece : pieces) {
      QVERIFY(piece.size() <= 2 * BodyText::kPieceLength);
      if (at > 0) {
        // Only one line break is skipped between two pieces. Further blank lines must be inside
        // the pieces, or the comparison below fails.
        if (text.at(at) == QLatin1Char('\n')) {
          ++at;  // a paragraph ended here
        } else if (width > 0) {
          // Finds the paragraph around the cut. In "ab\ncd" with at = 4, the last break is at 2,
          // so start is 3; no break follows, so end becomes 5. In the first paragraph
          // lastIndexOf() gives -1 and start is 0.
          const qsizetype start = text.lastIndexOf(QLatin1Char('\n'), at) + 1;
          qsizetype end = text.indexOf(QLatin1Char('\n'), at);
          if (end < 0) end = text.size();
          QVERIFY2(lineStarts(start, end - start).contains(at), qPrintable(QString::number(at)));
        }
      }
      QCOMPARE(text.mid(at, piece.size()), piece);
      at += piece.size();
    }
    // Catches a missing tail, which comparing piece by piece would not show.
    QCOMPARE(at, text.size());
  }
};

QTEST_MAIN(BodyTextTest)
#include "tst_body_text.moc"
