// The contact list, address-book imports and forgetting them.
#include <QJsonArray>

#include "local_service/state/contacts_store.h"
#include "local_service/local_service.h"
#include "local_service/state/messaging.h"

namespace local_service {

namespace {

// Turns phone numbers into registered users and serves each user's contact list over HTTP. An
// import request is checked in full, then every number is reduced to bare digits and looked up in
// the phones table, so "8 900 100-00-02" becomes 79001000002 and finds user 2. The store hangs on
// the service as a named child, and the routes share that one instance. A contact's userId of 0
// means nobody registered is behind it, and contactJson picks the shape of its answer by that.
QString digitsOf(const QString& phone) {
  QString out;
  for (const QChar c : phone)
    if (c.isDigit()) out.append(c);
  // A Russian number written with the trunk prefix 8 is the same as +7.
  if (out.size() == 11 && out.startsWith(QLatin1Char('8'))) out[0] = QLatin1Char('7');
  return out;
}

}  // namespace

// The service becomes the QObject parent and so owns the store. The object name set here is what
// of() searches by, so the two strings must stay equal. Keys of phones must be in the form
// digitsOf returns, digits only with a leading 7, or import will not match them.
ContactsStore::ContactsStore(State& state, LocalService& service) : QObject(&service), _state(state) {
  setObjectName(QStringLiteral("contactsStore"));
  phones = {{QStringLiteral("79001000002"), 2}, {QStringLiteral("79001000003"), 3},
            {QStringLiteral("79001000006"), 6}, {QStringLiteral("79001000010"), 10}};
  seed();
}

// Gives null when no direct child has that name or the child is of another type, for instance
// before installContactRoutes has run.
ContactsStore* ContactsStore::of(LocalService& service) {
  return dynamic_cast<ContactsStore*>(
      service.findChild<QObject*>(QStringLiteral("contactsStore"), Qt::FindDirectChildrenOnly));
}

void ContactsStore::seed() {
  // Анна's list: names she gave people (unlike their own), one without a
  // user name, and numbers to invite as people type them.
  QList<DemoContact>& anna = _contacts[1];
  // Braced initializers are evaluated left to right, so the ids rise in the order written. The
  // number after the phone is the registered user's id, and the trailing true on one entry sets
  // hideUsername.
  anna = {
      {++_lastId, QStringLiteral("Боря (работа)"), QStringLiteral("manual"), QStringLiteral("+7 900 100-00-02"), 2},
      {++_lastId, QStringLiteral("Гриша"), QStringLiteral("manual"), std::nullopt, 4},
      {++_lastId, QStringLiteral("Илья Волков"), QStringLiteral("manual"), std::nullopt, 8, true},
      {++_lastId, QStringLiteral("Ксюша"), QStringLiteral("import"), QStringLiteral("+7 900 100-00-09"), 9},
      {++_lastId, QStringLiteral("Мама"), QStringLiteral("manual"), QStringLiteral("+7 (900) 123-45-67"), 0},
      {++_lastId, QStringLiteral("Сосед Пётр"), QStringLiteral("import"), QStringLiteral("8900?x=1"), 0},
      {++_lastId, QStringLiteral("Тётя Оля"), QStringLiteral("manual"), std::nullopt, 0},
  };
}

// Replaces the user's whole list with n made-up contacts, the first ones tied to registered users.
// Ids go on from _lastId, so they do not repeat those of the contacts dropped.
void ContactsStore::generate(qint64 userId, int n, int registered) {
  QList<DemoContact>& list = _contacts[userId];
  list.clear();
  list.reserve(n);
  const int users = int(_state.users.size());
  for (int i = 0; i < n; ++i) {
    DemoContact c;
    c.id = ++_lastId;
    c.displayName = QStringLiteral("Контакт %1").arg(i + 1);
    // The index is padded to seven digits: i = 42 gives "+7 901 0000042".
    c.phone = QStringLiteral("+7 901 %1").arg(i, 7, 10, QLatin1Char('0'));
    // Users are reused in turn when registered exceeds their number: with 3 users, i = 3 takes the
    // first again. The users > 0 test also keeps the modulo from dividing by zero.
    if (i < registered && users > 0) c.userId = _state.users.at(i % users).id;
    list.append(std::move(c));
  }
}

// Appends to the existing list and returns how many of the added entries belong to registered
// users, not how many were added.
int ContactsStore::import(qint64 userId, const QList<QPair<std::optional<QString>, QString>>& entries) {
  QList<DemoContact>& list = _contacts[userId];
  int matched = 0;
  for (const auto& [name, phone] : entries) {
    DemoContact c;
    c.id = ++_lastId;
    c.source = QStringLiteral("import");
    c.phone = phone;
    c.displayName = name.value_or(phone);
    c.userId = phones.value(digitsOf(phone), 0);
    // One's own number is skipped before it is counted or stored. Unknown numbers have userId 0
    // and are still kept, as people to invite.
    if (c.userId == userId) continue;
    if (c.userId) ++matched;
    list.append(std::move(c));
  }
  return matched;
}

void ContactsStore::forgetImported(qint64 userId) {
  QList<DemoContact>& list = _contacts[userId];
  // Chosen by source alone, so seeded entries marked "import" go too, while manual ones stay.
  list.removeIf([](const DemoContact& c) { return c.source == QLatin1String("import"); });
}

// display_name is what the list's owner calls the person, while name is the registered user's own
// name. Without a registered user both are the same and user is null.
QJsonObject ContactsStore::contactJson(const DemoContact& c) const {
  QJsonObject o{{"id", c.id}, {"display_name", c.displayName}, {"source", c.source}};
  o["phone"] = c.phone ? QJsonValue(*c.phone) : QJsonValue();
  if (c.userId) {
    QJsonObject user = _state.conversations.userJson(c.userId);
    o["name"] = user.value("name");
    // Changes the local JSON object only. The key stays present with a null value.
    if (c.hideUsername) user["username"] = QJsonValue();
    o["user"] = user;
  } else {
    o["name"] = c.displayName;
    o["user"] = QJsonValue();
  }
  return o;
}

ZELVO_LOCAL_ROUTES(installContactRoutes) {
  auto* store = new ContactsStore(service.state(), service);

  service.route("GET", "/api/v1/contacts", [&service, store](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return messaging::unauthenticated();
    QJsonArray list;
    for (const DemoContact& c : store->contactsOf(*userId)) list.append(store->contactJson(c));
    return HttpResponse::data(list);
  });

  service.route("POST", "/api/v1/contacts/import", [&service, store](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return messaging::unauthenticated();
    const QJsonValue contacts = request.json().value("contacts");
    if (!contacts.isArray()) return messaging::invalid(QStringLiteral("contacts"), QStringLiteral("Нужен список."));
    // Entries are collected first and stored after the loop, so one bad entry refuses the request
    // with the list unchanged. An element that is not an object reads as an empty one and fails on
    // the missing phone.
    QList<QPair<std::optional<QString>, QString>> entries;
    for (const QJsonValue& v : contacts.toArray()) {
      const QJsonObject o = v.toObject();
      if (!o.value("phone").isString()) return messaging::invalid(QStringLiteral("contacts"), QStringLiteral("Нет номера."));
      const QJsonValue name = o.value("name");
      // A name that is missing or not a string becomes nullopt, and import then shows the phone in
      // its place.
      entries.append({name.isString() ? std::optional<QString>(name.toString()) : std::nullopt,
                      o.value("phone").toString()});
    }
    return HttpResponse::json(200, QJsonObject{{"matched", store->import(*userId, entries)}});
  });

  service.route("DELETE", "/api/v1/contacts/imported", [&service, store](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return messaging::unauthenticated();
    store->forgetImported(*userId);
    return HttpResponse::ok();
  });
}

}  // namespace local_service
