/*
 * Table-driven check of initials::of(), which turns a display name into one or two letters. The
 * data function fills a table of name, word choice, letter case and expected text, and Qt Test
 * runs the test function of() once per row. The rows mix scripts, emoji and kinds of white space,
 * because the result must be cut at whole visible characters and not at UTF-16 units.
 */
#include <QtTest>

#include "core/util/initials.h"

using namespace zelvo;

// Lets these two types serve as column types for addColumn and QFETCH. The macro has to stand at
// global scope, outside a namespace or class.
Q_DECLARE_METATYPE(zelvo::initials::Words)
Q_DECLARE_METATYPE(zelvo::initials::Case)

class TestInitials : public QObject {
  Q_OBJECT

 private slots:
  // Every avatar, tile and overlay takes its letters from here; the cases
  // are the ones a name can bring: blanks, emoji, marks, odd spacing.
  void of_data() {
    using W = initials::Words;
    using C = initials::Case;
    QTest::addColumn<QString>("name");
    QTest::addColumn<W>("words");
    QTest::addColumn<C>("letterCase");
    QTest::addColumn<QString>("initials");
    QTest::newRow("one letter, upper") << "борис" << W::First << C::Upper << "Б";
    QTest::newRow("one letter, kept") << "борис" << W::First << C::Kept << "б";
    QTest::newRow("first only of two words") << "Анна Смирнова" << W::First << C::Upper << "А";
    QTest::newRow("blank") << " \t\n" << W::First << C::Upper << "?";
    QTest::newRow("empty, two words") << "" << W::FirstTwo << C::Upper << "?";
    // A peer tile of the group call once showed half of this emoji.
    QTest::newRow("emoji whole") << "😀 Смайл" << W::First << C::Upper << "😀";
    QTest::newRow("skin tone whole") << "👍🏽Вася" << W::First << C::Upper << "👍🏽";
    QTest::newRow("flag whole") << "🇷🇺" << W::First << C::Kept << "🇷🇺";
    // The letter and its combining accent are two code units but one visible character, so both
    // must come through, with the letter alone changing case.
    QTest::newRow("mark stays, letter upper") << QString("e\u0301mile") << W::First << C::Upper << QString("E\u0301");
    QTest::newRow("first and last") << "Иван Петрович Сидоров" << W::FirstAndLast << C::Upper << "ИС";
    QTest::newRow("first two") << "Иван Петрович Сидоров" << W::FirstTwo << C::Upper << "ИП";
    QTest::newRow("first two of one word") << "борис" << W::FirstTwo << C::Upper << "Б";
    QTest::newRow("first and last of one word") << "  мария  " << W::FirstAndLast << C::Upper << "М";
    QTest::newRow("runs of white space") << "one \t\n two  three" << W::FirstTwo << C::Upper << "OT";
    QTest::newRow("no-break space splits") << QString("a\u00A0b") << W::FirstAndLast << C::Upper << "AB";
    QTest::newRow("joined emoji second") << "dev 👩‍💻" << W::FirstTwo << C::Upper << "D👩‍💻";
    // Digits stand in for letters unchanged: first word 42 gives 4, last word 7 gives 7.
    QTest::newRow("digits") << "42 7" << W::FirstAndLast << C::Upper << "47";
  }

  void of() {
    QFETCH(QString, name);
    QFETCH(initials::Words, words);
    QFETCH(initials::Case, letterCase);
    QFETCH(QString, initials);
    QCOMPARE(initials::of(name, words, letterCase), initials);
  }
};

QTEST_GUILESS_MAIN(TestInitials)
#include "tst_initials.moc"
