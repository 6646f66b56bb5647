// Group-call rooms: POST "/calls/{id}/join" (join or heartbeat), "/leave",
// expiry of silent participants, "call" on every membership change and the
// conversation's running-call mark and system messages; GET "/calls/{id}/room"
// lives beside the signalling routes and reads this state.
#include <QHash>
#include <QTimer>

#include "local_service/routes/calls_testing.h"
#include "local_service/state/conversation_store.h"
#include "local_service/routes/group_calls.h"
#include "local_service/local_service.h"
#include "local_service/state/messaging.h"

namespace local_service {

namespace {

using namespace messaging;

// Keeps who sits in each conversation's group call and tells its members when that changes. A join
// takes a seat or, for someone already seated, renews its time; leaving or a long silence frees
// it. Those changes go through changed(), which broadcasts the list and starts or ends the call on
// the conversation, while the setRoom control does its own shorter version. All state lives in one
// GroupRooms object owned by the service. Ending a call removes its Room, so references to it must
// not be used afterwards.
struct Seat {
  qint64 userId = 0;
  QDateTime lastJoin;
  bool pinned = false;  // set by a control: never expires
};

// Seats stay in joining order, which is also the order clients receive. startedAt is set when an
// empty room gets its first seat and is read for the duration at the end.
struct Room {
  QList<Seat> seats;
  QDateTime startedAt;
};

class GroupRooms : public QObject {
 public:
  using QObject::QObject;
  QHash<qint64, Room> rooms;
  // When empty, now() uses the system time in UTC. Setting it lets expiry and durations be tested
  // without waiting.
  std::function<QDateTime()> clock;
  // How many coming heartbeats to answer with 503; each one failed takes one off.
  int failHeartbeats = 0;
  // How many coming "call" broadcasts to swallow.
  int dropCalls = 0;
  QDateTime now() const { return clock ? clock() : QDateTime::currentDateTimeUtc(); }
};

GroupRooms& rooms(LocalService& service) {
  static const QString kName = QStringLiteral("groupRooms");
  // The holder is created on first use and found again by name. It has no Q_OBJECT macro, so the
  // search is for a plain QObject and the cast rests on no other direct child having this name.
  if (auto* r = service.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)) return *static_cast<GroupRooms*>(r);
  auto* r = new GroupRooms(&service);
  r->setObjectName(kName);
  return *r;
}

QJsonObject peerJson(const ConversationStore& store, qint64 userId) {
  const QJsonObject user = store.userJson(userId);
  QJsonObject o{{"id", userId}, {"name", user.value(QLatin1String("name"))}};
  const QJsonValue avatar = user.value(QLatin1String("avatar_url"));
  // Without an avatar the key is left out, not sent as null.
  if (avatar.isString()) o.insert(QStringLiteral("avatar"), avatar);
  return o;
}

QJsonArray listOf(LocalService& service, const Room& room) {
  QJsonArray out;
  for (const Seat& s : room.seats) out.append(peerJson(service.state().conversations, s.userId));
  return out;
}

// After a membership change: the broadcast, and the call's start or end.
void changed(LocalService& service, qint64 cid, bool wasEmpty, qint64 actor) {
  GroupRooms& r = rooms(service);
  ConversationStore& store = service.state().conversations;
  DemoConversation* c = store.conversation(cid);
  if (!c) return;
  Room& room = r.rooms[cid];
  const bool empty = room.seats.isEmpty();
  // Only the broadcast is dropped; the call mark and system messages below still follow.
  if (r.dropCalls > 0) --r.dropCalls;
  else broadcastToConversation(service, cid, QStringLiteral("call"), QJsonObject{{"participants", listOf(service, room)}});
  // Callers must read wasEmpty before they change the seats, because the start and the end are
  // told from the step between empty and not empty. Other changes send just the broadcast.
  if (wasEmpty && !empty) {
    room.startedAt = r.now();
    c->hasActiveCall = true;
    messageCreated(service, store.addSystemMessage(cid, actor, QStringLiteral("call_started")));
  } else if (!wasEmpty && empty) {
    c->hasActiveCall = false;
    // A call from 10:00:00 to 10:01:30 gives 90. If the clock was set back or no start is known,
    // the result is 0.
    const qint64 seconds = qMax<qint64>(0, room.startedAt.isValid() ? room.startedAt.secsTo(r.now()) : 0);
    DemoMessage& m = store.addSystemMessage(cid, actor, QStringLiteral("call_ended"));
    // The payload must be in place before messageCreated, so that the message is announced with
    // its duration.
    m.eventPayload = QJsonObject{{"duration", seconds}};
    messageCreated(service, m);
    // Comes last because it destroys the object room refers to.
    r.rooms.remove(cid);
  }
}

void expire(LocalService& service) {
  GroupRooms& r = rooms(service);
  const QDateTime now = r.now();
  // Walks a copy of the keys, since changed() may remove the room while the loop is running.
  for (qint64 cid : r.rooms.keys()) {
    Room& room = r.rooms[cid];
    const qsizetype before = room.seats.size();
    qint64 last = 0;
    room.seats.removeIf([&](const Seat& s) {
      // A seat silent for exactly kExpiryMs stays; one millisecond more frees it.
      const bool gone = !s.pinned && s.lastJoin.msecsTo(now) > group_calls::kExpiryMs;
      if (gone) last = s.userId;
      return gone;
    });
    // Several seats expiring together cause one broadcast. The last of them in seat order is named
    // as the actor if the call ends.
    if (room.seats.size() != before) changed(service, cid, before == 0, last);
  }
}

HttpResponse join(LocalService& service, qint64 userId, DemoConversation& c) {
  if (c.isPrivate() || c.type != QLatin1String("group") || !c.isMember(userId))
    return forbidden(QStringLiteral("Звонок доступен только участникам группы."));
  GroupRooms& r = rooms(service);
  // Must run before the room reference is taken, as it can remove rooms from the hash. It also
  // means that a caller silent for too long loses the old seat and joins anew.
  expire(service);
  Room& room = r.rooms[c.id];
  for (Seat& s : room.seats) {
    if (s.userId != userId) continue;
    // The failed heartbeat does not renew lastJoin, so the seat goes on ageing. First joins are
    // not affected.
    if (r.failHeartbeats > 0) {
      --r.failHeartbeats;
      return HttpResponse::json(503, QJsonObject{{"message", "Сервис недоступен."}});
    }
    // A heartbeat changes no membership, so nothing is broadcast.
    s.lastJoin = r.now();
    return HttpResponse::json(200, QJsonObject{{"participants", listOf(service, room)}});
  }
  const bool wasEmpty = room.seats.isEmpty();
  room.seats.append(Seat{userId, r.now(), false});
  const QJsonArray list = listOf(service, room);
  changed(service, c.id, wasEmpty, userId);
  return HttpResponse::json(200, QJsonObject{{"participants", list}});
}

HttpResponse leave(LocalService& service, qint64 userId, DemoConversation& c) {
  GroupRooms& r = rooms(service);
  // Uses find() because operator[] would create a room. Leaving without a seat, or twice, is
  // answered with ok and no broadcast.
  auto it = r.rooms.find(c.id);
  if (it == r.rooms.end()) return HttpResponse::ok();
  if (it->seats.removeIf([userId](const Seat& s) { return s.userId == userId; }) > 0) changed(service, c.id, false, userId);
  return HttpResponse::ok();
}

}  // namespace

