#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace zelvo {

// The signed-in user's phone number as the service reports it, read from the
// reply's top level.
struct PhoneState {
  std::optional<QString> phone;
  std::optional<QString> phoneFormatted;
  // What the number field is filled with.
  std::optional<QString> phoneNational;
  bool verified = false;
  // False: the service offers no phone linking to this user.
  bool available = false;

  // Never none: a key that cannot be read takes its default.
  static std::optional<PhoneState> fromJson(const QJsonObject& json);
  bool operator==(const PhoneState&) const = default;
};

}  // namespace zelvo
