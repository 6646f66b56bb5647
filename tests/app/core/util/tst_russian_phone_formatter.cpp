/*
 * Checks the formatter that groups a typed or pasted phone number as 916 123-45-67 while the user
 * edits. The table gives raw text and the text to be shown; the last test covers an edit that
 * removes a separator. Expected results show a leading 7 or 8 being dropped from numbers longer
 * than ten digits, and the rest being cut to ten.
 */
#include <QTest>

#include "core/util/russian_phone_formatter.h"

using namespace zelvo;

class RussianPhoneFormatterTest : public QObject {
  Q_OBJECT

 private slots:
  void format_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");

    QTest::newRow("empty") << "" << "";
    QTest::newRow("no digits") << "abc" << "";
    QTest::newRow("three digits, no separator") << "916" << "916";
    QTest::newRow("four digits") << "9161" << "916 1";
    QTest::newRow("six digits") << "916123" << "916 123";
    QTest::newRow("seven digits") << "9161234" << "916 123-4";
    QTest::newRow("nine digits") << "916123456" << "916 123-45-6";
    QTest::newRow("ten digits") << "9161234567" << "916 123-45-67";
    QTest::newRow("8 with spaces") << "8 916 123 45 67" << "916 123-45-67";
    QTest::newRow("8 without spaces") << "89161234567" << "916 123-45-67";
    QTest::newRow("+7 with brackets") << "+7 (916) 123-45-67" << "916 123-45-67";
    // Exactly ten digits are taken as a whole number, so the leading 7 stays.
    QTest::newRow("ten digits starting 7 kept whole") << "7916123456" << "791 612-34-56";
    QTest::newRow("ten digits starting 8 kept whole") << "8916123456" << "891 612-34-56";
    // The leading 7 goes, which leaves 91612345678; the eleventh digit is then cut.
    QTest::newRow("12 digits starting 7") << "791612345678" << "916 123-45-67";
    QTest::newRow("only one leading 8 goes") << "88161234567" << "816 123-45-67";
    QTest::newRow("11 digits starting 1 are cut") << "12345678901" << "123 456-78-90";
    QTest::newRow("far too long") << "7916123456789012345" << "916 123-45-67";
    QTest::newRow("pasted with words") << "Мой номер: +7 916 123-45-67, звоните!" << "916 123-45-67";
    QTest::newRow("other digit forms are not digits") << "٩١٦ 123" << "123";
  }

  void format() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    // The caret goes in at 0 and must come out at the end of the shown text, with nothing
    // selected.
    const auto value = RussianPhoneFormatter::formatEditUpdate({}, {typed, 0, 0});
    QCOMPARE(value.text, shown);
    QCOMPARE(value.selectionStart, int(shown.size()));
    QCOMPARE(value.selectionEnd, int(shown.size()));
  }

  // The dash removed here leaves the same ten digits, so formatting puts it back and the caret
  // moves to the end, position 13.
  void deletingASeparatorGivesTheSameText() {
    const RussianPhoneFormatter::Value old{QStringLiteral("916 123-45-67"), 13, 13};
    const auto value = RussianPhoneFormatter::formatEditUpdate(old, {QStringLiteral("916 12345-67"), 6, 6});
    QCOMPARE(value, (RussianPhoneFormatter::Value{QStringLiteral("916 123-45-67"), 13, 13}));
  }
};

QTEST_GUILESS_MAIN(RussianPhoneFormatterTest)
#include "tst_russian_phone_formatter.moc"