namespace group_calls {

QJsonArray participants(LocalService& service, qint64 conversationId) {
  GroupRooms& r = rooms(service);
  // Even reading the list can free seats, send broadcasts and end a call.
  expire(service);
  return r.rooms.contains(conversationId) ? listOf(service, r.rooms.value(conversationId)) : QJsonArray();
}

// Replaces the seats with pinned ones and returns the new list. Unlike changed(), it writes no
// system messages, and when the room was empty and stays empty it sends nothing.
QJsonArray setRoom(LocalService& service, qint64 conversationId, const QList<qint64>& userIds) {
  GroupRooms& r = rooms(service);
  Room& room = r.rooms[conversationId];
  const bool wasEmpty = room.seats.isEmpty();
  room.seats.clear();
  for (qint64 id : userIds) room.seats.append(Seat{id, r.now(), true});
  // Built before the room may be removed below, since the reference is dead after that.
  const QJsonArray list = listOf(service, room);
  if (!wasEmpty || !userIds.isEmpty()) {
    GroupRooms& rr = rooms(service);
    DemoConversation* c = service.state().conversations.conversation(conversationId);
    if (c) c->hasActiveCall = !userIds.isEmpty();
    if (rr.dropCalls > 0) --rr.dropCalls;
    else broadcastToConversation(service, conversationId, QStringLiteral("call"), QJsonObject{{"participants", list}});
    if (userIds.isEmpty()) rr.rooms.remove(conversationId);
    else if (wasEmpty) room.startedAt = rr.now();
  }
  return list;
}

// An empty function brings back the system time.
void setClock(LocalService& service, std::function<QDateTime()> now) { rooms(service).clock = std::move(now); }
void expireNow(LocalService& service) { expire(service); }
// Calls add up: two of them fail the next two heartbeats.
void failNextHeartbeat(LocalService& service) { ++rooms(service).failHeartbeats; }
void dropNextCall(LocalService& service) { ++rooms(service).dropCalls; }

void sendGroupSignal(LocalService& service, qint64 conversationId, qint64 fromUser, qint64 toUser, const QString& type,
                     const QJsonValue& payload) {
  // The call id comes from the conversation, so conversation 7 gives "call-7".
  QJsonObject signal{{"type", type}, {"callId", QStringLiteral("call-") + QString::number(conversationId)}};
  // An undefined payload leaves the key out, while an explicit null is sent.
  if (!payload.isUndefined()) signal.insert(QStringLiteral("payload"), payload);
  calls_testing::sendSignal(service, fromUser, toUser, signal);
}

}  // namespace group_calls

ZELVO_LOCAL_ROUTES(installGroupCallRoutes) {
  rooms(service);
  conversationRoute(service, "POST", "/api/v1/calls/{id}/join",
                    [&service](HttpRequest&, qint64 userId, DemoConversation& c) { return join(service, userId, c); });
  conversationRoute(service, "POST", "/api/v1/calls/{id}/leave",
                    [&service](HttpRequest&, qint64 userId, DemoConversation& c) { return leave(service, userId, c); });
  // Silent participants go even when nobody asks.
  auto* sweep = new QTimer(&rooms(service));
  // With a check every five seconds, a silent seat may outlast kExpiryMs by about that long,
  // unless a join or a read of the list sweeps it sooner.
  sweep->setInterval(5000);
  QObject::connect(sweep, &QTimer::timeout, &service, [&service] { expire(service); });
  sweep->start();

  // Testing controls.
  service.route("POST", "/api/v1/testing/group-calls/expire", [&service](HttpRequest&) {
    group_calls::expireNow(service);
    return HttpResponse::ok();
  });
  service.route("POST", "/api/v1/testing/group-calls/fail-heartbeat", [&service](HttpRequest&) {
    group_calls::failNextHeartbeat(service);
    return HttpResponse::ok();
  });
  service.route("POST", "/api/v1/testing/group-calls/drop-call", [&service](HttpRequest&) {
    group_calls::dropNextCall(service);
    return HttpResponse::ok();
  });
}

}  // namespace local_service
