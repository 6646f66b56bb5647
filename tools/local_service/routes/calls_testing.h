#pragma once

// In-process controls of one-to-one call signalling, for tests: the same
// that the testing routes under "/testing/calls" offer over HTTP.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace local_service {

class LocalService;

namespace calls_testing {

// "signal" on "private-user.{to}" as if fromUser had posted it (any type,
// "handled" too); signal holds "type", "callId" and the optional keys.
void sendSignal(LocalService& service, qint64 fromUser, qint64 toUser, const QJsonObject& signal);
// Every signal posted through the REST route, in order, each with "fromId".
QJsonArray postedSignals(LocalService& service);
// The address of every ICE candidate posted so far, in order.
QStringList offeredAddresses(LocalService& service);
// Every call-log post, in order, each with "fromId".
QJsonArray callLog(LocalService& service);
void clear(LocalService& service);
// The next posted signal of that type is not delivered, or delivered twice.
void dropNext(LocalService& service, const QString& type);
void repeatNext(LocalService& service, const QString& type);
// The reply of GET "/calls/ice-servers" under "iceServers" (any value).
void setIceServers(LocalService& service, const QJsonValue& servers);

}  // namespace calls_testing

}  // namespace local_service
