/*
 * Feeds the contacts screen: loads the contact list, turns it into rows, and runs invitations, the
 * address-book import and the removal of imported contacts. In load() the reply goes to _contacts,
 * through rowsFor() and into setRows(), which reports the difference to the view. A successful
 * import or removal ends in load() as well. The work relies on ensureDeps(), which takes the
 * services from the application container unless the constructor was given them. The coroutines
 * hold a QPointer to the model and check it after a wait before touching members.
 */
#include "features/contacts/presentation/contacts_screen.h"
#include "core/util/russian_plural.h"

#include <QPointer>

#include "core/network/api_client.h"
#include "core/providers/app_container.h"
#include "core/util/open_external_url.h"
#include "features/auth/application/auth_controller.h"
#include "features/contacts/application/contact_invite.h"
#include "features/contacts/data/address_book.h"
#include "features/contacts/data/contacts_repository.h"

namespace zelvo {

namespace {

QString kindName(ContactRow::Kind kind) {
  switch (kind) {
    case ContactRow::Registered: return QStringLiteral("registered");
    case ContactRow::Header: return QStringLiteral("header");
    case ContactRow::Invite: return QStringLiteral("invite");
  }
  return {};
}

// Compares the user by the listed fields, not as a whole record, so a change in another user field
// does not count as a changed row. Once both sides agree on having a user, testing a.user is
// enough to read both.
bool sameContact(const Contact& a, const Contact& b) {
  if (a.displayName != b.displayName || a.phone != b.phone || a.source != b.source) return false;
  if (a.user.has_value() != b.user.has_value()) return false;
  if (!a.user) return true;
  return a.user->id == b.user->id && a.user->name == b.user->name && a.user->username == b.user->username &&
         a.user->avatarUrl == b.user->avatarUrl;
}

}  // namespace

bool ContactRow::operator==(const ContactRow& other) const {
  return key == other.key && kind == other.kind && headerText == other.headerText &&
         sameContact(contact, other.contact);
}

ContactsScreenModel::ContactsScreenModel(QObject* parent) : KeyedRowsModel(parent) {}

// Dependencies passed in count as attached, so ensureDeps() leaves them alone and needs no
// container.
ContactsScreenModel::ContactsScreenModel(Deps deps, QObject* parent)
    : KeyedRowsModel(parent), _deps(std::move(deps)), _attached(true) {}

bool ContactsScreenModel::ensureDeps() {
  if (_attached) return true;
  ProviderContainer* container = appContainer();
  // _attached stays false here, so a later call tries again.
  if (!container) return false;
  ProviderContainer& c = *container;
  std::shared_ptr<ApiClient> api = c.readShared(apiClientProvider);
  _deps.repository = c.readShared(contactsRepositoryProvider);
  _deps.addressBook = c.readShared(addressBookProvider);
  _deps.baseUrl = api->baseUrl();
  AuthController* auth = &c.read(authControllerProvider);
  QPointer<AuthController> guard(auth);
  // The user is looked up at each invitation instead of being stored, so a new user name reaches
  // the next SMS. Once the controller is gone the answer is no user.
  _deps.me = [guard]() -> std::optional<User> { return guard ? guard->state().user : std::nullopt; };
  _deps.open = [](const QUrl& url) { return openExternalUrl(url); };
  _attached = true;
  return true;
}

// The list is flat: a valid parent is a row, and rows have no children.
int ContactsScreenModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant ContactsScreenModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(_rows.size())) return {};
  const ContactRow& row = _rows.at(index.row());
  const Contact& c = row.contact;
  switch (role) {
    case KindRole: return kindName(row.kind);
    case TitleRole: return row.kind == ContactRow::Header ? row.headerText : c.displayName;
    case SubtitleRole: return row.kind == ContactRow::Header ? QString() : subtitleOf(c);
    case InitialsRole: return c.user ? c.user->initials() : QString();
    // QML numbers are doubles, which hold integers exactly up to 9007199254740992; 0 stands for a
    // row without a user.
    case AvatarIdRole: return c.user ? double(c.user->id) : 0.0;
    case AvatarUrlRole: return c.user ? c.user->avatarUrl.value_or(QString()) : QString();
    case UserIdRole: return c.user ? double(c.user->id) : 0.0;
    case TappableRole: return row.kind == ContactRow::Registered && _canOpenChat;
  }
  return {};
}

QHash<int, QByteArray> ContactsScreenModel::roleNames() const {
  return {{KindRole, "kind"},         {TitleRole, "title"},         {SubtitleRole, "subtitle"},
          {InitialsRole, "initials"}, {AvatarIdRole, "avatarId"},   {AvatarUrlRole, "avatarUrl"},
          {UserIdRole, "userId"},     {TappableRole, "tappable"}};
}

