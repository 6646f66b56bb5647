// Call REST bodies and replies against the local service, the service's
// relaying, the text form of session descriptions and the lenient readers.
#include <QJsonArray>
#include <QtTest>

#include "core/network/api_exception.h"
#include "core/storage/token_storage.h"
#include "features/calls/application/call_controller.h"
#include "features/calls/data/call_repository.h"
#include "features/calls/data/sdp.h"
#include "local_service/routes/calls_testing.h"
#include "local_service/local_service.h"
#include "support/await_task.h"
#include "support/fake_secure_storage.h"

using namespace zelvo;
namespace calls_testing = local_service::calls_testing;

namespace {

// A set makes the comparison exact but free of order: a missing key fails a body check, and so
// does an extra one.
QSet<QString> keysOf(const QJsonObject& o) {
  // The list is kept in a variable because begin and end must come from the same container; two
  // calls of o.keys() would give iterators into two different temporaries.
  const QStringList keys = o.keys();
  return QSet<QString>(keys.begin(), keys.end());
}

}  // namespace

// Drives the call repository over HTTP against one local service that lives as long as the test
// object, then checks what the service received or replied. The later tests call the static
// helpers of CallController and normalizeSdp directly and need no service. Functions ending in
// _data fill a table, and Qt Test runs the function of the same name once per row.
class CallSignallingTest : public QObject {
  Q_OBJECT

  std::unique_ptr<local_service::LocalService> _service;

  // Builds a fresh client whose stored token was issued for userId, so the service sees its
  // requests as coming from that user. The token has to be under TokenStorage::kKey before the
  // first request, and the service must already be running because its base URL is read here.
  std::shared_ptr<CallRepository> repositoryFor(qint64 userId) {
    auto storage = std::make_shared<test::FakeSecureStorage>();
    storage->values.insert(TokenStorage::kKey, _service->state().issueToken(userId));
    auto api = std::make_shared<ApiClient>(std::make_shared<TokenStorage>(storage), _service->baseUrl());
    return std::make_shared<CallRepository>(api);
  }
  // Gives an empty object when no request reached the path or its body is not a JSON object, so
  // the caller's comparison fails instead of an empty optional being dereferenced. The path is the
  // full one, with /api/v1.
  QJsonObject lastBody(const QString& path) {
    const auto request = _service->lastRequest(path);
    return request ? QJsonDocument::fromJson(request->body).object() : QJsonObject();
  }

 private slots:
  void initTestCase() {
    _service = std::make_unique<local_service::LocalService>();
    // A failure here makes Qt Test skip the test functions, so none of them runs against a service
    // that did not start.
    QVERIFY(_service->start());
  }
  // Runs before each data row, not just once per function. Without it, signals posted by an
  // earlier row would upset the exact counts in serviceRefusesBadSignals, and a canned reply left
  // unused could answer a later request.
  void init() {
    calls_testing::clear(*_service);
    _service->clearFaults();
  }

  // ---- bodies ----

  void signalBody_data() {
    QTest::addColumn<bool>("full");
    QTest::addColumn<QSet<QString>>("keys");
    // Options that are not set must be left out of the body; a key sent with a null value would
    // still be in the set and fail this row.
    QTest::newRow("required only") << false << QSet<QString>({"to", "type", "callId"});
    QTest::newRow("payload and both devices")
        << true << QSet<QString>({"to", "type", "callId", "payload", "fromDevice", "toDevice"});
  }
  void signalBody() {
    QFETCH(bool, full);
    QFETCH(QSet<QString>, keys);
    auto repo = repositoryFor(1);
    SignalOptions options;
    if (full) options = {QJsonObject{{"candidate", QJsonObject{{"candidate", "c"}}}}, "dev-a", "dev-b"};
    // The type goes with the payload: the service accepts a hangup without one, while an ice
    // signal needs an object, and ok() requires the service to accept the request.
    QVERIFY(test::awaitTask(repo->signal("1-a", 2, full ? "ice" : "hangup", options)).ok());
    const QJsonObject body = lastBody("/api/v1/calls/signal");
    QCOMPARE(keysOf(body), keys);
    // toInteger gives 0 for a text value, so this also proves that the id travels as a number.
    QCOMPARE(body.value("to").toInteger(), 2);
    QCOMPARE(body.value("callId").toString(), QString("1-a"));
  }

