/*
 * Keeps the members picked for a new group as keyed rows and sends them with the name in one
 * creation request at a time. Checkbox changes and chip removals both end in pick(), which edits a
 * copy of the rows, hands it to the model and raises the revision that bindings watch. submit()
 * takes a snapshot of the ids before the coroutine starts, so picks made during the request do not
 * alter it.
 */
#include "features/groups/presentation/create_group_state.h"

#include <QPointer>
#include <algorithm>

#include "core/network/api_exception.h"
#include "core/providers/app_container.h"
#include "core/util/blank_text.h"
#include "features/groups/data/groups_repository.h"
#include "features/groups/presentation/user_search_sheet.h"

namespace zelvo {

QHash<int, QByteArray> PickedMembersModel::roleNames() const {
  return {{UserIdRole, "userId"}, {LabelRole, "label"}, {InitialsRole, "initials"}, {AvatarUrlRole, "avatarUrl"}};
}

QVariant PickedMembersModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rows().size()) return {};
  const User& u = rows().at(index.row()).user;
  switch (role) {
    // Ids cross to QML as double, which is exact up to 2^53; isPicked() and remove() turn them
    // back into qint64.
    case UserIdRole: return double(u.id);
    case LabelRole: return chipLabel(u.name);
    case InitialsRole: return u.initials();
    case AvatarUrlRole: return u.avatarUrl.value_or(QString());
    default: return {};
  }
}

// Leaves out the id, which pick() already puts in the row's key. A change in any other field of
// the user does not count as a difference.
bool PickedMembersModel::same(const PickedMemberRow& a, const PickedMemberRow& b) const {
  return a.user.name == b.user.name && a.user.avatarUrl == b.user.avatarUrl;
}

QString PickedMembersModel::chipLabel(const QString& name) {
  // "Anna Maria Lee" gives "Anna"; a name without a space is kept whole.
  const qsizetype space = name.indexOf(QLatin1Char(' '));
  return space < 0 ? name : name.left(space);
}

CreateGroupState::CreateGroupState(QObject* parent) : PageBoundState(parent) {
  if (ProviderContainer* container = appContainer()) _deps = GroupPageDeps::from(*container);
}

CreateGroupState::CreateGroupState(GroupPageDeps deps, QObject* parent) : PageBoundState(parent), _deps(std::move(deps)) {}

QString CreateGroupState::failedText() { return QStringLiteral("Не удалось создать группу"); }

QList<qint64> CreateGroupState::pickedIds() const {
  QList<qint64> ids;
  for (const PickedMemberRow& r : _picked.rows()) ids.append(r.user.id);
  return ids;
}

bool CreateGroupState::isPicked(double userId) const {
  const qint64 id = qint64(userId);
  for (const PickedMemberRow& r : _picked.rows())
    if (r.user.id == id) return true;
  return false;
}

void CreateGroupState::setPicked(UserSearchModel* results, int row, bool on) {
  if (!results || row < 0 || row >= results->rows().size()) return;
  pick(results->rows().at(row).user, on);
}

void CreateGroupState::pick(const User& user, bool on) {
  if (closed() || user.id <= 0) return;
  QList<PickedMemberRow> next = _picked.rows();
  const QString key = QString::number(user.id);
  const auto at = std::find_if(next.begin(), next.end(), [&](const PickedMemberRow& r) { return r.key == key; });
  // Returns when the wanted state already holds, so neither the revision nor the signal moves.
  // Past this line, clearing a pick means that at points to a real row, which the erase below
  // relies on.
  if (on == (at != next.end())) return;
  // Keyed by id: found again by another query, a user stays one member in their first place.
  if (on) next.append(PickedMemberRow{key, user});
  else next.erase(at);
  _picked.applyRows(next);
  ++_revision;
  emit pickedChanged();
}

void CreateGroupState::remove(double userId) {
  // When removing, pick() looks the user up by id alone, so a User with just the id set is enough.
  User u;
  u.id = qint64(userId);
  pick(u, false);
}

void CreateGroupState::setBusy(bool busy) {
  if (_busy == busy) return;
  _busy = busy;
  emit busyChanged();
}

void CreateGroupState::submit(const QString& name) {
  const QString trimmed = name.trimmed();
  // An empty pick does not stop the request; the name, a running request, a closed page or a
  // missing repository does.
  if (isBlankText(trimmed) || _busy || closed() || !_deps.groups) return;
  setBusy(true);
  _submit(trimmed, pickedIds());
}

QCoro::Task<void> CreateGroupState::_submit(QString name, QList<qint64> ids) {
  QPointer<CreateGroupState> self(this);
  const GroupPageDeps deps = _deps;
  bool ok = false;
  try {
    const Conversation c = co_await deps.groups->createGroup(name, ids);
    ok = true;
    if (deps.refreshChats) deps.refreshChats();
    if (self && !self->closed()) emit self->created(conversationValue(c));
  } catch (const ApiException& e) {
    if (deps.snack) deps.snack(e.message());
  } catch (...) {
    if (deps.snack) deps.snack(failedText());
  }
  if (!self) co_return;
  if (!self->closed()) self->setBusy(false);
  emit self->submitDone(ok);
}

}  // namespace zelvo
