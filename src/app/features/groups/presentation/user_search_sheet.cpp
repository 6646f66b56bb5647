/*
 * Searches for users while the text of a field changes and holds the hits in a list model.
 * textChanged() starts the debounce timer, whose callback takes a new generation number and either
 * empties the model or starts _search(). A reply is applied only if its number is still the
 * current one and the sheet is open, so replies may arrive in any order.
 */
#include "features/groups/presentation/user_search_sheet.h"

#include <QPointer>

#include "core/providers/app_container.h"
#include "features/search/application/search_timers.h"
#include "features/search/data/search_repository.h"

namespace zelvo {

QHash<int, QByteArray> UserSearchModel::roleNames() const {
  return {{UserIdRole, "userId"}, {NameRole, "name"}, {InitialsRole, "initials"}, {AvatarUrlRole, "avatarUrl"},
          {HandleRole, "handle"}};
}

QVariant UserSearchModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rows().size()) return {};
  const User& u = rows().at(index.row()).user;
  switch (role) {
    case UserIdRole: return double(u.id);
    case NameRole: return u.name;
    case InitialsRole: return u.initials();
    case AvatarUrlRole: return u.avatarUrl.value_or(QString());
    // A user without a username, or with an empty one, gets an empty handle rather than a bare
    // "@".
    case HandleRole: return u.username && !u.username->isEmpty() ? QStringLiteral("@") + *u.username : QString();
    default: return {};
  }
}

bool UserSearchModel::same(const UserSearchRow& a, const UserSearchRow& b) const {
  return a.user.id == b.user.id && a.user.name == b.user.name && a.user.username == b.user.username &&
         a.user.avatarUrl == b.user.avatarUrl;
}

void UserSearchModel::setUsers(const QList<User>& users) {
  QList<UserSearchRow> next;
  QHash<QString, int> seen;
  for (const User& u : users) next.append(UserSearchRow{uniqueKey(seen, QString::number(u.id)), u});
  applyRows(next);
}

UserSearchSheetState::UserSearchSheetState(QObject* parent) : QObject(parent) {
  ProviderContainer* container = appContainer();
  if (!container) return;
  ProviderContainer& c = *container;
  init(Deps{c.readShared(searchRepositoryProvider), c.readShared(searchTimersProvider)});
}

UserSearchSheetState::UserSearchSheetState(Deps deps, QObject* parent) : QObject(parent) { init(std::move(deps)); }

UserSearchSheetState::~UserSearchSheetState() {
  if (_debounce) _debounce->cancel();
}

void UserSearchSheetState::init(Deps deps) {
  _deps = std::move(deps);
  // Without a timer factory _debounce stays null, and textChanged() then does nothing.
  if (_deps.timers) _debounce = _deps.timers->createTimer();
}

void UserSearchSheetState::textChanged(const QString& text) {
  if (_closed || !_debounce) return;
  // A query too short to search voids what is still on its way at once.
  if (text.trimmed().size() < kMinChars) ++_generation;
  // The callback holds a guarded pointer and a copy of the text, as it runs after this call has
  // returned.
  QPointer<UserSearchSheetState> self(this);
  _debounce->start(std::chrono::milliseconds(kDebounceMs), [self, text] {
    if (!self || self->_closed) return;
    const QString trimmed = text.trimmed();
    // Taken when the timer fires, not at the keystroke, so for a long enough text the reply to the
    // previous search may still be shown during the 350 ms wait.
    const quint64 generation = ++self->_generation;
    if (trimmed.size() < kMinChars) {
      self->_model.setUsers({});
      return;
    }
    self->_search(trimmed, generation);
  });
}

QCoro::Task<void> UserSearchSheetState::_search(QString text, quint64 generation) {
  QPointer<UserSearchSheetState> self(this);
  std::shared_ptr<SearchRepository> repository = _deps.repository;
  if (!repository) co_return;
  std::optional<QList<User>> users;
  try {
    users = (co_await repository->search(text)).users;
  } catch (...) {
    users.reset();  // the results stay as they were
  }
  if (!self) co_return;
  // A reply to search 3 that arrives after search 4 has started finds _generation at 4 and is
  // dropped, with searchDone(false).
  const bool applies = users && !self->_closed && generation == self->_generation;
  if (applies) self->_model.setUsers(*users);
  emit self->searchDone(applies);
}

QVariantMap UserSearchSheetState::pick(int row) const {
  if (_closed || row < 0 || row >= _model.rows().size()) return {};
  const User& u = _model.rows().at(row).user;
  return {{"id", double(u.id)}, {"name", u.name}};
}

void UserSearchSheetState::close() {
  // A second call returns here, so closedChanged() goes out once.
  if (_closed) return;
  _closed = true;
  ++_generation;
  if (_debounce) _debounce->cancel();
  emit closedChanged();
}

}  // namespace zelvo
