#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace zelvo {

// The new-poll form of CreatePollSheet: its rows are the option fields.
//
// The quiz mark stays on its option: removing a field above the marked one
// moves the mark with its option, and removing the marked field leaves no
// mark (submit then asks for one), so the answer never silently becomes
// another option.
class PollForm : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY changed)
  Q_PROPERTY(bool allowsMultiple READ allowsMultiple WRITE setAllowsMultiple NOTIFY changed)
  Q_PROPERTY(bool isQuiz READ isQuiz WRITE setQuiz NOTIFY changed)
  Q_PROPERTY(int correctIndex READ correctIndex NOTIFY changed)
  Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
  Q_PROPERTY(bool canRemove READ canRemove NOTIFY changed)
 public:
  static constexpr int kMinOptions = 2;
  static constexpr int kMaxOptions = 10;
  enum Role { TextRole = Qt::UserRole + 1, HintRole, MarkedRole, KeyRole };

  // What a valid submit hands on.
  struct Result {
    QString question;
    QStringList options;
    bool allowsMultiple = false;
    bool isQuiz = false;
    std::optional<int> correctOption;  // among `options`, quiz only
  };

  explicit PollForm(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  QString question() const { return _question; }
  void setQuestion(const QString& text);
  bool allowsMultiple() const { return _multiple; }
  void setAllowsMultiple(bool on);
  bool isQuiz() const { return _quiz; }
  void setQuiz(bool on);
  int correctIndex() const { return _correct; }  // -1: no field marked
  QString errorText() const { return _error; }
  int count() const { return int(_fields.size()); }
  bool canAdd() const { return count() < kMaxOptions; }
  bool canRemove() const { return count() > kMinOptions; }
  QStringList fieldTexts() const;

  Q_INVOKABLE void setOptionText(int index, const QString& text);
  Q_INVOKABLE void addOption();
  Q_INVOKABLE void removeOption(int index);
  Q_INVOKABLE void markCorrect(int index);

  // Validates; on success returns the result, else sets the error text
  // (kept until the next submit) and returns none.
  std::optional<Result> submitResult();
  // QML: the result as a map {question, options, allowsMultiple, isQuiz,
  // correctOption (quiz only)}, or undefined when a check failed.
  Q_INVOKABLE QVariant trySubmit();
  static QVariantMap toMap(const Result& result);
  static std::optional<Result> fromMap(const QVariant& value);

 signals:
  void changed();

 private:
  struct Field {
    QString text;
    int key;
  };
  void setError(const QString& text);

  QString _question;
  QList<Field> _fields;
  bool _multiple = false;
  bool _quiz = false;
  int _correct = 0;
  QString _error;
  int _nextKey = 0;
};

}  // namespace zelvo
