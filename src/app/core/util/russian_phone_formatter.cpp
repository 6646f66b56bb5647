/*
 * Reduces the text to its ASCII digits and rebuilds the grouping from scratch, so formatting an
 * already formatted number changes nothing.
 */
#include "core/util/russian_phone_formatter.h"

namespace zelvo {

QString RussianPhoneFormatter::format(const QString& text) {
  QString digits;
  for (QChar c : text) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
  }
  // Ten digits starting with 8 stay whole; 89161234567 has eleven and becomes 9161234567.
  if (digits.size() > 10 && (digits.front() == QLatin1Char('7') || digits.front() == QLatin1Char('8')))
    digits.remove(0, 1);
  if (digits.size() > 10) digits.truncate(10);

  QString out;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // Separators go in before a digit, so partial input never ends in one: 916 stays "916", 9161
    // gives "916 1".
    if (i == 3) out.append(QLatin1Char(' '));
    else if (i == 6 || i == 8) out.append(QLatin1Char('-'));
    out.append(digits[i]);
  }
  return out;
}

RussianPhoneFormatter::Value RussianPhoneFormatter::formatEditUpdate(const Value&, const Value& newValue) {
  const QString text = format(newValue.text);
  return Value{text, int(text.size()), int(text.size())};
}

}  // namespace zelvo
