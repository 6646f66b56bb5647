/*
 * Picks a noun form from the last two digits of a count and writes the count with its digits
 * grouped; countedNoun joins the two with an ordinary space.
 */
#include "core/util/russian_plural.h"

namespace zelvo {

QString russianPlural(qint64 n, const QString& one, const QString& few, const QString& many) {
  const qint64 a = n < 0 ? -n : n;
  const qint64 d = a % 10;
  const qint64 h = a % 100;
  // 11 to 14 take the many form despite their last digit: 21 gives one, 22 few, 11 and 112 many.
  if (d == 1 && h != 11) return one;
  if (d >= 2 && d <= 4 && (h < 12 || h > 14)) return few;
  return many;
}

QString countText(qint64 n) {
  const bool negative = n < 0;
  // Through the unsigned value: the lowest qint64 has no positive counterpart.
  const quint64 magnitude = negative ? 0 - quint64(n) : quint64(n);
  const QString digits = QString::number(magnitude);
  if (digits.size() < 5) return negative ? QLatin1Char('-') + digits : digits;
  QString out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  if (negative) out += QLatin1Char('-');
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // Counting the digits still to come aligns the groups from the right: 12345 breaks before the
    // 3.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += QChar(0x202F);
    out += digits[i];
  }
  return out;
}

QString countedNoun(qint64 n, const QString& one, const QString& few, const QString& many) {
  return countText(n) + QLatin1Char(' ') + russianPlural(n, one, few, many);
}

}  // namespace zelvo
