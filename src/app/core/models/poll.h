#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

namespace zelvo {

struct PollOption {
  Q_GADGET
  Q_PROPERTY(qint64 id MEMBER id CONSTANT)
  Q_PROPERTY(QString text MEMBER text CONSTANT)
  Q_PROPERTY(qint64 votes MEMBER votes CONSTANT)
 public:
  qint64 id = 0;
  QString text;
  qint64 votes = 0;
  // In a quiz: the correct answer. Absent means unknown, not wrong.
  std::optional<bool> isCorrect;

  // Empty only when "id" is not an integer.
  static std::optional<PollOption> fromJson(const QJsonObject& json);
};

struct Poll {
  Q_GADGET
  Q_PROPERTY(QString question MEMBER question CONSTANT)
  Q_PROPERTY(bool allowsMultiple MEMBER allowsMultiple CONSTANT)
  Q_PROPERTY(bool isQuiz MEMBER isQuiz CONSTANT)
  Q_PROPERTY(bool closed MEMBER closed CONSTANT)
  Q_PROPERTY(qint64 totalVoters MEMBER totalVoters CONSTANT)
  Q_PROPERTY(bool voted MEMBER voted CONSTANT)
 public:
  QString question;
  bool allowsMultiple = false;
  bool isQuiz = false;
  bool closed = false;
  qint64 totalVoters = 0;  // people, not votes
  bool voted = false;
  QList<qint64> myOptionIds;
  QList<PollOption> options;  // in the service's order

  // Empty only when "id" is not an integer (it is checked, not kept).
  static std::optional<Poll> fromJson(const QJsonObject& json);

  // The sum of the options' votes; one voter may pick several options, so
  // this can exceed totalVoters.
  qint64 totalVotes() const;
};

}  // namespace zelvo

Q_DECLARE_METATYPE(zelvo::PollOption)
Q_DECLARE_METATYPE(zelvo::Poll)
