// Group-call rooms: who is in each conversation's call (GET
// "/calls/{id}/room"), a testing control that sets a room and broadcasts
// "call", and the demo's call of five and pinned messages. One-to-one
// signalling: posted signals relayed to every device of the addressee,
// "handled" for the callee's other devices, the private call log and the
// ICE servers, with their testing controls.
#include <QJsonArray>
#include <QPointer>
#include <QSet>

#include "local_service/routes/calls_testing.h"

#include "local_service/state/conversation_store.h"
#include "local_service/routes/group_calls.h"
#include "local_service/local_service.h"
#include "local_service/state/messaging.h"

namespace local_service {

namespace {

using namespace messaging;

// Returns the first conversation with exactly this name, or null when there is none, so callers
// have to check.
DemoConversation* named(ConversationStore& store, const QString& name) {
  for (qint64 id : store.conversationIds()) {
    DemoConversation* c = store.conversation(id);
    if (c && c->name == name) return c;
  }
  return nullptr;
}

// Three pins in the book club (the team chat has one already).
void pinDemo(ConversationStore& store) {
  DemoConversation* books = named(store, QStringLiteral("Книжный клуб"));
  if (!books) return;
  int pinned = 0;
  // Walks back from the end of the list and stops after three new pins, or earlier when the
  // messages run out.
  for (auto it = books->messages.rbegin(); it != books->messages.rend() && pinned < 3; ++it) {
    DemoMessage& m = **it;
    // Skipped messages do not use up one of the three pins: those without a body, with user id 0,
    // or pinned already.
    if (!m.body || m.userId == 0 || m.pinnedAt.isValid()) continue;
    // The pin time is derived from the message, so it follows it: written at 12:00:00, pinned at
    // 12:01:00.
    m.pinnedAt = m.createdAt.addSecs(60);
    ++pinned;
  }
}

// One-to-one signalling's memory, held for the service's life.
class CallsDesk : public QObject {
 public:
  using QObject::QObject;
  // Accepted signals as they were relayed, with "fromId" and "to" added.
  QJsonArray posted;
  // Accepted call-log bodies, kept whole, with "fromId" added.
  QJsonArray log;
  QHash<QString, int> drops;    // type → how many of the next to drop
  QHash<QString, int> repeats;  // type → how many of the next to send twice
  QSet<QString> handled;        // "<callee>/<callId>" that has had its "handled"
  QHash<QString, qint64> logMessages;  // call id → its system message
  QJsonValue iceServers = QJsonArray();
};

// Found by name: without its own meta-object a cast would take any child.
CallsDesk& desk(LocalService& service) {
  static const QString kName = QStringLiteral("callsDesk");
  // The cast is valid only as long as no other direct child of the service bears this name.
  if (auto* d = service.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)) return *static_cast<CallsDesk*>(d);
  // The service is the parent and so owns the desk, which goes away with it.
  auto* d = new CallsDesk(&service);
  // Without the name the next call would not find this desk and would start another with empty
  // memory.
  d->setObjectName(kName);
  return *d;
}

// The types a client may post. "handled" is left out on purpose: it comes from announceHandled or
// from the testing controls.
const QStringList& signalTypes() {
  static const QStringList types{"offer", "answer", "ice", "hangup", "decline", "ready", "reset"};
  return types;
}

// Works on its own copy of the signal. "fromId" and "fromName" replace such keys already in it, so
// the sender shown is fromUser; "fromAvatar" is added only when the user has one.
QJsonObject withSender(LocalService& service, qint64 fromUser, QJsonObject data) {
  const QJsonObject user = service.state().conversations.userJson(fromUser);
  data.insert(QStringLiteral("fromId"), fromUser);
  data.insert(QStringLiteral("fromName"), user.value(QLatin1String("name")));
  const QJsonValue avatar = user.value(QLatin1String("avatar_url"));
  if (avatar.isString()) data.insert(QStringLiteral("fromAvatar"), avatar);
  return data;
}

// Relays a posted signal and returns how many copies went out: 0, 1 or 2. Drops are looked at
// before repeats and each signal uses up one at most: with one of each armed for "ice", the first
// "ice" is lost and the second goes out twice.
int deliver(LocalService& service, qint64 fromUser, qint64 toUser, const QJsonObject& signal) {
  CallsDesk& d = desk(service);
  const QString type = signal.value(QLatin1String("type")).toString();
  if (d.drops.value(type) > 0) {
    --d.drops[type];
    return 0;
  }
  int copies = 1;
  if (d.repeats.value(type) > 0) {
    --d.repeats[type];
    copies = 2;
  }
  const QJsonObject data = withSender(service, fromUser, signal);
  for (int i = 0; i < copies; ++i) broadcastToUser(service, toUser, QStringLiteral("signal"), data);
  return copies;
}

// The callee's other devices stop ringing once one device answered or declined.
void announceHandled(LocalService& service, qint64 callee, const QJsonObject& signal) {
  // Only an "answer" or a "decline" goes on. If user 5 answers call "abc", "handled" goes to user
  // 5's own channel, not to the caller, and "5/abc" is remembered.
  const QString type = signal.value(QLatin1String("type")).toString();
  const QJsonValue callId = signal.value(QLatin1String("callId"));
  if ((type != QLatin1String("answer") && type != QLatin1String("decline")) || !callId.isString()) return;
  // Ids starting with "call-" belong to group calls, which get no "handled".
  if (callId.toString().startsWith(QLatin1String("call-")) || callId.toString().isEmpty()) return;
  const QString key = QString::number(callee) + QLatin1Char('/') + callId.toString();
  CallsDesk& d = desk(service);
  // Only the first answer or decline of a call is announced for this callee; a later one from
  // another device stays silent.
  if (d.handled.contains(key)) return;
  d.handled.insert(key);
  QJsonObject handled{{"type", "handled"}, {"callId", callId}, {"fromId", callee}};
  const QJsonValue device = signal.value(QLatin1String("fromDevice"));
  if (device.isString()) handled.insert(QStringLiteral("fromDevice"), device);
  broadcastToUser(service, callee, QStringLiteral("signal"), handled);
}

// Checks the posted signal, records it, relays it to the addressee and then tells the sender's
// other devices. A failed check returns before anything is recorded or sent.
HttpResponse postSignal(LocalService& service, HttpRequest& request) {
  const auto userId = service.userFor(request);
  if (!userId) return unauthenticated();
  const QJsonObject body = request.json();
  const auto to = jsonInt(body.value(QLatin1String("to")));
  if (!to || !service.state().user(*to)) return invalid(QStringLiteral("to"), QStringLiteral("Нет такого пользователя."));
  const QString type = body.value(QLatin1String("type")).toString();
  if (!signalTypes().contains(type)) return invalid(QStringLiteral("type"), QStringLiteral("Неизвестный тип сигнала."));
  if (!body.value(QLatin1String("callId")).isString())
    return invalid(QStringLiteral("callId"), QStringLiteral("Нужен идентификатор звонка."));
  // These three carry connection data; "hangup", "decline", "ready" and "reset" may come without a
  // payload.
  const bool needsPayload = type == QLatin1String("offer") || type == QLatin1String("answer") || type == QLatin1String("ice");
  if (needsPayload && !body.value(QLatin1String("payload")).isObject())
    return invalid(QStringLiteral("payload"), QStringLiteral("Нужны данные сигнала."));
  for (const char* key : {"fromDevice", "toDevice"}) {
    const QJsonValue v = body.value(QLatin1String(key));
    // A device key may be absent, but a null is refused, since it is neither undefined nor text.
    if (!v.isUndefined() && !v.isString()) return invalid(QString::fromLatin1(key), QStringLiteral("Нужен текст."));
  }
  // Looks in the addressee's block list for the sender. Only an offer is refused, so a "hangup"
  // still gets through when the block came during a call.
  if (type == QLatin1String("offer") && service.state().blocks.value(*to).contains(*userId))
    return forbidden(QStringLiteral("Пользователь ограничил звонки."));

  // Built anew from known keys, so anything else in the body is not relayed.
  QJsonObject signal{{"type", type}, {"callId", body.value(QLatin1String("callId"))}};
  for (const char* key : {"payload", "fromDevice", "toDevice"}) {
    const QJsonValue v = body.value(QLatin1String(key));
    if (!v.isUndefined()) signal.insert(QString::fromLatin1(key), v);
  }
  CallsDesk& d = desk(service);
  QJsonObject record = signal;
  record.insert(QStringLiteral("fromId"), *userId);
  record.insert(QStringLiteral("to"), *to);
  // Recorded before delivery, so a signal that deliver() drops still shows up among the posted
  // ones.
  d.posted.append(record);
  deliver(service, *userId, *to, signal);
  // Runs even if the signal to the peer was dropped: the drop controls affect only what deliver()
  // sends.
  announceHandled(service, *userId, signal);
  return HttpResponse::ok();
}

// Keeps one system message per call id in the private chat: created by the first post about the
// call and rewritten by "end". A repeated "start" is logged but leaves the message as it is.
HttpResponse postLog(LocalService& service, HttpRequest& request) {
  const auto userId = service.userFor(request);
  if (!userId) return unauthenticated();
  const QJsonObject body = request.json();
  const auto peerId = jsonInt(body.value(QLatin1String("peerId")));
  if (!peerId || !service.state().user(*peerId) || *peerId == *userId)
    return invalid(QStringLiteral("peerId"), QStringLiteral("Нет такого пользователя."));
  const QJsonValue callIdValue = body.value(QLatin1String("callId"));
  if (!callIdValue.isString() || callIdValue.toString().isEmpty())
    return invalid(QStringLiteral("callId"), QStringLiteral("Нужен идентификатор звонка."));
  const QString action = body.value(QLatin1String("action")).toString();
  const QString status = body.value(QLatin1String("status")).toString();
  static const QStringList statuses{"ended", "declined", "missed"};
  if (action != QLatin1String("start") && action != QLatin1String("end"))
    return invalid(QStringLiteral("action"), QStringLiteral("Неизвестное действие."));
  // The status matters only for "end"; a "start" may leave it out.
  if (action == QLatin1String("end") && !statuses.contains(status))
    return invalid(QStringLiteral("status"), QStringLiteral("Неизвестный итог звонка."));
  // Optional: a missing or unreadable duration is no error and counts as 0 below.
  const auto duration = jsonInt(body.value(QLatin1String("duration")));

  CallsDesk& d = desk(service);
  QJsonObject record = body;
  record.insert(QStringLiteral("fromId"), *userId);
  d.log.append(record);

  ConversationStore& store = service.state().conversations;
  const QString callId = callIdValue.toString();
  // Null for an unknown call, and also when its message has been deleted since; either way a new
  // message is made.
  DemoMessage* m = d.logMessages.contains(callId) ? store.message(d.logMessages.value(callId)) : nullptr;
  if (!m) {
    DemoConversation& c = store.ensurePrivate(*userId, *peerId);
    m = &store.addSystemMessage(c.id, *userId, QStringLiteral("call_started"));
    d.logMessages.insert(callId, m->id);
    // An "end" without an earlier "start" comes through here too, so clients first get a created
    // "call_started" message and then its change.
    messageCreated(service, *m);
  }
  if (action == QLatin1String("end")) {
    if (status == QLatin1String("ended")) {
      m->event = QStringLiteral("call_ended");
      // Negative durations become 0: -5 gives 0, 42 stays 42.
      m->eventPayload = QJsonObject{{"duration", qMax<qint64>(0, duration.value_or(0))}};
    } else {
      m->event = status == QLatin1String("missed") ? QStringLiteral("call_missed") : QStringLiteral("call_declined");
      // Emptied so that a duration from an earlier "ended" does not stay on a missed or declined
      // call.
      m->eventPayload = QJsonObject();
    }
    messageChanged(service, *m);
  }
  return HttpResponse::ok();
}

}  // namespace

