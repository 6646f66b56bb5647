#pragma once

// Group-call rooms: who is in each conversation's call, kept alive by the
// participants' joins (every 25 s) and expired 60 s after a participant's
// last join. In-process controls for tests; the testing routes under
// "/testing/group-calls" offer the same over HTTP.
#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <functional>

namespace local_service {

class LocalService;

namespace group_calls {

constexpr qint64 kExpiryMs = 60000;

// The room's participants as GroupCallPeer records, in joining order.
QJsonArray participants(LocalService& service, qint64 conversationId);
// Puts exactly these users in the room (seen now, never expiring) and
// broadcasts "call"; an empty list ends the call.
QJsonArray setRoom(LocalService& service, qint64 conversationId, const QList<qint64>& userIds);
// The clock joins and expiry read; the system clock when null.
void setClock(LocalService& service, std::function<QDateTime()> now);
// Drops every participant whose last join is older than the expiry, now.
void expireNow(LocalService& service);
// The next join of a user already in a room (a heartbeat) fails with 503.
void failNextHeartbeat(LocalService& service);
// The next "call" broadcast is not sent (the room still changes).
void dropNextCall(LocalService& service);
// "signal" of a group call (callId "call-<conversation>") as fromUser to toUser.
void sendGroupSignal(LocalService& service, qint64 conversationId, qint64 fromUser, qint64 toUser,
                     const QString& type, const QJsonValue& payload = QJsonValue::Undefined);

}  // namespace group_calls

}  // namespace local_service
