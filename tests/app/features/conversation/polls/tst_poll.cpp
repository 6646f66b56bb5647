// Poll pieces: the option row's look, the kind and voters lines, the new-poll
// form's layout counts, validation and the quiz mark across removals.

#include <QtTest>

#include "features/conversation/presentation/polls/poll_form.h"
#include "features/conversation/presentation/polls/poll_rules.h"
#include "features/conversation/presentation/polls/poll_view_model.h"

using namespace zelvo;

// Checks the poll display rules, the view model that puts them into rows, and the new-poll form.
// The rules are called directly with hand-built options and polls, so a wrong colour or text shows
// up there without a model in between. The view model is fed polls parsed from JSON, twice over,
// to see which change signals the rows send. The form tests build a fresh form, fill it, switch
// quiz mode and submit; a submit gives either a result or an error text. Table-driven tests pair a
// data method with the test of the same name, and rows must be streamed in column order.
class TestPoll : public QObject {
  Q_OBJECT

 private slots:
  void optionRow_data();
  void optionRow();
  void kindAndFooter_data();
  void kindAndFooter();
  void viewRowsFollowPoll();
  void formLayoutCounts();
  void validation_data();
  void validation();
  void quizSwitchTurnsMultipleOff();
  void removalKeepsMark_data();
  void removalKeepsMark();
};

namespace {

const QColor kBar(0x2A, 0x8B, 0xF2);

// Takes the colour by value, so the caller's constant keeps its own alpha. Expected colours are
// made through the same setter, which rounds the alpha the way QColor stores it.
QColor alpha(QColor c, qreal a) {
  c.setAlphaF(float(a));
  return c;
}

// Turns a table number into the three-state mark: -1 gives no value, 0 gives false, 1 gives true.
// "No value" and "false" must stay apart, because a chosen row is red for false but plain for no
// value.
std::optional<bool> mark(int v) { return v < 0 ? std::nullopt : std::optional<bool>(v == 1); }

}  // namespace

void TestPoll::optionRow_data() {
  QTest::addColumn<int>("votes");
  QTest::addColumn<int>("total");
  QTest::addColumn<bool>("results");
  QTest::addColumn<bool>("chosen");
  QTest::addColumn<int>("correct");  // -1 absent, 0 false, 1 true
  QTest::addColumn<bool>("tappable");
  // A qreal column takes doubles, and QtTest checks the type when a value is streamed. That is why
  // the rows write 1.0 / 3 and 1.0: an integer 1 would be rejected, and 1 / 3 would be 0.
  QTest::addColumn<qreal>("width");
  QTest::addColumn<QColor>("colour");
  QTest::addColumn<QString>("percent");

  const QColor plain = alpha(kBar, 0.35);
  const QColor green = alpha(QColor::fromRgba(poll_rules::kCorrectGreen), 0.45);
  const QColor red = alpha(QColor::fromRgba(poll_rules::kWrongRed), 0.40);
  // The fraction is worked out even before results are shown: 2 of 4 gives 0.5. The percent text
  // stays empty, and the flag for showing the bar follows the results argument.
  QTest::newRow("before voting") << 2 << 4 << false << false << -1 << true << 0.5 << plain << "";
  QTest::newRow("voted half") << 2 << 4 << true << true << -1 << true << 0.5 << plain << "50%";
  QTest::newRow("no votes: sliver") << 0 << 3 << true << false << -1 << true << 0.02 << plain << "0%";
  // With a total of 0 there is nothing to divide by, so the expected look is the same 0.02 sliver
  // and "0%" as for an option without votes.
  QTest::newRow("total 0") << 0 << 0 << true << false << -1 << false << 0.02 << plain << "0%";
  // Percentages are rounded for each row by itself: 1 of 3 gives 33% and 2 of 3 gives 67%. The bar
  // keeps the unrounded fraction.
  QTest::newRow("rounded alone") << 1 << 3 << true << false << -1 << true << 1.0 / 3 << plain << "33%";
  QTest::newRow("two thirds") << 2 << 3 << true << false << -1 << true << 2.0 / 3 << plain << "67%";
  QTest::newRow("all") << 5 << 5 << true << false << -1 << true << 1.0 << plain << "100%";
  QTest::newRow("quiz correct") << 2 << 3 << true << false << 1 << false << 2.0 / 3 << green << "67%";
  QTest::newRow("quiz correct chosen") << 2 << 3 << true << true << 1 << false << 2.0 / 3 << green << "67%";
  // Red needs both a false mark and the user's choice. The next two rows take away one condition
  // each and expect the plain colour, while green above does not depend on the choice.
  QTest::newRow("quiz wrong chosen") << 1 << 3 << true << true << 0 << false << 1.0 / 3 << red << "33%";
  QTest::newRow("quiz wrong not chosen") << 1 << 3 << true << false << 0 << false << 1.0 / 3 << plain << "33%";
  QTest::newRow("mark absent chosen") << 1 << 3 << true << true << -1 << false << 1.0 / 3 << plain << "33%";
}