namespace calls_testing {

// Bypasses deliver(), so armed drops and repeats are neither applied nor used up, and the signal
// does not appear in postedSignals().
void sendSignal(LocalService& service, qint64 fromUser, qint64 toUser, const QJsonObject& signal) {
  broadcastToUser(service, toUser, QStringLiteral("signal"), withSender(service, fromUser, signal));
}

QJsonArray postedSignals(LocalService& service) { return desk(service).posted; }

QStringList offeredAddresses(LocalService& service) {
  QStringList out;
  for (const QJsonValue& v : desk(service).posted) {
    const QJsonObject s = v.toObject();
    if (s.value("type").toString() != QLatin1String("ice")) continue;
    // The payload holds a candidate object whose own "candidate" is the text line, hence the key
    // twice.
    const QString line = s.value("payload").toObject().value("candidate").toObject().value("candidate").toString();
    // The address is the fifth field of a candidate line, after foundation, component, protocol
    // and priority: "candidate:1 1 udp 100 a.local 5000 typ host" gives "a.local". A shorter line
    // gives an empty string, so the list still has one entry per "ice".
    out << line.split(QLatin1Char(' ')).value(4);
  }
  return out;
}
QJsonArray callLog(LocalService& service) { return desk(service).log; }

// Empties the records and the armed drops and repeats. The handled calls, the calls' messages and
// the ICE servers stay, so a test that expects "handled" again needs a new call id.
void clear(LocalService& service) {
  CallsDesk& d = desk(service);
  d.posted = {};
  d.log = {};
  d.drops.clear();
  d.repeats.clear();
}

// Counts add up: calling it twice drops the next two signals of the type.
void dropNext(LocalService& service, const QString& type) { ++desk(service).drops[type]; }
void repeatNext(LocalService& service, const QString& type) { ++desk(service).repeats[type]; }
void setIceServers(LocalService& service, const QJsonValue& servers) { desk(service).iceServers = servers; }

}  // namespace calls_testing

