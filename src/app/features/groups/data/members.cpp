/*
 * Runs the member request of one conversation as a coroutine and publishes its progress through
 * changed(). A fetch copies what it needs from the object before it suspends, and after the reply
 * it touches the object only if it still exists and no newer fetch has started.
 */
#include "features/groups/data/members.h"

#include <QPointer>

#include "features/groups/data/groups_repository.h"

namespace zelvo {

const ProviderFamily<MembersQuery, qint64> membersProvider{
    "membersProvider", ProviderScope::Session, [](ProviderContainer& c, const qint64& id) {
      return std::make_shared<MembersQuery>(c.readShared(groupsRepositoryProvider), id);
    }};

MembersQuery::MembersQuery(std::shared_ptr<GroupsRepository> repository, qint64 conversationId, QObject* parent)
    : QObject(parent), _repository(std::move(repository)), _id(conversationId) {}

QCoro::Task<QList<ConversationMember>> MembersQuery::fetch() {
  QPointer<MembersQuery> self(this);
  const quint64 generation = ++_generation;
  std::shared_ptr<GroupsRepository> repository = _repository;
  const qint64 id = _id;
  _loading = true;
  emit changed();
  std::optional<QList<ConversationMember>> members;
  std::exception_ptr error;
  try {
    members = co_await repository->members(id);
  } catch (...) {
    error = std::current_exception();
  }
  // An overtaken fetch leaves flags and list alone, yet still returns its own list or throws to
  // its caller: with two calls under way, the first holds 1 while _generation is 2.
  if (self && generation == self->_generation) {
    self->_loading = false;
    self->_failed = !members.has_value();
    if (members) self->_items = members;
    emit self->changed();
  }
  if (error) std::rethrow_exception(error);
  co_return *members;
}

void MembersQuery::reload() { _reload(); }

QCoro::Task<void> MembersQuery::_reload() {
  try {
    co_await fetch();
  } catch (...) {
    // Shown through hasError().
  }
}

}  // namespace zelvo