void TestPoll::optionRow() {
  QFETCH(int, votes);
  QFETCH(int, total);
  QFETCH(bool, results);
  QFETCH(bool, chosen);
  QFETCH(int, correct);
  QFETCH(bool, tappable);
  PollOption o;
  o.id = 1;
  o.text = QStringLiteral("A");
  o.votes = votes;
  o.isCorrect = mark(correct);
  const poll_rules::OptionLook look = poll_rules::optionLook(o, total, results, chosen, kBar, tappable);
  QTEST(look.barFraction, "width");
  QTEST(look.resultColor, "colour");
  QTEST(look.percent, "percent");
  // Both flags are compared with the inputs, so the look must hand them on unchanged whatever the
  // votes or the mark are.
  QCOMPARE(look.showsBar, results);
  QCOMPARE(look.tappable, tappable);
}

void TestPoll::kindAndFooter_data() {
  QTest::addColumn<bool>("multiple");
  QTest::addColumn<bool>("quiz");
  QTest::addColumn<bool>("closed");
  QTest::addColumn<int>("voters");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("footer");
  QTest::newRow("plain, no voters") << false << false << false << 0 << "Опрос" << "Пока нет голосов";
  QTest::newRow("multiple, 3") << true << false << false << 3 << "Опрос · несколько вариантов" << "3 проголосовал(и)";
  // A closed poll puts its notice in front of the voters text, joined by a middle dot. The next
  // row shows the same join when nobody has voted.
  QTest::newRow("closed quiz, 3") << false << true << true << 3 << "Викторина" << "Опрос завершён · 3 проголосовал(и)";
  QTest::newRow("closed, none") << false << false << true << 0 << "Опрос" << "Опрос завершён · Пока нет голосов";
}

void TestPoll::kindAndFooter() {
  QFETCH(bool, multiple);
  QFETCH(bool, quiz);
  QFETCH(bool, closed);
  QFETCH(int, voters);
  Poll p;
  p.allowsMultiple = multiple;
  p.isQuiz = quiz;
  p.closed = closed;
  p.totalVoters = voters;
  QTEST(poll_rules::kindLine(p), "kind");
  QTEST(poll_rules::footer(p), "footer");
}

