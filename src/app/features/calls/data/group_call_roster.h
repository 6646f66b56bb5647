#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <memory>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "core/realtime/pusher_event.h"
#include "features/calls/data/call_repository.h"

namespace zelvo {

class RealtimeEventStream;

// Who is in one group conversation's running call, whether or not this user
// is: fetched once, then kept current by the conversation channel's "call"
// events (which arrive while something else holds that channel).
class GroupCallRoster : public QObject {
  Q_OBJECT
 public:
  enum class Status { Loading, Error, Data };

  GroupCallRoster(qint64 conversationId, std::shared_ptr<CallRepository> repository,
                  std::shared_ptr<RealtimeEventStream> events, QObject* parent = nullptr);

  qint64 conversationId() const { return _id; }
  Status status() const { return _status; }
  // Empty unless the status is Data.
  const QList<GroupCallPeer>& peers() const { return _peers; }

  void onEvent(const PusherEvent& event);

 signals:
  void changed();

 private:
  QCoro::Task<void> _fetch();
  void _set(Status status, QList<GroupCallPeer> peers);

  qint64 _id;
  std::shared_ptr<CallRepository> _repository;
  std::shared_ptr<RealtimeEventStream> _events;
  Status _status = Status::Loading;
  QList<GroupCallPeer> _peers;
  bool _eventSeen = false;
};

// Per conversation; once created it lives as long as the session.
extern const ProviderFamily<GroupCallRoster, qint64> groupCallRosterProvider;

}  // namespace zelvo
