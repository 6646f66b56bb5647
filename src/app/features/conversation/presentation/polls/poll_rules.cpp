/*
 * Works out how a poll is drawn, as plain functions without state: the look of one option row and
 * the text lines around the rows.
 */
#include "features/conversation/presentation/polls/poll_rules.h"
#include "core/util/russian_plural.h"

#include <algorithm>
#include <cmath>

namespace zelvo::poll_rules {

namespace {

QColor withAlpha(QColor color, qreal alpha) {
  color.setAlphaF(float(alpha));
  return color;
}

}  // namespace

// Fills in the share, bar width and color even while results are hidden; only showsBar and percent
// depend on showResults. With 1 vote of 3 the share is 0.333 and the text "33%". With none the
// text is "0%", yet the bar keeps a width of 0.02.
OptionLook optionLook(const PollOption& option, qint64 totalVotes, bool showResults, bool chosen,
                      const QColor& barColor, bool tappable) {
  OptionLook look;
  look.share = totalVotes > 0 ? qreal(option.votes) / qreal(totalVotes) : 0;
  look.barFraction = std::clamp(look.share, 0.02, 1.0);
  if (option.isCorrect == true) look.resultColor = withAlpha(QColor::fromRgba(kCorrectGreen), 0.45);
  else if (option.isCorrect == false && chosen) look.resultColor = withAlpha(QColor::fromRgba(kWrongRed), 0.40);
  else look.resultColor = withAlpha(barColor, 0.35);
  look.showsBar = showResults;
  // Each row rounds by itself, so three equal shares read 33% each and add up to 99.
  if (showResults) look.percent = QString::number(qint64(std::llround(look.share * 100))) + QLatin1Char('%');
  look.tappable = tappable;
  return look;
}

QString kindLine(const Poll& poll) {
  // Tested first, so a quiz is named as one whatever allowsMultiple says.
  if (poll.isQuiz) return QStringLiteral("Викторина");
  if (poll.allowsMultiple) return QStringLiteral("Опрос · несколько вариантов");
  return QStringLiteral("Опрос");
}

QString voters(qint64 totalVoters) {
  if (totalVoters == 0) return QStringLiteral("Пока нет голосов");
  return countText(totalVoters) + QStringLiteral(" проголосовал(и)");
}

QString footer(const Poll& poll) {
  const QString line = voters(poll.totalVoters);
  return poll.closed ? QStringLiteral("Опрос завершён · ") + line : line;
}

bool showsResults(const Poll& poll) { return poll.voted || poll.closed; }

}  // namespace zelvo::poll_rules
