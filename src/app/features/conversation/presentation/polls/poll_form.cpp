/*
 * Holds the editable state of a new poll and turns it into a checked result. The option fields are
 * the model's rows, while the question, switches, error text and counts are properties that share
 * the one changed signal. Edits go straight into the fields, and nothing is validated until
 * submitResult, which trySubmit wraps for QML by way of toMap. fromMap goes the opposite way and
 * checks the values again, since a map can come from anywhere.
 */
#include "features/conversation/presentation/polls/poll_form.h"

namespace zelvo {

PollForm::PollForm(QObject* parent) : QAbstractListModel(parent) {
  // Starts with the fewest fields a poll may have. Keys come from a counter that only goes up, so
  // a removed field's key is not given out again and a key names one field however the rows shift.
  for (int i = 0; i < kMinOptions; ++i) _fields.append(Field{QString(), _nextKey++});
}

int PollForm::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant PollForm::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= _fields.size()) return {};
  const int row = index.row();
  switch (role) {
    case TextRole: return _fields.at(row).text;
    // Numbered from the current row, so the hint changes when a field above is removed.
    case HintRole: return QStringLiteral("Вариант ") + QString::number(row + 1);
    case MarkedRole: return row == _correct;
    case KeyRole: return _fields.at(row).key;
  }
  return {};
}

QHash<int, QByteArray> PollForm::roleNames() const {
  return {{TextRole, "text"}, {HintRole, "hint"}, {MarkedRole, "marked"}, {KeyRole, "key"}};
}

void PollForm::setQuestion(const QString& text) {
  if (text == _question) return;
  _question = text;
  emit changed();
}

void PollForm::setAllowsMultiple(bool on) {
  if (_quiz) on = false;  // a quiz has one answer
  if (on == _multiple) return;
  _multiple = on;
  emit changed();
}

void PollForm::setQuiz(bool on) {
  if (on == _quiz) return;
  _quiz = on;
  // The earlier choice is not remembered: switching the quiz off again leaves multiple answers
  // off.
  if (on) _multiple = false;
  emit changed();
}

QStringList PollForm::fieldTexts() const {
  QStringList texts;
  for (const Field& f : _fields) texts << f.text;
  return texts;
}

void PollForm::setOptionText(int index, const QString& text) {
  // Returning on equal text keeps a text field that writes its own value back from setting off
  // another round of updates.
  if (index < 0 || index >= _fields.size() || _fields.at(index).text == text) return;
  _fields[index].text = text;
  // Only the row signal is sent, because no property is computed from the option texts.
  emit dataChanged(this->index(index), this->index(index), {TextRole});
}

void PollForm::addOption() {
  if (!canAdd()) return;
  const int row = count();
  beginInsertRows({}, row, row);
  _fields.append(Field{QString(), _nextKey++});
  endInsertRows();
  emit changed();
}

// Does nothing at the minimum field count or for a row out of range. The mark is an index, so it
// has to shift with the rows: with the mark on 2, removing row 0 makes it 1, removing row 2 makes
// it -1, and removing a row below it leaves it alone.
void PollForm::removeOption(int index) {
  if (!canRemove() || index < 0 || index >= _fields.size()) return;
  const int oldCorrect = _correct;
  beginRemoveRows({}, index, index);
  _fields.removeAt(index);
  endRemoveRows();
  if (_correct == index) _correct = -1;
  else if (_correct > index) --_correct;
  // The hints after the removed field renumber.
  if (index < _fields.size()) emit dataChanged(this->index(index), this->index(count() - 1), {HintRole});
  // The marked option has a new index, so its row is announced again. With no mark left there is
  // no row to announce.
  if (oldCorrect != _correct && _correct >= 0)
    emit dataChanged(this->index(_correct), this->index(_correct), {MarkedRole});
  emit changed();
}

void PollForm::markCorrect(int index) {
  if (index < 0 || index >= _fields.size() || index == _correct) return;
  const int old = _correct;
  _correct = index;
  // The old mark is -1 after the marked field was removed, and then there is no row to clear.
  if (old >= 0 && old < _fields.size()) emit dataChanged(this->index(old), this->index(old), {MarkedRole});
  emit dataChanged(this->index(index), this->index(index), {MarkedRole});
  emit changed();
}

void PollForm::setError(const QString& text) {
  _error = text;
  emit changed();
}

// Checks the question, then the option count, then the quiz mark, and stops at the first failure,
// so one error shows at a time. Blank fields are skipped rather than refused, and the form's own
// texts stay untrimmed.
std::optional<PollForm::Result> PollForm::submitResult() {
  Result r;
  r.question = _question.trimmed();
  // Row numbers of the fields that hold text, in step with r.options, needed to translate the
  // mark.
  QList<int> filled;
  for (int i = 0; i < _fields.size(); ++i) {
    const QString t = _fields.at(i).text.trimmed();
    if (t.isEmpty()) continue;
    filled << i;
    r.options << t;
  }
  if (r.question.isEmpty()) {
    setError(QStringLiteral("Введите вопрос"));
    return std::nullopt;
  }
  if (r.options.size() < kMinOptions) {
    setError(QStringLiteral("Нужно минимум 2 варианта"));
    return std::nullopt;
  }
  if (_quiz) {
    // Turns the marked row into a position among the kept options. With fields "A", "", "B" and
    // the mark on row 2, filled is {0, 2} and the answer is 1. A mark on a blank field, or no
    // mark, gives -1.
    const qsizetype at = filled.indexOf(_correct);
    if (at < 0) {
      setError(QStringLiteral("Отметьте правильный вариант"));
      return std::nullopt;
    }
    r.correctOption = int(at);
  }
  r.isQuiz = _quiz;
  r.allowsMultiple = _multiple && !_quiz;
  setError(QString());
  return r;
}

QVariant PollForm::trySubmit() {
  const std::optional<Result> r = submitResult();
  if (!r) return {};
  return toMap(*r);
}

QVariantMap PollForm::toMap(const Result& r) {
  QVariantMap map;
  map.insert(QStringLiteral("question"), r.question);
  map.insert(QStringLiteral("options"), r.options);
  map.insert(QStringLiteral("allowsMultiple"), r.allowsMultiple);
  map.insert(QStringLiteral("isQuiz"), r.isQuiz);
  // The key is left out when there is no answer, so that fromMap can tell a missing answer from
  // option 0.
  if (r.correctOption) map.insert(QStringLiteral("correctOption"), *r.correctOption);
  return map;
}

std::optional<PollForm::Result> PollForm::fromMap(const QVariant& value) {
  const QVariantMap map = value.toMap();
  Result r;
  r.question = map.value(QStringLiteral("question")).toString();
  r.options = map.value(QStringLiteral("options")).toStringList();
  r.allowsMultiple = map.value(QStringLiteral("allowsMultiple")).toBool();
  r.isQuiz = map.value(QStringLiteral("isQuiz")).toBool();
  const QVariant correct = map.value(QStringLiteral("correctOption"));
  bool ok = false;
  // A missing key gives an invalid variant, for which toInt reports failure, so correctOption
  // stays empty.
  const int index = correct.toInt(&ok);
  if (correct.isValid() && ok) r.correctOption = index;
  if (r.question.trimmed().isEmpty() || r.options.size() < kMinOptions || r.options.size() > kMaxOptions)
    return std::nullopt;
  // An answer is required, and must point into the options, only for a quiz.
  if (r.isQuiz && (!r.correctOption || *r.correctOption < 0 || *r.correctOption >= r.options.size()))
    return std::nullopt;
  return r;
}

}  // namespace zelvo