ZELVO_LOCAL_ROUTES(installCallRoutes) {
  ConversationStore& store = service.state().conversations;
  pinDemo(store);
  if (DemoConversation* books = named(store, QStringLiteral("Книжный клуб")))
    group_calls::setRoom(service, books->id, {3, 5, 7, 9, 2});

  // Creates the desk while the routes are being installed, so requests find it in place.
  desk(service);
  service.route("POST", "/api/v1/calls/signal", [&service](HttpRequest& request) { return postSignal(service, request); });
  service.route("POST", "/api/v1/calls/private-log", [&service](HttpRequest& request) { return postLog(service, request); });
  service.route("GET", "/api/v1/calls/ice-servers", [&service](HttpRequest& request) {
    if (!service.userFor(request)) return unauthenticated();
    return HttpResponse::json(200, QJsonObject{{"iceServers", desk(service).iceServers}});
  });

  // Testing: {"from", "to", "type", "callId", "payload"?, "fromDevice"?, "toDevice"?}, any
  // type ("handled" too), as any user to any user (a device by "toDevice").
  service.route("POST", "/api/v1/testing/calls/signal", [&service](HttpRequest& request) {
    QJsonObject body = request.json();
    // take() removes "from" and "to" from the body, so what remains is the signal to send.
    const auto from = jsonInt(body.take(QStringLiteral("from")));
    const auto to = jsonInt(body.take(QStringLiteral("to")));
    if (!from || !service.state().user(*from)) return invalid(QStringLiteral("from"), QStringLiteral("Нет такого пользователя."));
    if (!to || !service.state().user(*to)) return invalid(QStringLiteral("to"), QStringLiteral("Нет такого пользователя."));
    if (!body.value(QLatin1String("type")).isString()) return invalid(QStringLiteral("type"), QStringLiteral("Нужен тип."));
    calls_testing::sendSignal(service, *from, *to, body);
    return HttpResponse::ok();
  });
  // What was posted: {"signals": [...], "log": [...]}.
  service.route("GET", "/api/v1/testing/calls/log", [&service](HttpRequest&) {
    return HttpResponse::json(200, QJsonObject{{"signals", calls_testing::postedSignals(service)},
                                               {"log", calls_testing::callLog(service)}});
  });
  // {"type", "action": "drop" | "repeat"}: applies to the next posted signal of that type.
  service.route("POST", "/api/v1/testing/calls/next", [&service](HttpRequest& request) {
    const QJsonObject body = request.json();
    const QString type = body.value(QLatin1String("type")).toString();
    const QString action = body.value(QLatin1String("action")).toString();
    // Limited to the types a client can post, as only posted signals pass through deliver(), where
    // these counts are used up.
    if (!signalTypes().contains(type)) return invalid(QStringLiteral("type"), QStringLiteral("Неизвестный тип сигнала."));
    if (action == QLatin1String("drop")) calls_testing::dropNext(service, type);
    else if (action == QLatin1String("repeat")) calls_testing::repeatNext(service, type);
    else return invalid(QStringLiteral("action"), QStringLiteral("drop или repeat."));
    return HttpResponse::ok();
  });
  // {"iceServers": any value}
  service.route("POST", "/api/v1/testing/calls/ice-servers", [&service](HttpRequest& request) {
    // A body without the key stores an undefined value, and the GET reply then has no "iceServers"
    // at all.
    calls_testing::setIceServers(service, request.json().value(QLatin1String("iceServers")));
    return HttpResponse::ok();
  });

  conversationRoute(service, "GET", "/api/v1/calls/{id}/room", [&service](HttpRequest&, qint64, DemoConversation& c) {
    return HttpResponse::json(200, QJsonObject{{"participants", group_calls::participants(service, c.id)}});
  });

  // {"user_ids": [...]} (empty: the call ends); broadcasts "call" with the list.
  service.route("POST", "/api/v1/testing/calls/{id}/room", [&service](HttpRequest& request) {
    ConversationStore& store = service.state().conversations;
    const auto cid = decimalId(request.params.value(0));
    DemoConversation* c = cid ? store.conversation(*cid) : nullptr;
    if (!c) return notFound(QStringLiteral("Беседа не найдена."));
    QList<qint64> ids;
    // Every id is checked before setRoom, so one bad id leaves the room as it was. A missing or
    // non-array "user_ids" reads as an empty list and ends the call.
    for (const QJsonValue& v : request.json().value(QLatin1String("user_ids")).toArray()) {
      const auto id = jsonInt(v);
      if (!id || !service.state().user(*id)) return invalid(QStringLiteral("user_ids"), QStringLiteral("Нет такого пользователя."));
      ids << *id;
    }
    return HttpResponse::json(200, QJsonObject{{"participants", group_calls::setRoom(service, c->id, ids)}});
  });
}

}  // namespace local_service
