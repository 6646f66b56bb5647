#pragma once

#include <QList>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "features/contacts/data/contact.h"

namespace zelvo {

class ApiClient;

// The user's contact list on the service. Holds no state; failures arrive as
// the request's ApiException, or MalformedReplyError for a list that does
// not read.
class ContactsRepository {
 public:
  explicit ContactsRepository(std::shared_ptr<ApiClient> api);

  // GET "/contacts": in reply order.
  QCoro::Task<QList<Contact>> list();
  // POST "/contacts/import" {"contacts": [{"phone", "name"?}]}: the number
  // of matches (the top-level "matched", 0 when absent or null).
  QCoro::Task<int> import(QList<AddressBookEntry> entries);
  // DELETE "/contacts/imported"; the reply is not read.
  QCoro::Task<void> forgetImported();

  // The body import sends.
  static QJsonObject importBody(const QList<AddressBookEntry>& entries);

 private:
  std::shared_ptr<ApiClient> _api;
};

extern const Provider<ContactsRepository> contactsRepositoryProvider;

}  // namespace zelvo
