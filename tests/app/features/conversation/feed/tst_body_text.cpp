#include <QTextDocument>
#include <QtTest>

#include "features/conversation/presentation/feed/body_text.h"

using namespace zelvo;

namespace {

// "p:" plain, "h:" handle, joined by "|".
QString describe(const QList<BodySpan>& spans) {
  QStringList parts;
  for (const BodySpan& s : spans) parts << (s.isHandle ? QStringLiteral("h:") : QStringLiteral("p:")) + s.text;
  return parts.join(QLatin1Char('|'));
}

// The same spans by the declared pattern.
QString describeByPattern(const QString& text) {
  QStringList parts;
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
    const QString a32(32, QLatin1Char('a'));
    QTest::newRow("no at") << "привет" << "p:привет";
    QTest::newRow("two letters") << "@ab" << "p:@ab";
    QTest::newRow("three letters") << "@abc" << "h:@abc";
    QTest::newRow("in a sentence") << "эй @anna, глянь" << "p:эй |h:@anna|p:, глянь";
    QTest::newRow("33 characters") << "@" + a32 + "b" << "h:@" + a32 + "|p:b";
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
  void styledEscapes() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    const QString html = BodyText::styled(text, QStringLiteral("#123456"));
    QTextDocument doc;
    doc.setHtml(html);
    QCOMPARE(doc.toPlainText(), shown);
    // Only the one link, to the handle.
    QCOMPARE(html.count(QStringLiteral("<a ")), 1);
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
  void linkHandles() {
    QFETCH(QString, link);
    QFETCH(QString, handle);
    QCOMPARE(BodyText::handleOfLink(link), handle);
  }
};

QTEST_MAIN(BodyTextTest)
#include "tst_body_text.moc"
