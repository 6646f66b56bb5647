/*
 * Keeps one group conversation's call participants from two sources that may arrive in either
 * order. The constructor subscribes to realtime events before it starts the REST fetch, so an
 * event during the request is not missed. Both paths end in _set(), which stores status and peers
 * together before changed() goes out. _eventSeen settles the race: once an event has been applied,
 * the fetch's reply is thrown away.
 */
#include "features/calls/data/group_call_roster.h"

#include "core/realtime/realtime_service.h"
#include "core/realtime/realtime_streams.h"

namespace zelvo {

GroupCallRoster::GroupCallRoster(qint64 conversationId, std::shared_ptr<CallRepository> repository,
                                 std::shared_ptr<RealtimeEventStream> events, QObject* parent)
    : QObject(parent), _id(conversationId), _repository(std::move(repository)), _events(std::move(events)) {
  if (_events) connect(_events.get(), &RealtimeEventStream::received, this, &GroupCallRoster::onEvent);
  _fetch();
}

void GroupCallRoster::onEvent(const PusherEvent& event) {
  if (event.event != QLatin1String("call")) return;
  // The whole channel name must match: the roster of id 7 takes private-conversation.7 and not
  // private-conversation.70.
  if (event.channel != QStringLiteral("private-conversation.") + QString::number(_id)) return;
  // An entry that cannot be read is left out; the others stand.
  _eventSeen = true;
  _set(Status::Data, GroupCallPeer::listFromJson(event.data.value(QLatin1String("participants"))));
}

void GroupCallRoster::_set(Status status, QList<GroupCallPeer> peers) {
  _status = status;
  _peers = std::move(peers);
  emit changed();
}

QCoro::Task<void> GroupCallRoster::_fetch() {
  // The roster may be destroyed while the request is awaited, so the code after it goes through
  // self, and the local pointer keeps the repository alive until the reply.
  QPointer<GroupCallRoster> self(this);
  std::shared_ptr<CallRepository> repository = _repository;
  QList<GroupCallPeer> peers;
  bool requestFailed = false;
  try {
    const QJsonValue participants = co_await repository->room(_id);
    peers = GroupCallPeer::listFromJson(participants);
  } catch (...) {
    requestFailed = true;
  }
  // An event that came meanwhile is newer than this reply.
  if (!self || self->_eventSeen) co_return;
  self->_set(Status::Data, requestFailed ? QList<GroupCallPeer>() : std::move(peers));
}

const ProviderFamily<GroupCallRoster, qint64> groupCallRosterProvider{
    "groupCallRosterProvider", ProviderScope::Session, [](ProviderContainer& c, const qint64& id) {
      return std::make_shared<GroupCallRoster>(id, c.readShared(callRepositoryProvider),
                                               c.readShared(realtimeEventsProvider));
    }};

}  // namespace zelvo
