/*
 * Gives signed-in users the realtime connection settings and answers their requests to join
 * private channels. Installation creates one RealtimeServer, starts it listening and hands the
 * same pointer to both route handlers. A join request is checked in a fixed order: the user, the
 * body's two fields, the form of the socket id, then the right to the channel. Only a request that
 * passes them all reaches authFor.
 */
#include <QJsonValue>
#include <QRegularExpression>
#include <QUrlQuery>

#include "local_service/local_service.h"
#include "local_service/realtime/realtime_server.h"

namespace local_service {

namespace {

// The channels a user may join, each exactly as named: the own user channel
// and the channels of conversations the user is a member of.
bool mayJoin(const State& state, qint64 userId, const QString& channel) {
  static const QString userPrefix = QStringLiteral("private-user.");
  static const QString conversationPrefix = QStringLiteral("private-conversation.");
  // The rest of the name is compared as a whole: for user 7, "private-user.7" passes while
  // "private-user.70" and "private-user.07" do not.
  if (channel.startsWith(userPrefix)) return channel == userPrefix + QString::number(userId);
  if (!channel.startsWith(conversationPrefix)) return false;
  const QString digits = channel.mid(conversationPrefix.size());
  bool ok = false;
  // ok stays false for empty text, stray letters and numbers beyond 64 bits.
  const qint64 id = digits.toLongLong(&ok);
  // "+5", " 5" or "05" name no channel.
  return ok && id > 0 && digits == QString::number(id) && state.isMember(id, userId);
}

// What a real service issues: two runs of digits joined by a dot.
bool isSocketId(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("^\\d+\\.\\d+$"));
  return pattern.match(text).hasMatch();
}

// The reference browser clients post a form; others post JSON.
struct AuthRequest {
  QString socketId;
  QString channel;
  // True only when both fields arrived with some text; the route must test it before using them.
  bool complete = false;
};

AuthRequest authRequestOf(const HttpRequest& request) {
  AuthRequest r;
  if (request.header("content-type").toLower().startsWith("application/x-www-form-urlencoded")) {
    QByteArray body = request.body;
    // Done before decoding, since QUrlQuery leaves a plus as it is. A real plus is still "%2B"
    // here and survives: "a+b%2Bc" ends as "a b+c".
    body.replace('+', ' ');
    const QUrlQuery form(QString::fromUtf8(body));
    r.socketId = form.queryItemValue(QStringLiteral("socket_id"), QUrl::FullyDecoded);
    r.channel = form.queryItemValue(QStringLiteral("channel_name"), QUrl::FullyDecoded);
    r.complete = form.hasQueryItem(QStringLiteral("socket_id")) && form.hasQueryItem(QStringLiteral("channel_name"));
  } else {
    const QJsonObject body = request.json();
    const QJsonValue socketId = body.value(QLatin1String("socket_id"));
    const QJsonValue channel = body.value(QLatin1String("channel_name"));
    r.socketId = socketId.toString();
    r.channel = channel.toString();
    r.complete = socketId.isString() && channel.isString();
  }
  // Holds for both formats: "socket_id=" has the key but no value, so it is incomplete too.
  r.complete = r.complete && !r.socketId.isEmpty() && !r.channel.isEmpty();
  return r;
}

}  // namespace

ZELVO_LOCAL_ROUTES(installRealtimeRoutes) {
  auto* realtime = new RealtimeServer(&service);
  // An unset or non-numeric variable gives 0, which goes to listen as it is.
  realtime->listen(quint16(qEnvironmentVariableIntValue("ZELVO_REALTIME_PORT")));

  service.route("GET", "/api/v1/realtime/config", [&service, realtime](HttpRequest& request) {
    if (!service.userFor(request)) return HttpResponse::error(401, "Unauthenticated.");
    return HttpResponse::json(200, realtime->config());
  });

  service.route("POST", "/api/broadcasting/auth", [&service, realtime](HttpRequest& request) {
    const auto userId = service.userFor(request);
    if (!userId) return HttpResponse::error(401, "Unauthenticated.");
    const AuthRequest auth = authRequestOf(request);
    if (!auth.complete) return HttpResponse::error(422, "Нужны socket_id и channel_name.");
    if (!isSocketId(auth.socketId)) return HttpResponse::error(422, "Неверный socket_id.");
    // takeRefusal is asked first, so it sees each well-formed request, even for a channel that
    // mayJoin would turn down.
    if (realtime->takeRefusal(auth.channel) || !mayJoin(service.state(), *userId, auth.channel))
      return HttpResponse::error(403, "Недостаточно прав.");
    return HttpResponse::json(200, QJsonObject{{"auth", realtime->authFor(auth.socketId, auth.channel)}});
  });
}

}  // namespace local_service