  void logBody_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QSet<QString>>("keys");
    QTest::newRow("start") << "start" << QSet<QString>({"peerId", "callId", "action"});
    QTest::newRow("end") << "end" << QSet<QString>({"peerId", "callId", "action", "status", "duration"});
  }
  void logBody() {
    QFETCH(QString, action);
    QFETCH(QSet<QString>, keys);
    auto repo = repositoryFor(1);
    const bool end = action == "end";
    // The id differs per action, so the "end" row closes "1-log-end", a call whose start was never
    // logged, and the request must still succeed.
    QVERIFY(test::awaitTask(repo->privateLog(action, "1-log-" + action, 2, end ? std::optional<QString>("ended")
                                                                                : std::nullopt,
                                             end ? std::optional<int>(75) : std::nullopt))
                .ok());
    QCOMPARE(keysOf(lastBody("/api/v1/calls/private-log")), keys);
  }

  void lists_data() {
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("path");
    QTest::newRow("ice servers") << "ice" << "/api/v1/calls/ice-servers";
    QTest::newRow("join") << "join" << "/api/v1/calls/42/join";
    QTest::newRow("room") << "room" << "/api/v1/calls/42/room";
  }
  // A reply without its list fails, but not as a request failure.
  void lists() {
    QFETCH(QString, which);
    QFETCH(QString, path);
    auto repo = repositoryFor(1);
    // Picks the request for the row. The three calls have to return the same type, since the
    // lambda's return type is deduced from them, and that lets both halves of the test share the
    // checks.
    auto run = [&] {
      if (which == "ice") return test::awaitTask(repo->iceServers());
      if (which == "join") return test::awaitTask(repo->joinRoom(42));
      return test::awaitTask(repo->room(42));
    };
    // One body serves the three rows: the ice row reads iceServers, the two room rows read
    // participants, and each list holds one entry.
    QJsonObject good{{"iceServers", QJsonArray{QJsonObject{{"urls", "stun:127.0.0.1:3478"}}}},
                     {"participants", QJsonArray{QJsonObject{{"id", 3}}}}};
    // Despite its name, failNext with status 200 sets up a successful canned reply. It answers one
    // request on this path, so the second run needs its own.
    _service->failNext(200, good, path);
    const auto ok = run();
    QVERIFY(ok.ok());
    QCOMPARE(ok.value->size(), 1);
    QCOMPARE(_service->lastRequest(path)->path, path);
    // Both lists have the wrong JSON type here, a text and an object, so whichever one the row
    // reads is not an array.
    _service->failNext(200, QJsonObject{{"iceServers", "x"}, {"participants", QJsonObject{}}}, path);
    const auto bad = run();
    QVERIFY(!bad.ok());
    // The status was 200, so the error comes from reading the reply and must be told apart from
    // the service refusing the request.
    QVERIFY(bad.errorAs<CallReplyError>());
    QVERIFY(!bad.errorAs<ApiException>());
  }

  void leaveRoomPostsWithoutBody() {
    // The canned reply keeps the test independent of whether a room 42 exists in the service.
    _service->failNext(200, {}, "/api/v1/calls/42/leave");
    QVERIFY(test::awaitTask(repositoryFor(1)->leaveRoom(42)).ok());
    QCOMPARE(_service->lastRequest("/api/v1/calls/42/leave")->method, QByteArray("POST"));
  }

  void iceServersFromTheService() {
    auto repo = repositoryFor(1);
    auto empty = test::awaitTask(repo->iceServers());
    QVERIFY(empty.ok());
    // An empty list is a valid reply and gives an empty array, unlike a list of the wrong type,
    // which is an error.
    QCOMPARE(*empty.value, QJsonArray());
    calls_testing::setIceServers(*_service, QJsonArray{QJsonObject{{"urls", "stun:127.0.0.1:1"}}});
    QCOMPARE(test::awaitTask(repo->iceServers()).value->size(), 1);
    // The service is shared with the tests that follow, so the list is put back to empty.
    calls_testing::setIceServers(*_service, QJsonArray());
  }

  // ---- the service ----

  void serviceRefusesBadSignals_data() {
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<int>("status");
    const QJsonObject payload{{"sdp", QJsonObject{{"type", "offer"}, {"sdp", "v=0\r\n"}}}};
    QTest::newRow("fine") << QJsonObject{{"to", 2}, {"type", "offer"}, {"callId", "1-a"}, {"payload", payload}} << 200;
    // An empty callId is accepted as long as it is text; the row below with the number 5 is
    // refused.
    QTest::newRow("hangup without payload") << QJsonObject{{"to", 2}, {"type", "hangup"}, {"callId", ""}} << 200;
    QTest::newRow("no such user") << QJsonObject{{"to", 999}, {"type", "hangup"}, {"callId", "1-a"}} << 422;
    QTest::newRow("to as text") << QJsonObject{{"to", "2"}, {"type", "hangup"}, {"callId", "1-a"}} << 422;
    QTest::newRow("unknown type") << QJsonObject{{"to", 2}, {"type", "handled"}, {"callId", "1-a"}} << 422;
    QTest::newRow("call id a number") << QJsonObject{{"to", 2}, {"type", "hangup"}, {"callId", 5}} << 422;
    QTest::newRow("offer without payload") << QJsonObject{{"to", 2}, {"type", "offer"}, {"callId", "1-a"}} << 422;
    // The payload must be an object, so a list is refused even though the key is present.
    QTest::newRow("ice payload a list") << QJsonObject{{"to", 2}, {"type", "ice"}, {"callId", "1-a"}, {"payload", QJsonArray()}} << 422;
  }
  void serviceRefusesBadSignals() {
    QFETCH(QJsonObject, body);
    QFETCH(int, status);
    auto storage = std::make_shared<test::FakeSecureStorage>();
    storage->values.insert(TokenStorage::kKey, _service->state().issueToken(1));
    // The client is used directly because the repository's typed parameters could not send "to" as
    // text or callId as a number.
    ApiClient api(std::make_shared<TokenStorage>(storage), _service->baseUrl());
    const auto outcome = test::awaitTask(api.post("/calls/signal", body));
    if (status == 200) {
      QVERIFY(outcome.ok());
      // The count is exact because init cleared the store; a refused signal must leave nothing
      // behind in it.
      QCOMPARE(calls_testing::postedSignals(*_service).size(), 1);
    } else {
      QCOMPARE(outcome.errorAs<ApiException>()->statusCode(), std::optional<int>(status));
      QCOMPARE(calls_testing::postedSignals(*_service).size(), 0);
    }
  }

  // The log turns into the private chat's call messages.
  void logBecomesCallMessages_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("event");
    QTest::newRow("ended") << "ended" << "call_ended";
    QTest::newRow("missed") << "missed" << "call_missed";
    QTest::newRow("declined") << "declined" << "call_declined";
  }
  // Logging the start adds a message to the chat of users 1 and 5. Logging the end under the same
  // call id turns that message into the final event instead of adding a second one, which the
  // equal ids show.
  void logBecomesCallMessages() {
    QFETCH(QString, status);
    QFETCH(QString, event);
    auto repo = repositoryFor(1);
    // Each row has its own call id, so its end is matched with its own start and not with a call
    // from an earlier row.
    const QString id = "1-msg-" + status;
    QVERIFY(test::awaitTask(repo->privateLog("start", id, 5)).ok());
    auto* c = _service->state().conversations.privateBetween(1, 5);
    QVERIFY(c);
    const local_service::DemoMessage& started = *c->messages.back();
    // Checked before the end is logged, because the end changes the event of this message.
    QCOMPARE(started.event, QString("call_started"));
    QCOMPARE(started.userId, qint64(1));
    QVERIFY(test::awaitTask(repo->privateLog("end", id, 5, status, 75)).ok());
    const local_service::DemoMessage& ended = *c->messages.back();
    QCOMPARE(ended.id, started.id);
    QCOMPARE(ended.event, event);
    // The duration 75 is sent in each row but kept just for an ended call. For the others toInt
    // gives 0 whether the key is absent or holds zero.
    QCOMPARE(ended.eventPayload.value("duration").toInt(), status == "ended" ? 75 : 0);
  }

  // ---- text forms and readers ----

  void normalizesSdp_data() {
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("LF") << "v=0\no=x\n" << "v=0\r\no=x\r\n";
    QTest::newRow("no closing line end") << "v=0\no=x" << "v=0\r\no=x\r\n";
    // Whitespace at the end is dropped as a whole, blank lines included, and then a single CRLF is
    // added.
    QTest::newRow("blank lines and spaces at the end") << "v=0\n\n  \n \t" << "v=0\r\n";
    // The CRLF already there stays one line end; replacing each LF blindly would turn it into CR
    // CR LF.
    QTest::newRow("mixed") << "a\r\nb\nc\r\n" << "a\r\nb\r\nc\r\n";
    QTest::newRow("lone CR kept inside") << "a\rb\n" << "a\rb\r\n";
    // Empty text still gets its closing line end, while an absent description stays absent, as the
    // second check below requires.
    QTest::newRow("empty") << "" << "\r\n";
  }
  void normalizesSdp() {
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(normalizeSdp(in), std::optional<QString>(out));
    QCOMPARE(normalizeSdp(std::nullopt), std::optional<QString>());
  }

  void readsDescriptions_data() {
    QTest::addColumn<QJsonObject>("payload");
    QTest::addColumn<QString>("sdp");   // "null": absent
    QTest::addColumn<QString>("type");
    // The type is trimmed and put in lower case, so "  Offer " reads as "offer", and the text is
    // normalized on the way.
    QTest::newRow("nested, padded type") << QJsonObject{{"sdp", QJsonObject{{"type", "  Offer "}, {"sdp", "v=0\n"}}}} << "v=0\r\n" << "offer";
    QTest::newRow("flat") << QJsonObject{{"sdp", "v=0\n"}, {"type", "OFFER"}} << "v=0\r\n" << "offer";
    QTest::newRow("nested without type") << QJsonObject{{"sdp", QJsonObject{{"sdp", "v=0"}}}} << "v=0\r\n" << "null";
    // The two fields are read independently: an unusable sdp does not discard the type beside it.
    QTest::newRow("sdp a number") << QJsonObject{{"sdp", 5}, {"type", "answer"}} << "null" << "answer";
    QTest::newRow("nothing") << QJsonObject{} << "null" << "null";
  }
  void readsDescriptions() {
    QFETCH(QJsonObject, payload);
    QFETCH(QString, sdp);
    QFETCH(QString, type);
    const SessionDescription d = CallController::_readDescription(payload);
    QCOMPARE(d.sdp.value_or("null"), sdp);
    QCOMPARE(d.type.value_or("null"), type);
  }

  void readsCandidates_data() {
    QTest::addColumn<QJsonObject>("payload");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("mid");     // "null": absent
    QTest::addColumn<int>("line");        // -1: absent
    QTest::newRow("nested") << QJsonObject{{"candidate", QJsonObject{{"candidate", "c"}, {"sdpMid", "0"}, {"sdpMLineIndex", 1}}}} << true << "0" << 1;
    QTest::newRow("flat") << QJsonObject{{"candidate", "c"}, {"sdpMid", "audio"}, {"sdpMLineIndex", 0}} << true << "audio" << 0;
    QTest::newRow("index a whole real") << QJsonObject{{"candidate", "c"}, {"sdpMLineIndex", 2.0}} << true << "null" << 2;
    QTest::newRow("index a fraction") << QJsonObject{{"candidate", "c"}, {"sdpMLineIndex", 2.7}} << true << "null" << 2;
    QTest::newRow("mid null") << QJsonObject{{"candidate", QJsonObject{{"candidate", "c"}, {"sdpMid", QJsonValue::Null}}}} << true << "null" << -1;
    QTest::newRow("candidate a number") << QJsonObject{{"candidate", 3}} << false << "null" << -1;
    // Without candidate text nothing is returned at all, even though a mid is present.
    QTest::newRow("nested without text") << QJsonObject{{"candidate", QJsonObject{{"sdpMid", "0"}}}} << false << "null" << -1;
  }
  void readsCandidates() {
    QFETCH(QJsonObject, payload);
    QFETCH(bool, read);
    QFETCH(QString, mid);
    QFETCH(int, line);
    const auto c = CallController::candidateOf(payload);
    QCOMPARE(c.has_value(), read);
    // An unread candidate was already confirmed by the comparison above, and there is nothing to
    // dereference.
    if (!c) return;
    QCOMPARE(c->candidate, QString("c"));
    QCOMPARE(c->sdpMid.value_or("null"), mid);
    QCOMPARE(c->sdpMLineIndex.value_or(-1), line);
  }

  void describesShapes_data() {
    QTest::addColumn<QJsonObject>("payload");
    QTest::addColumn<QString>("text");
    // Keys come out sorted because QJsonObject keeps them so: the inner map was written type first
    // but prints as [sdp, type]. The closing type is the outer one, absent here although the
    // nested one is "offer".
    QTest::newRow("nested") << QJsonObject{{"sdp", QJsonObject{{"type", "offer"}, {"sdp", "abc"}}}, {"video", true}}
                            << "keys=[sdp, video]; sdp=Map[sdp, type] .sdp.len=3 .type=offer; type=null";
    QTest::newRow("flat") << QJsonObject{{"sdp", "abcd"}, {"type", "offer"}} << "keys=[sdp, type]; sdp=String len=4; type=offer";
    // For a list, len counts elements; for text, as in the row above, characters.
    QTest::newRow("sdp a list") << QJsonObject{{"sdp", QJsonArray{1, 2}}} << "keys=[sdp]; sdp=List len=2; type=null";
    QTest::newRow("empty") << QJsonObject{} << "keys=[]; sdp=null len=null; type=null";
  }
  void describesShapes() {
    QFETCH(QJsonObject, payload);
    QFETCH(QString, text);
    QCOMPARE(CallController::_describeShape(payload), text);
  }

  void sdpDiagnostics_data() {
    QTest::addColumn<QString>("sdp");  // "null": absent
    QTest::addColumn<QString>("text");
    const QString longText = QString(100, QLatin1Char('x'));
    QTest::newRow("short") << "v=0\r\n" << "type=answer len=5\nhead: v=0\r\n";
    // len reports the full 100 characters, so the log still shows the real size when the head is
    // cut to 90.
    QTest::newRow("cut at 90") << longText << "type=answer len=100\nhead: " + longText.left(90);
    QTest::newRow("absent") << "null" << "type=answer len=null\nhead: null";
  }
  void sdpDiagnostics() {
    QFETCH(QString, sdp);
    QFETCH(QString, text);
    SessionDescription d{sdp == "null" ? std::nullopt : std::optional<QString>(sdp), QStringLiteral("answer")};
    QCOMPARE(CallController::_sdpDiag(d), text);
  }

  void idsHaveTheirForms() {
    QCOMPARE(CallController::_newCallId(1700000000123, 0xffffffffu), QString("1700000000123-ffffffff"));
    // The second part is lower-case hex without padding, so 0x0a becomes "a", not "0a".
    QCOMPARE(CallController::_newCallId(1, 0x0au), QString("1-a"));
    QCOMPARE(CallController::newDeviceId(36, 35), QString("dev-10-z"));
    // Both parts are in base 36. 1048575 is 22*46656 + 17*1296 + 3*36 + 3, and the digits 22, 17,
    // 3, 3 are written m, h, 3, 3.
    QCOMPARE(CallController::newDeviceId(1, (1u << 20) - 1), QString("dev-1-mh33"));
  }

  void copyNeverClearsOptionals() {
    CallState s = CallState::idle();
    QCOMPARE(s, CallState{});
    s.peerId = 2;
    s.callId = "1-a";
    s.endReason = "x";
    // Members not named here stay empty, and copyWith reads empty as "keep the old value". An end
    // reason therefore survives a phase change, and a copy cannot be used to remove it.
    const CallState next = s.copyWith({.phase = CallPhase::Ended, .muted = true});
    QCOMPARE(next.peerId, std::optional<qint64>(2));
    QCOMPARE(next.callId, std::optional<QString>("1-a"));
    QCOMPARE(next.endReason, std::optional<QString>("x"));
    QCOMPARE(next.phase, CallPhase::Ended);
    QVERIFY(next.muted);
  }
};

// Creates the application object that the event loop and network requests need. The moc include
// after it is required because a Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(CallSignallingTest)
#include "tst_call_signalling.moc"
