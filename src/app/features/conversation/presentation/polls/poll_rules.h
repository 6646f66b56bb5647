#pragma once

#include <QColor>
#include <QString>

#include "core/models/poll.h"

namespace zelvo::poll_rules {

// How one option row of a poll draws.
struct OptionLook {
  qreal share = 0;        // votes / total, 0 without votes
  qreal barFraction = 0;  // the result bar's width: share kept within 0.02..1
  QColor resultColor;     // the bar's fill
  QString percent;        // "42%", empty while results are hidden
  bool showsBar = false;
  bool tappable = false;
};

inline constexpr QRgb kCorrectGreen = 0xFF4CAF50;
inline constexpr QRgb kWrongRed = 0xFFF44336;

OptionLook optionLook(const PollOption& option, qint64 totalVotes, bool showResults, bool chosen,
                      const QColor& barColor, bool tappable);

// "Викторина", "Опрос · несколько вариантов" or "Опрос".
QString kindLine(const Poll& poll);
// "Пока нет голосов" or "<n> проголосовал(и)".
QString voters(qint64 totalVoters);
// The voters line, after "Опрос завершён · " when the poll is closed.
QString footer(const Poll& poll);
// The user has voted or the poll is closed.
bool showsResults(const Poll& poll);

}  // namespace zelvo::poll_rules