QString ContactsScreenModel::state() const {
  // The order decides: work in progress hides both an earlier failure and rows still held, and a
  // failure hides rows kept from an earlier success.
  if (_busy || _loading) return QStringLiteral("loading");
  if (_failed) return QStringLiteral("error");
  if (_rows.isEmpty()) return QStringLiteral("empty");
  return QStringLiteral("list");
}

bool ContactsScreenModel::importAvailable() const {
  // The getter can be asked before the first load, so it attaches the services itself; that writes
  // to _deps, hence the cast. Without a container the answer is false.
  const_cast<ContactsScreenModel*>(this)->ensureDeps();
  return _deps.addressBook && _deps.addressBook->available();
}

void ContactsScreenModel::setCanOpenChat(bool on) {
  if (on == _canOpenChat) return;
  _canOpenChat = on;
  emit canOpenChatChanged();
  // The flag changes no other role, so only this one is refreshed. An empty list has no first or
  // last index to report.
  if (!_rows.isEmpty()) emit dataChanged(index(0), index(int(_rows.size()) - 1), {TappableRole});
}

QString ContactsScreenModel::headerText(int unregistered) {
  return QStringLiteral("Ещё не в zelvo — можно пригласить (") + countText(unregistered) + QLatin1Char(')');
}

QString ContactsScreenModel::subtitleOf(const Contact& c) {
  // A registered contact without a user name gets an empty subtitle; the phone is not used in its
  // place.
  if (c.user) return c.user->username ? QStringLiteral("@") + *c.user->username : QString();
  return c.phone ? *c.phone : QStringLiteral("Ещё не в zelvo");
}

// Two passes keep the reply order inside each group: registered contacts, then the header, then
// those to invite. With A and C registered and B not, the list A, B, C gives A, C, header, B. The
// header is the one extra row reserved for, and it is left out when everyone is registered.
QList<ContactRow> ContactsScreenModel::rowsFor(const QList<Contact>& contacts) {
  QList<ContactRow> out;
  out.reserve(contacts.size() + 1);
  QHash<QString, int> seen;
  // syncRows() identifies rows by key, so repeats get a running number: two contacts with user 7
  // become "u7" and "u7#2".
  auto unique = [&seen](const QString& base) {
    const int n = ++seen[base];
    return n == 1 ? base : base + QLatin1Char('#') + QString::number(n);
  };
  int unregistered = 0;
  for (const Contact& c : contacts) {
    if (!c.user) {
      ++unregistered;
      continue;
    }
    ContactRow row;
    row.kind = ContactRow::Registered;
    row.contact = c;
    row.key = unique(QStringLiteral("u") + QString::number(c.user->id));
    out.append(std::move(row));
  }
  if (unregistered == 0) return out;
  ContactRow header;
  header.kind = ContactRow::Header;
  // The key stays the same when the count changes; the new headerText then makes the row compare
  // as changed.
  header.key = QStringLiteral("header");
  header.headerText = headerText(unregistered);
  out.append(std::move(header));
  for (const Contact& c : contacts) {
    if (c.user) continue;
    ContactRow row;
    row.kind = ContactRow::Invite;
    row.contact = c;
    // Without a user id the phone and name form the key, such as "p|Anna" when there is no phone.
    // A renamed contact therefore counts as a different row.
    row.key = unique(QStringLiteral("p") + c.phone.value_or(QString()) + QLatin1Char('|') + c.displayName);
    out.append(std::move(row));
  }
  return out;
}

void ContactsScreenModel::setRows(const QList<ContactRow>& next) {
  if (_rows.isEmpty() && !next.isEmpty()) {
    // A first list goes in at once: thousands of single inserts cost more
    // than the view needs to lay out its first screen.
    beginInsertRows({}, 0, int(next.size()) - 1);
    _rows = next;
    endInsertRows();
    return;
  }
  if (next.isEmpty() && !_rows.isEmpty()) {
    beginRemoveRows({}, 0, int(_rows.size()) - 1);
    _rows.clear();
    endRemoveRows();
    return;
  }
  // Reached when both lists hold rows or both are empty. The last function answers whether a row
  // changed, hence the negated equality.
  syncRows(_rows, next, [](const ContactRow& r) { return r.key; },
           [](const ContactRow& a, const ContactRow& b) { return !(a == b); });
}

void ContactsScreenModel::setBusy(bool on) {
  if (on == _busy) return;
  _busy = on;
  emit stateChanged();
}

void ContactsScreenModel::start() {
  if (_started) return;
  _started = true;
  load();
}

