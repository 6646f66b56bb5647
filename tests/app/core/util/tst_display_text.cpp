#include <QQmlComponent>
#include <QQmlEngine>
#include <QTextBoundaryFinder>
#include <QtTest>

#include "core/util/display_text.h"

using namespace zelvo;

namespace {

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
    QTest::newRow("300 emoji of many units each") << repeated(family, 300) << repeated(family, 300);
    QTest::newRow("emoji are not split") << repeated(family, 301) << repeated(family, 300) + kEllipsis;
    QTest::newRow("flags are not split") << "a" + repeated(flag, 400) << "a" + repeated(flag, 299) + kEllipsis;
    QTest::newRow("marks stay with their letter") << repeated(marked, 301) << repeated(marked, 300) + kEllipsis;
    // One character of thousands of marks would still be a huge layout.
    QTest::newRow("one endless character") << "a" + repeated(QString(QChar(0x0301)), 10000) << kEllipsis;
    QTest::newRow("markup is only cut, not read") << repeated("<b>", 200) << repeated("<b>", 100) + kEllipsis;
  }

  void cut() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString shown = ServiceText::forDisplay(text);
    QCOMPARE(shown, expected);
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
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("shown").toString(), repeated("я", 300) + kEllipsis);
    QCOMPARE(object->property("limit").toInt(), ServiceText::kMaxCharacters);
  }

  // Only the start of a text of megabytes is looked at.
  void hugeTextIsCutFromItsStart() {
    const QString text = repeated("Ошибка ", 2'000'000);
    const QString shown = ServiceText::forDisplay(text);
    QCOMPARE(graphemes(shown), 301);
    QCOMPARE(shown.chopped(1), text.left(300));
  }
};

QTEST_MAIN(DisplayTextTest)
#include "tst_display_text.moc"
