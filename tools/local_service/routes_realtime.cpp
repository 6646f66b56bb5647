/*
 * Starts the realtime server and serves the two requests a client needs before it can listen: the
 * connection settings and the signature for a private channel. Both handlers share the one
 * RealtimeServer created at installation. The signature is given only after the caller is
 * identified, the body is checked and mayJoin accepts the channel.
 */
#include <QJsonValue>

#include "local_service/local_service.h"
#include "local_service/realtime_server.h"

namespace local_service {

namespace {

// The channels a user may join: the own user channel and the channels of
// conversations the user is a member of.
bool mayJoin(const State& state, qint64 userId, const QString& channel) {
  static const QString userPrefix = QStringLiteral("private-user.");
  static const QString conversationPrefix = QStringLiteral("private-conversation.");
  bool ok = false;
  if (channel.startsWith(userPrefix)) {
    // The whole rest of the name must be a number: "private-user.12" parses, while
    // "private-user.12x" leaves ok false and is refused.
    const qint64 id = channel.mid(userPrefix.size()).toLongLong(&ok);
    return ok && id == userId;
  }
  if (channel.startsWith(conversationPrefix)) {
    const qint64 id = channel.mid(conversationPrefix.size()).toLongLong(&ok);
    return ok && state.isMember(id, userId);
  }
  return false;
}

}  // namespace

ZELVO_LOCAL_ROUTES(installRealtimeRoutes) {
  auto* realtime = new RealtimeServer(&service);
  // The variable reads as 0 when it is unset or not a number.
  realtime->listen(quint16(qEnvironmentVariableIntValue("ZELVO_REALTIME_PORT")));

  service.route("GET", "/api/v1/realtime/config", [&service, realtime](HttpRequest& request) {
    if (!service.userFor(request)) return HttpResponse::error(401, "Unauthenticated.");
    return HttpResponse::json(200, realtime->config());
  });

  service.route("POST", "/api/broadcasting/auth", [&service, realtime](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return HttpResponse::error(401, "Unauthenticated.");
    const QJsonObject body = request.json();
    const QJsonValue socketId = body.value(QLatin1String("socket_id"));
    const QJsonValue channel = body.value(QLatin1String("channel_name"));
    if (!socketId.isString() || socketId.toString().isEmpty() || !channel.isString() ||
        channel.toString().isEmpty()) {
      return HttpResponse::error(422, "Нужны socket_id и channel_name.");
    }
    // takeRefusal stands first, so it is asked on every well-formed request, even one mayJoin
    // would turn down.
    if (realtime->takeRefusal(channel.toString()) || !mayJoin(service.state(), *userId, channel.toString()))
      return HttpResponse::error(403, "Недостаточно прав.");
    return HttpResponse::json(200, QJsonObject{{"auth", realtime->authFor(socketId.toString(), channel.toString())}});
  });
}

}  // namespace local_service
