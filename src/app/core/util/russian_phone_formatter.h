#pragma once

#include <QString>

namespace zelvo {

// The phone field's formatter: digits only, a leading 7 or 8 dropped from
// over-long numbers, at most ten digits shown as "916 123-45-67".
class RussianPhoneFormatter {
 public:
  struct Value {
    QString text;
    int selectionStart = 0;
    int selectionEnd = 0;
    bool operator==(const Value&) const = default;
  };

  // What the field shows after an edit; the caret goes to the end.
  static Value formatEditUpdate(const Value& oldValue, const Value& newValue);
  static QString format(const QString& text);
};

}  // namespace zelvo