void TestPoll::viewRowsFollowPoll() {
  // Results after voting: every row has a bar and a percentage; a closed poll
  // is not tappable; the check follows "my_option_ids"; a new copy of the
  // poll changes rows in place.
  const QJsonObject json = QJsonDocument::fromJson(R"({"id":5,"question":"Q","allows_multiple":true,
      "voted":true,"total_voters":2,"my_option_ids":[2],
      "options":[{"id":1,"text":"A","votes":1},{"id":2,"text":"B","votes":2}]})").object();
  PollViewModel view;
  view.setBarColor(kBar);
  view.setPoll(Poll::fromJson(json));
  PollOptionsModel* rows = view.options();
  QCOMPARE(rows->rowCount(), 2);
  // The share is taken from the sum of the option votes, not from the voters. In a multiple-choice
  // poll these differ: 1 of 3 votes is 33%, while 1 of 2 voters would be 50%.
  QCOMPARE(rows->data(rows->index(0), PollOptionsModel::PercentRole).toString(), QStringLiteral("33%"));
  QCOMPARE(rows->data(rows->index(1), PollOptionsModel::ChosenRole).toBool(), true);
  QCOMPARE(rows->data(rows->index(0), PollOptionsModel::ChosenRole).toBool(), false);
  QCOMPARE(rows->data(rows->index(0), PollOptionsModel::TappableRole).toBool(), true);
  QCOMPARE(view.kindLine(), QStringLiteral("Опрос · несколько вариантов"));

  // The spies are created after the first setPoll, so filling the empty model is not counted. From
  // here on they see just the update to the closed copy.
  QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
  QSignalSpy inserts(rows, &QAbstractItemModel::rowsInserted);
  QSignalSpy changes(rows, &QAbstractItemModel::dataChanged);
  QJsonObject closed = json;
  closed.insert(QStringLiteral("closed"), true);
  view.setPoll(Poll::fromJson(closed));
  QCOMPARE(resets.count(), 0);
  QCOMPARE(inserts.count(), 0);
  // Two rows give two dataChanged signals, one notice per row. A model that joined them into one
  // range would fail here even with the right data.
  QCOMPARE(changes.count(), 2);
  QCOMPARE(rows->data(rows->index(0), PollOptionsModel::TappableRole).toBool(), false);
  QCOMPARE(view.footer(), QStringLiteral("Опрос завершён · 2 проголосовал(и)"));
}

void TestPoll::formLayoutCounts() {
  PollForm form;
  QCOMPARE(form.count(), 2);
  QVERIFY(!form.canRemove());
  QVERIFY(form.canAdd());
  // The hint counts from one, so row index 1 reads "Вариант 2".
  QCOMPARE(form.data(form.index(1), PollForm::HintRole).toString(), QStringLiteral("Вариант 2"));
  form.addOption();
  QCOMPARE(form.count(), 3);
  QVERIFY(form.canRemove());
  // The form already has 3 options, so 7 of these 10 calls add one and the last 3 must be ignored
  // at the limit of 10.
  for (int i = 0; i < 10; ++i) form.addOption();
  QCOMPARE(form.count(), 10);
  QVERIFY(!form.canAdd());
  // Going down from 10, the first 8 calls remove an option and the last 2 are refused, because a
  // form keeps at least 2.
  for (int i = 0; i < 10; ++i) form.removeOption(0);
  QCOMPARE(form.count(), 2);
}

void TestPoll::validation_data() {
  QTest::addColumn<QString>("question");
  QTest::addColumn<QStringList>("fields");
  QTest::addColumn<bool>("quiz");
  QTest::addColumn<int>("mark");  // -1: leave as it is
  QTest::addColumn<QString>("error");
  QTest::addColumn<QStringList>("options");
  QTest::addColumn<int>("correct");  // -1: none

  const QStringList none;
  // Both the question and the options are invalid here. The expected text shows that the question
  // is checked first.
  QTest::newRow("blank question, blank options")
      << "   " << QStringList{" ", ""} << false << -1 << "Введите вопрос" << none << -1;
  QTest::newRow("one option") << "Q" << QStringList{"A", " "} << false << -1 << "Нужно минимум 2 варианта" << none
                              << -1;
  QTest::newRow("A, blank, B") << " Q " << QStringList{" A", "  ", "B "} << false << -1 << ""
                               << QStringList{"A", "B"} << -1;
  // Two filled options would be enough for a plain poll. The mark sits on the blank third field,
  // which is dropped, so the quiz has no correct answer left.
  QTest::newRow("quiz mark on blank") << "Q" << QStringList{"A", "B", " "} << true << 2
                                      << "Отметьте правильный вариант" << none << -1;
  // The mark is given as a field index and comes back as an index into the kept options. Field 2
  // is "C"; the blank field 1 is dropped, so the result says 1.
  QTest::newRow("quiz mark on 3, 2 blank") << "Q" << QStringList{"A", "", "C"} << true << 2 << ""
                                           << QStringList{"A", "C"} << 1;
  // No mark is set by the test, yet the result expects 0: switching to a quiz marks the first
  // option by default.
  QTest::newRow("quiz default mark") << "Q" << QStringList{"A", "B"} << true << -1 << "" << QStringList{"A", "B"} << 0;
}

