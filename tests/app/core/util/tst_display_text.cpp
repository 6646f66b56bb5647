/*
 * Checks how text is made ready for display: cut to a limit with an ellipsis, freed of Unicode
 * direction controls, or, for a body, with those controls closed paragraph by paragraph. The limit
 * counts grapheme clusters, what a reader sees as one character, and not UTF-16 units, so emoji,
 * flags and accented letters stay whole. The cut is checked through ServiceText, through
 * DisplayText and from QML, which have to agree.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTextBoundaryFinder>
#include <QtTest>

#include "core/util/display_text.h"

using namespace zelvo;

namespace {

// The finder starts at 0, and each later boundary closes one cluster. At the end it returns -1,
// which stops the loop, so an empty text counts 0.
int graphemes(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int n = 0;
  while (finder.toNextBoundary() > 0) ++n;
  return n;
}

QString repeated(const QString& unit, int times) {
  QString text;
  for (int i = 0; i < times; ++i) text += unit;
  return text;
}

const QString kEllipsis = QString(QChar(0x2026));

}  // namespace

class DisplayTextTest : public QObject {
  Q_OBJECT

 private slots:
  void cut_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString family = QString::fromUtf8("👨‍👩‍👧‍👦");  // one character of 11 units
    const QString flag = QString::fromUtf8("🇷🇺");
    const QString marked = QString::fromUtf8("е\u0301");  // a letter with its accent
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("short") << "Неверный пароль." << "Неверный пароль.";
    QTest::newRow("exactly 300") << repeated("я", 300) << repeated("я", 300);
    QTest::newRow("301 letters") << repeated("я", 301) << repeated("я", 300) + kEllipsis;
    // 300 * 11 = 3300 units, yet nothing is cut: a limit counted in QChars would fail here.
    QTest::newRow("300 emoji of many units each") << repeated(family, 300) << repeated(family, 300);
    QTest::newRow("emoji are not split") << repeated(family, 301) << repeated(family, 300) + kEllipsis;
    // The leading letter uses one of the 300 places, which leaves 299 flags. It also shifts the
    // flags, each a pair of code points, by one, so that cutting at an even position would split
    // one.
    QTest::newRow("flags are not split") << "a" + repeated(flag, 400) << "a" + repeated(flag, 299) + kEllipsis;
    QTest::newRow("marks stay with their letter") << repeated(marked, 301) << repeated(marked, 300) + kEllipsis;
    // One character of thousands of marks would still be a huge layout.
    QTest::newRow("one endless character") << "a" + repeated(QString(QChar(0x0301)), 10000) << kEllipsis;
    // Each tag counts as three plain characters: 100 * 3 = 300 are kept and the other 100 tags go.
    QTest::newRow("markup is only cut, not read") << repeated("<b>", 200) << repeated("<b>", 100) + kEllipsis;
  }

  void cut() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString shown = ServiceText::forDisplay(text);
    QCOMPARE(shown, expected);
    // The extra one is the ellipsis, which is added on top of the limit.
    QVERIFY(graphemes(shown) <= ServiceText::kMaxCharacters + 1);
    QCOMPARE(DisplayText().cut(text), expected);
  }

  void reachableFromQml() {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport Zelvo\nQtObject {\n"
                      "  property string shown: DisplayText.cut(\"я\".repeat(301))\n"
                      "  property int limit: DisplayText.maxCharacters\n}\n",
                      QUrl(QStringLiteral("qrc:/test/DisplayText.qml")));
    // create() hands ownership to the caller. Declared after the engine, the object is destroyed
    // before it. If the import or the script fails the pointer is null, and the next line prints
    // why.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("shown").toString(), repeated("я", 300) + kEllipsis);
    QCOMPARE(object->property("limit").toInt(), ServiceText::kMaxCharacters);
  }

  // Names and file names show in their stored order: every explicit
  // direction control goes, right-to-left letters and implicit marks stay.
  void directionControls_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString rlo = QString(QChar(0x202E));
    // Left in, the override would show the tail backwards, txt.exe as exe.txt, and hide the real
    // ending.
    QTest::newRow("override in a file name") << "счёт" + rlo + "txt.exe" << "счётtxt.exe";
    QTest::newRow("override in a name") << "Анна " + rlo + "вонавИ" << "Анна вонавИ";
    QString every;
    // Nine controls, each followed by an x, so exactly nine letters must remain.
    for (char16_t u : {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069})
      every += QChar(u) + QString("x");
    QTest::newRow("every embedding, override and isolate") << every << "xxxxxxxxx";
    QTest::newRow("isolate around an extension") << QString("photo") + QChar(0x2067) + "gpj" + QChar(0x2069) + ".scr"
                                                 << "photogpj.scr";
    QTest::newRow("only controls") << rlo + QChar(0x2066) << "";
    QTest::newRow("Arabic name unchanged") << QString::fromUtf8("محمد علي") << QString::fromUtf8("محمد علي");
    QTest::newRow("Hebrew with its marks unchanged")
        << QString::fromUtf8("שלום") + QChar(0x200F) + "2.pdf" << QString::fromUtf8("שלום") + QChar(0x200F) + "2.pdf";
    // 600 units go in, but the controls are removed before counting: 300 letters fit, and no
    // ellipsis is added.
    QTest::newRow("controls do not count towards the cut") << repeated(rlo + "я", 300) << repeated("я", 300);
  }
  void directionControls() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(ServiceText::forDisplay(text), shown);
    QCOMPARE(DisplayText().cut(text), shown);
    // No row exceeds the limit once its controls are gone, so the cut and the plain removal must
    // give the same text.
    QCOMPARE(ServiceText::withoutDirectionControls(text), shown);
    QCOMPARE(shown.isRightToLeft(), ServiceText::withoutDirectionControls(text).isRightToLeft());
  }

  // In a body the controls stay, but each paragraph closes what it opened.
  void directionContainedInParagraphs_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("shown");
    // The first two and rlo are closed by pdf, the isolates lri and rli by pdi.
    const QString lre(QChar(0x202A)), rle(QChar(0x202B)), pdf(QChar(0x202C)), rlo(QChar(0x202E)), lri(QChar(0x2066)),
        rli(QChar(0x2067)), pdi(QChar(0x2069));
    QTest::newRow("no controls") << "Привет\nмир" << "Привет\nмир";
    // The closer goes in front of the line break, so the next line starts with nothing open.
    QTest::newRow("override ends with its line") << rlo + "abc\nnext" << rlo + "abc" + pdf + "\nnext";
    QTest::newRow("override at the end of the body") << "see " + rlo + "txt.exe" << "see " + rlo + "txt.exe" + pdf;
    QTest::newRow("isolate ends with its paragraph") << rli + QString("x") << rli + QString("x") + pdi;
    // Closers come in reverse order of opening: lri was opened last, so its pdi precedes the pdf
    // for rle.
    QTest::newRow("nested, innermost first") << rle + QString("a") + lri + "b" << rle + QString("a") + lri + "b" + pdi + pdf;
    QTest::newRow("closed ones stay as they are") << lre + QString("a") + pdf + "b" << lre + QString("a") + pdf + "b";
    // The override was opened inside the isolate, so its missing pdf is put in before the pdi that
    // is already there, and y follows with nothing left open.
    QTest::newRow("a closing isolate closes what it holds") << rli + QString(rlo) + "x" + pdi + "y"
                                                            << rli + QString(rlo) + "x" + pdf + pdi + "y";
    // In the first line neither closer has an opener. The last pdf cannot reach back to the
    // override, which was already closed at the end of its own line, so it goes too and an empty
    // line remains.
    QTest::newRow("closers opened elsewhere are dropped") << pdf + QString("a") + pdi + "\n" + rlo + "b\n" + pdf
                                                          << "a\n" + rlo + "b" + pdf + "\n";
    QTest::newRow("Arabic body unchanged") << QString::fromUtf8("مرحبا\nبالعالم") << QString::fromUtf8("مرحبا\nبالعالم");
  }
  void directionContainedInParagraphs() {
    QFETCH(QString, body);
    QFETCH(QString, shown);
    QCOMPARE(ServiceText::directionContained(body), shown);
  }

  // Only the start of a text of megabytes is looked at.
  void hugeTextIsCutFromItsStart() {
    // Seven units two million times over, 14 million in all, so working through the whole text
    // would show in the running time.
    const QString text = repeated("Ошибка ", 2'000'000);
    const QString shown = ServiceText::forDisplay(text);
    QCOMPARE(graphemes(shown), 301);
    // Taking off the ellipsis leaves the kept part. Every letter here is a single unit, so 300
    // characters are also the first 300 units.
    QCOMPARE(shown.chopped(1), text.left(300));
  }
};

QTEST_MAIN(DisplayTextTest)
#include "tst_display_text.moc"
