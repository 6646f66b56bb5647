/*
 * Flattens address-book contacts into import entries and registers the empty address book as the
 * app-wide default.
 */
#include "features/contacts/data/address_book.h"

namespace zelvo {

const Provider<AddressBook> addressBookProvider{
    "addressBookProvider", ProviderScope::App,
    [](ProviderContainer&) -> std::shared_ptr<AddressBook> { return std::make_shared<NoAddressBook>(); }};

QList<AddressBookEntry> AddressBook::entriesOf(const QList<AddressBookContact>& contacts) {
  QList<AddressBookEntry> out;
  for (const AddressBookContact& c : contacts) {
    const bool named = !c.displayName.trimmed().isEmpty();
    // A contact with two numbers gives two entries with the same name; one without numbers gives
    // none.
    for (const QString& phone : c.phones)
      out.append(AddressBookEntry{named ? std::optional<QString>(c.displayName) : std::nullopt, phone});
  }
  return out;
}

}  // namespace zelvo
