/*
 * Checks the short text that initials() gives for a User and for a Conversation, each against a
 * table of names. Qt Test runs a slot once per row of the table that its _data slot builds; the
 * slot sets the name on a default-built record and compares the result. A user gives one character
 * as typed, a conversation up to two in upper case, and a blank name gives a question mark in
 * both.
 */
#include <QtTest>

#include "core/models/conversation.h"
#include "core/models/user.h"

using namespace zelvo;

class TestModelsInitials : public QObject {
  Q_OBJECT

 private slots:
  // A person: the first user-perceived character, case kept.
  void user_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    QTest::newRow("lower case kept") << "ivan" << "i";
    QTest::newRow("Cyrillic") << "Мария Иванова" << "М";
    QTest::newRow("blanks around") << "  мария \t" << "м";
    QTest::newRow("empty") << "" << "?";
    QTest::newRow("blanks only") << " \t\n " << "?";
    QTest::newRow("no-break space only") << QString(QChar(0x00A0)) << "?";
    QTest::newRow("emoji") << "😀 Смайл" << "😀";
    QTest::newRow("emoji with skin tone") << "👍🏽Вася" << "👍🏽";
    // Three emoji joined by U+200D are one grapheme, so a cut after the first code point would
    // leave only the man.
    QTest::newRow("family ZWJ sequence") << "👨‍👩‍👧 Семья" << "👨‍👩‍👧";
    QTest::newRow("flag") << "🇷🇺 Россия" << "🇷🇺";
    QTest::newRow("combining mark")
        << QString("e\u0301lodie") << QString("e\u0301");
    QTest::newRow("two combining marks")
        << QString("a\u0308\u0301b") << QString("a\u0308\u0301");
    QTest::newRow("keycap") << "1️⃣ один" << "1️⃣";
    // ß upper-cases to SS, so a change of case would show here as two letters.
    QTest::newRow("sharp s") << "ßtraße" << "ß";
  }

  void user() {
    QFETCH(QString, name);
    QFETCH(QString, initials);
    User u;
    u.name = name;
    QCOMPARE(u.initials(), initials);
  }

  // A conversation: first and last word, a whole grapheme each, upper-cased.
  void conversation_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    QTest::newRow("empty") << "" << "?";
    QTest::newRow("blanks only") << "   " << "?";
    QTest::newRow("one word") << "  мария  " << "М";
    QTest::newRow("three words") << "Иван Петрович Сидоров" << "ИС";
    QTest::newRow("tab between") << "a\tb" << "AB";
    // Five blanks in a row: splitting at each one would leave empty words between the two.
    QTest::newRow("run of blanks") << "one  \n  two" << "OT";
    QTest::newRow("one letter") << "x" << "X";
    QTest::newRow("combining mark kept") << QString("e\u0301cole") << QString("E\u0301");
    // A surrogate pair is one character: half of one would not be text.
    QTest::newRow("emoji word") << "🎉 Праздник" << "🎉П";
    QTest::newRow("joined emoji last") << "Команда 👩‍💻" << "К👩‍💻";
    QTest::newRow("digits") << "42 7" << "47";
  }

  void conversation() {
    QFETCH(QString, name);
    QFETCH(QString, initials);
    Conversation c;
    c.name = name;
    QCOMPARE(c.initials(), initials);
  }
};

QTEST_GUILESS_MAIN(TestModelsInitials)
#include "tst_models_initials.moc"