void ContactsScreenModel::reload() { load(); }

QCoro::Task<void> ContactsScreenModel::load() {
  QPointer<ContactsScreenModel> self(this);
  _started = true;
  if (!ensureDeps()) co_return;
  // Each load takes a new number, and only the latest one may apply its result. If load 1 is still
  // waiting when load 2 starts, the reply to load 1 is dropped whichever arrives first, and load 2
  // ends the loading state.
  const quint64 generation = ++_generation;
  _loading = true;
  _failed = false;
  emit stateChanged();
  auto repository = _deps.repository;
  std::optional<QList<Contact>> contacts;
  try {
    // An exception leaves the optional empty, which differs from an empty list: that one is a
    // success and shows the empty state.
    contacts = co_await repository->list();
  } catch (...) {
  }
  // The model is tested first, because _generation can only be read while it exists.
  if (!self || generation != self->_generation) co_return;
  self->_loading = false;
  if (contacts) {
    self->_contacts = std::move(*contacts);
    self->setRows(rowsFor(self->_contacts));
  } else {
    // Only the retry text shows; the rows stay for the next success.
    self->_failed = true;
  }
  emit self->stateChanged();
}

// Returns the message to show. No message means either that the SMS link was opened or that no
// container was there to work with.
std::optional<QString> ContactsScreenModel::inviteContact(const Contact& contact) {
  if (!ensureDeps()) return std::nullopt;
  const std::optional<QString> number = contact_invite::smsNumber(contact.phone);
  if (!number) return contact_invite::noNumberText();
  const std::optional<User> me = _deps.me ? _deps.me() : std::nullopt;
  const QUrl url = contact_invite::smsUrl(*number, contact_invite::text(_deps.baseUrl, me));
  if (!_deps.open || !_deps.open(url)) return contact_invite::openFailedText();
  return std::nullopt;
}

void ContactsScreenModel::invite(int row) {
  // The range is checked before at(), which requires a valid index; header and registered rows are
  // ignored.
  if (row < 0 || row >= int(_rows.size()) || _rows.at(row).kind != ContactRow::Invite) return;
  const std::optional<QString> message = inviteContact(_rows.at(row).contact);
  if (message) emit snack(*message);
}

void ContactsScreenModel::importConfirmed() { runImport(); }

void ContactsScreenModel::forgetImported() { runForget(); }

QCoro::Task<void> ContactsScreenModel::runImport() {
  QPointer<ContactsScreenModel> self(this);
  // _busy turns away a second import while one runs. It is set below before the first wait, so a
  // second call cannot slip in between.
  if (!ensureDeps() || !_deps.addressBook || !_deps.addressBook->available() || _busy) co_return;
  auto book = _deps.addressBook;
  auto repository = _deps.repository;
  setBusy(true);
  // The outcome is collected here and reported after the try block, where one check of the model
  // covers every branch.
  std::optional<QString> message;
  bool reloadAfter = false;
  try {
    const bool granted = co_await book->requestReadPermission();
    if (!granted) {
      message = QStringLiteral("Без доступа к контактам найти знакомых не выйдет.");
    } else {
      const QList<AddressBookContact> read = co_await book->readAll();
      const QList<AddressBookEntry> entries = AddressBook::entriesOf(read);
      if (entries.isEmpty()) {
        message = QStringLiteral("В книжке нет номеров.");
      } else {
        const int matched = co_await repository->import(entries);
        message = matched == 0 ? QStringLiteral("Никого из книжки в zelvo пока нет.")
                               : QStringLiteral("Нашли знакомых: ") + countText(matched);
        // Set once the service has taken the import, even with no matches, since the contact list
        // may have changed.
        reloadAfter = true;
      }
    }
  } catch (...) {
    message = QStringLiteral("Не удалось загрузить контакты.");
  }
  if (!self) co_return;
  if (message) emit self->snack(*message);
  self->setBusy(false);
  // load() does its own check of the model after its wait, and nothing here touches the model
  // afterwards.
  if (reloadAfter) co_await self->load();
}

QCoro::Task<void> ContactsScreenModel::runForget() {
  QPointer<ContactsScreenModel> self(this);
  if (!ensureDeps() || !_deps.addressBook || !_deps.addressBook->available()) co_return;
  auto repository = _deps.repository;
  try {
    co_await repository->forgetImported();
  } catch (...) {
    // A failed removal ends without a message or a reload, and the rows stay as they are.
    co_return;
  }
  if (!self) co_return;
  emit self->snack(QStringLiteral("Импортированные контакты удалены."));
  co_await self->load();
}

}  // namespace zelvo
