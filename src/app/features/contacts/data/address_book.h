#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "features/contacts/data/contact.h"

namespace zelvo {

// One person of the device's address book with every number they hold.
struct AddressBookContact {
  QString displayName;
  QStringList phones;
};

// The device's address book. None of the platforms built here has one: the
// default holds nothing and says so, and the screen offers no import.
class AddressBook {
 public:
  virtual ~AddressBook() = default;
  // Whether the platform has an address book at all.
  virtual bool available() const = 0;
  // Read-only access; false when refused. May throw.
  virtual QCoro::Task<bool> requestReadPermission() = 0;
  // Every contact with its display name and numbers, without photos. May throw.
  virtual QCoro::Task<QList<AddressBookContact>> readAll() = 0;

  // One entry per number, in address-book order, the number as held; the
  // name only when it is not blank (then sent untrimmed).
  static QList<AddressBookEntry> entriesOf(const QList<AddressBookContact>& contacts);
};

class NoAddressBook : public AddressBook {
 public:
  bool available() const override { return false; }
  QCoro::Task<bool> requestReadPermission() override { co_return false; }
  QCoro::Task<QList<AddressBookContact>> readAll() override { co_return QList<AddressBookContact>{}; }
};

extern const Provider<AddressBook> addressBookProvider;

}  // namespace zelvo