void TestPoll::validation() {
  QFETCH(QString, question);
  QFETCH(QStringList, fields);
  QFETCH(bool, quiz);
  QFETCH(int, mark);
  QFETCH(QString, error);
  QFETCH(QStringList, options);
  QFETCH(int, correct);
  PollForm form;
  form.setQuestion(question);
  while (form.count() < fields.size()) form.addOption();
  for (int i = 0; i < fields.size(); ++i) form.setOptionText(i, fields.at(i));
  // Multiple choice is turned on before the quiz switch is applied, so the later check of !quiz
  // proves that a quiz clears it and that setQuiz(false) leaves it alone.
  form.setAllowsMultiple(true);
  form.setQuiz(quiz);
  if (mark >= 0) form.markCorrect(mark);
  const auto result = form.submitResult();
  QCOMPARE(form.errorText(), error);
  // An error text and a result exclude each other: a submit yields exactly one of them.
  QCOMPARE(result.has_value(), error.isEmpty());
  if (!result) {
    // The error stays while editing, until the next submit.
    form.setOptionText(0, QStringLiteral("x"));
    QCOMPARE(form.errorText(), error);
    return;
  }
  QCOMPARE(result->options, options);
  QCOMPARE(result->question, question.trimmed());
  QCOMPARE(result->isQuiz, quiz);
  QCOMPARE(result->allowsMultiple, !quiz);
  QCOMPARE(result->correctOption.value_or(-1), correct);
  // The map the sheet closes with reads back the same.
  const auto back = PollForm::fromMap(PollForm::toMap(*result));
  QVERIFY(back);
  QCOMPARE(back->correctOption, result->correctOption);
}

void TestPoll::quizSwitchTurnsMultipleOff() {
  PollForm form;
  form.setAllowsMultiple(true);
  form.setQuiz(true);
  QVERIFY(!form.allowsMultiple());
  form.setAllowsMultiple(true);  // disabled while a quiz
  QVERIFY(!form.allowsMultiple());
  // Leaving quiz mode does not bring back the multiple choice that was on before it.
  form.setQuiz(false);
  QVERIFY(!form.allowsMultiple());
}

void TestPoll::removalKeepsMark_data() {
  QTest::addColumn<int>("fields");
  QTest::addColumn<int>("mark");
  QTest::addColumn<int>("remove");
  QTest::addColumn<int>("expected");  // -1: no mark
  QTest::addColumn<QString>("markedText");
  // Five fields "f0".."f4".
  QTest::newRow("remove above: mark moves with f2") << 5 << 2 << 0 << 1 << "f2";
  QTest::newRow("remove below: mark stays") << 5 << 2 << 4 << 2 << "f2";
  // A removed mark does not slide to a neighbour, neither here at the end nor in the next row at
  // the start. Each row begins with at least 3 fields, since a form with 2 would refuse the
  // removal.
  QTest::newRow("remove the marked: none") << 4 << 3 << 3 << -1 << "";
  QTest::newRow("remove marked first") << 3 << 0 << 0 << -1 << "";
}

void TestPoll::removalKeepsMark() {
  QFETCH(int, fields);
  QFETCH(int, mark);
  QFETCH(int, remove);
  QFETCH(int, expected);
  QFETCH(QString, markedText);
  PollForm form;
  form.setQuestion(QStringLiteral("Q"));
  // Quiz mode makes a missing mark an error. A plain poll submits without one, so the branch for
  // no mark below would not hold.
  form.setQuiz(true);
  while (form.count() < fields) form.addOption();
  for (int i = 0; i < fields; ++i) form.setOptionText(i, QStringLiteral("f%1").arg(i));
  form.markCorrect(mark);
  form.removeOption(remove);
  QCOMPARE(form.correctIndex(), expected);
  const auto result = form.submitResult();
  if (expected < 0) {
    QVERIFY(!result);
    QCOMPARE(form.errorText(), QStringLiteral("Отметьте правильный вариант"));
    return;
  }
  QVERIFY(result);
  // Checks the text behind the index as well as the index. No field is blank, so the result's
  // options line up with the form's fields.
  QCOMPARE(result->options.at(*result->correctOption), markedText);
}

// Runs with a QCoreApplication and no window system, which is enough for the models and for QColor
// as a plain value.
QTEST_GUILESS_MAIN(TestPoll)
#include "tst_poll.moc"
