#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "core/models/user.h"

namespace zelvo {

// One entry of the user's contact list as the service keeps it. A contact
// with a user is registered with the service; the others can be invited.
struct Contact {
  QString displayName;  // "" when absent
  QString source = QStringLiteral("manual");  // "import": came from an address book
  std::optional<QString> phone;
  std::optional<User> user;  // only when "user" is an object

  bool isRegistered() const { return user.has_value(); }

  // "id" (an integer) is checked, not kept: only it fails the contact. A
  // "user" that is not a readable user leaves the contact unregistered.
  static std::optional<Contact> fromJson(const QJsonObject& json);
  // The contacts of the reply's "data" that read; none when it is not a list.
  static std::optional<QList<Contact>> listFromReply(const QJsonObject& reply);
};

// What an import sends for one number of the address book.
struct AddressBookEntry {
  std::optional<QString> name;
  QString phone;
  bool operator==(const AddressBookEntry&) const = default;
};

}  // namespace zelvo
