/*
 * Translates contact requests between typed values and JSON. An exception from the request itself
 * passes through to the caller unchanged.
 */
#include "features/contacts/data/contacts_repository.h"

#include <QJsonArray>
#include <algorithm>
#include <limits>

#include "core/models/json_fields.h"
#include "core/network/api_client.h"
#include "features/chats/data/chats_repository.h"

namespace zelvo {

const Provider<ContactsRepository> contactsRepositoryProvider{
    "contactsRepositoryProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<ContactsRepository>(c.readShared(apiClientProvider)); }};

ContactsRepository::ContactsRepository(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

QCoro::Task<QList<Contact>> ContactsRepository::list() {
  // The local copy keeps the client alive across the wait, even if this repository is destroyed
  // meanwhile.
  auto api = _api;
  const QJsonObject reply = co_await api->get(QStringLiteral("/contacts"));
  std::optional<QList<Contact>> contacts = Contact::listFromReply(reply);
  // Only a reply whose "data" is no list ends here; an empty list is a valid answer.
  if (!contacts) throw MalformedReplyError("contact list that does not read");
  co_return std::move(*contacts);
}

QJsonObject ContactsRepository::importBody(const QList<AddressBookEntry>& entries) {
  QJsonArray list;
  for (const AddressBookEntry& e : entries) {
    QJsonObject o{{QStringLiteral("phone"), e.phone}};
    // Without a name the key is left out rather than sent as null.
    if (e.name) o.insert(QStringLiteral("name"), *e.name);
    list.append(o);
  }
  return QJsonObject{{QStringLiteral("contacts"), list}};
}

QCoro::Task<int> ContactsRepository::import(QList<AddressBookEntry> entries) {
  auto api = _api;
  const QJsonObject reply = co_await api->post(QStringLiteral("/contacts/import"), importBody(entries));
  const QJsonValue matched = reply.value(QLatin1String("matched"));
  if (matched.isUndefined() || matched.isNull()) co_return 0;
  const std::optional<qint64> n = json::asInt(matched);
  if (!n) throw MalformedReplyError("import reply with an unreadable count");
  // The clamp must come before the narrowing to int: -3 gives 0, and 3000000000 gives 2147483647
  // instead of a wrapped value.
  co_return int(std::clamp<qint64>(*n, 0, std::numeric_limits<int>::max()));
}

QCoro::Task<void> ContactsRepository::forgetImported() {
  auto api = _api;
  co_await api->del(QStringLiteral("/contacts/imported"));
}

}  // namespace zelvo
