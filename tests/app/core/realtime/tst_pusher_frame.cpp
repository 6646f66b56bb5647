/*
 * Exercises the functions that turn raw socket text into typed frames, build the outgoing frames
 * and compute the reconnect delay. They are called directly with literal bytes and numbers, so no
 * server, socket or clock takes part. A slot whose name ends in _data fills a table, and Qt Test
 * then runs the slot of the same name once per row, fetching the columns by name. The helpers for
 * names and data are tested alone first, then through parseFrame, whose result carries their
 * output.
 */
#include <QJsonDocument>
#include <QtTest>

#include "core/realtime/pusher_client.h"
#include "core/realtime/pusher_frame.h"

using namespace zelvo;
using Kind = pusher::IncomingFrame::Kind;

// Qt Test stores column values in a QVariant, so the enum must be known to the meta-type system
// before addColumn can use it.
Q_DECLARE_METATYPE(Kind)

class TestPusherFrame : public QObject {
  Q_OBJECT
 private slots:
  // The cut falls after the last separator of either kind. "App\Events.read" gives "read" and
  // "a.b\signal" gives "signal", so neither the dot nor the backslash may take precedence.
  void shortName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("bare") << "MessageSent" << "MessageSent";
    QTest::newRow("namespaced") << "App\\Events\\MessageSent" << "MessageSent";
    QTest::newRow("leading dot") << ".MessageSent" << "MessageSent";
    QTest::newRow("dotted") << "conversation.MessageSent" << "MessageSent";
    QTest::newRow("dot after backslash") << "App\\Events.read" << "read";
    QTest::newRow("backslash after dot") << "a.b\\signal" << "signal";
    // Nothing follows the last separator, so the result is empty and does not fall back to the
    // full name.
    QTest::newRow("trailing dot") << "MessageSent." << "";
    QTest::newRow("empty") << "" << "";
  }
  void shortName() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(pusher::shortName(name), expected);
  }

  // Three outcomes are told apart: an object is returned as it is, a readable value of another
  // type becomes an empty object, and text that is not JSON gives no value at all. In that last
  // case the expected column is only a filler.
  void decodeData_data() {
    QTest::addColumn<QJsonValue>("data");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QJsonObject>("expected");
    const QJsonObject obj{{"id", 7}};
    QTest::newRow("object") << QJsonValue(obj) << true << obj;
    QTest::newRow("text of object") << QJsonValue("{\"id\":7}") << true << obj;
    QTest::newRow("text of list") << QJsonValue("[1,2]") << true << QJsonObject();
    QTest::newRow("text of number") << QJsonValue("42") << true << QJsonObject();
    QTest::newRow("text of text") << QJsonValue("\"x\"") << true << QJsonObject();
    QTest::newRow("empty text") << QJsonValue("") << true << QJsonObject();
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << true << QJsonObject();
    QTest::newRow("null") << QJsonValue() << true << QJsonObject();
    QTest::newRow("number") << QJsonValue(5) << true << QJsonObject();
    QTest::newRow("list") << QJsonValue(QJsonArray{1}) << true << QJsonObject();
    QTest::newRow("text not json") << QJsonValue("{id:") << false << QJsonObject();
    // A decoder that wrapped the text in brackets to accept bare values such as 42 would read this
    // as a list of two, so exactly one value is demanded.
    QTest::newRow("two values") << QJsonValue("1,2") << false << QJsonObject();
    QTest::newRow("blank text") << QJsonValue("   ") << false << QJsonObject();
  }
  void decodeData() {
    QFETCH(QJsonValue, data);
    QFETCH(bool, valid);
    QFETCH(QJsonObject, expected);
    const auto decoded = pusher::decodeData(data);
    QCOMPARE(decoded.has_value(), valid);
    // A rejected row holds no value, and dereferencing an empty optional is undefined behaviour.
    if (valid) QCOMPARE(*decoded, expected);
  }

  // Ignored stands for frames that are malformed, Protocol for readable ones that carry no
  // application event.
  void parseFrame_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<Kind>("kind");
    QTest::newRow("not json") << QByteArray("hello") << Kind::Ignored;
    QTest::newRow("list") << QByteArray("[{\"event\":\"X\"}]") << Kind::Ignored;
    QTest::newRow("empty") << QByteArray("") << Kind::Ignored;
    QTest::newRow("event not text") << QByteArray("{\"event\":5}") << Kind::Ignored;
    QTest::newRow("event null") << QByteArray("{\"event\":null}") << Kind::Ignored;
    // A missing event is Protocol while an explicit null is Ignored, so a lookup must keep absent
    // and null apart.
    QTest::newRow("no event") << QByteArray("{\"data\":{}}") << Kind::Protocol;
    QTest::newRow("data text not json") << QByteArray("{\"event\":\"X\",\"data\":\"{oops\"}") << Kind::Ignored;
    QTest::newRow("channel not text") << QByteArray("{\"event\":\"X\",\"channel\":7}") << Kind::Ignored;
    QTest::newRow("channel null") << QByteArray("{\"event\":\"X\",\"channel\":null}") << Kind::Ignored;
    QTest::newRow("internal") << QByteArray("{\"event\":\"pusher_internal:member_added\",\"channel\":\"c\"}") << Kind::Protocol;
    QTest::newRow("subscription succeeded")
        << QByteArray("{\"event\":\"pusher_internal:subscription_succeeded\",\"channel\":\"c\",\"data\":\"{}\"}") << Kind::Protocol;
    QTest::newRow("error") << QByteArray("{\"event\":\"pusher:error\",\"data\":{\"code\":4009}}") << Kind::Protocol;
    QTest::newRow("pong") << QByteArray("{\"event\":\"pusher:pong\",\"data\":\"{}\"}") << Kind::Protocol;
    // The match is on "pusher" without a colon, so an event with such a name never comes out as
    // Event.
    QTest::newRow("pusher prefix") << QByteArray("{\"event\":\"pusherish\"}") << Kind::Protocol;
    QTest::newRow("ping") << QByteArray("{\"event\":\"pusher:ping\",\"data\":\"{}\"}") << Kind::Ping;
    // Bad data outweighs the event name: even a ping is dropped when its data text cannot be
    // decoded.
    QTest::newRow("ping with bad data") << QByteArray("{\"event\":\"pusher:ping\",\"data\":\"{\"}") << Kind::Ignored;
    QTest::newRow("established")
        << QByteArray("{\"event\":\"pusher:connection_established\",\"data\":\"{\\\"socket_id\\\":\\\"1.2\\\"}\"}")
        << Kind::ConnectionEstablished;
    QTest::newRow("established socket id number")
        << QByteArray("{\"event\":\"pusher:connection_established\",\"data\":{\"socket_id\":12}}") << Kind::Ignored;
    QTest::newRow("established without data")
        << QByteArray("{\"event\":\"pusher:connection_established\"}") << Kind::Ignored;
    QTest::newRow("event") << QByteArray("{\"event\":\"App\\\\Events\\\\MessageSent\",\"channel\":\"c\",\"data\":\"{}\"}")
                           << Kind::Event;
    // The channel may be absent, but the rows above reject one that is null or a number.
    QTest::newRow("event without channel") << QByteArray("{\"event\":\"signal\"}") << Kind::Event;
    // Twenty thousand open brackets must be turned down without exhausting the stack through
    // recursion.
    QTest::newRow("deep nesting") << QByteArray(20000, '[') << Kind::Ignored;
  }
  void parseFrame() {
    QFETCH(QByteArray, frame);
    QFETCH(Kind, kind);
    QCOMPARE(pusher::parseFrame(frame).kind, kind);
  }

  void parseEvent() {
    const auto f = pusher::parseFrame(
        QByteArray("{\"event\":\"App\\\\Events\\\\MessageDeleted\",\"channel\":\"private-conversation.4\",\"data\":\"{\\\"id\\\":9}\"}"));
    QCOMPARE(f.kind, Kind::Event);
    // The extra parentheses keep the preprocessor from splitting the braced value at its commas
    // into several macro arguments.
    QCOMPARE(f.event, (PusherEvent{"MessageDeleted", "private-conversation.4", QJsonObject{{"id", 9}}}));
    // With no channel the field is an empty string, and the number 7 as data becomes an empty
    // object.
    const auto bare = pusher::parseFrame(QByteArray("{\"event\":\"call\",\"data\":7}"));
    QCOMPARE(bare.event, (PusherEvent{"call", "", QJsonObject()}));
  }

  // The value is spliced into the frame as raw JSON, so 30 arrives as a number and "30" in quotes
  // as text. Only a positive whole number that fits is kept.
  void activityTimeout_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("expected");  // -1: not given
    QTest::newRow("30") << QByteArray("30") << 30;
    QTest::newRow("zero") << QByteArray("0") << -1;
    QTest::newRow("negative") << QByteArray("-5") << -1;
    QTest::newRow("fraction") << QByteArray("12.5") << -1;
    QTest::newRow("text") << QByteArray("\"30\"") << -1;
    QTest::newRow("huge") << QByteArray("1e300") << -1;
  }
  void activityTimeout() {
    QFETCH(QByteArray, value);
    QFETCH(int, expected);
    const QByteArray frame = "{\"event\":\"pusher:connection_established\",\"data\":{\"socket_id\":\"1.2\",\"activity_timeout\":" +
                             value + "}}";
    const auto f = pusher::parseFrame(frame);
    // An unusable timeout must not spoil the handshake: kind and socket id are still checked in
    // every row.
    QCOMPARE(f.kind, Kind::ConnectionEstablished);
    QCOMPARE(f.socketId, QString("1.2"));
    QCOMPARE(f.activityTimeoutSeconds.value_or(-1), expected);
  }

  void outgoingFrames() {
    // Parsing the frames back makes the comparison independent of the order of the keys.
    auto object = [](const QByteArray& b) { return QJsonDocument::fromJson(b).object(); };
    QCOMPARE(object(pusher::pingFrame()), (QJsonObject{{"event", "pusher:ping"}, {"data", QJsonObject()}}));
    QCOMPARE(object(pusher::pongFrame()), (QJsonObject{{"event", "pusher:pong"}, {"data", QJsonObject()}}));
    QCOMPARE(object(pusher::subscribeFrame("news")),
             (QJsonObject{{"event", "pusher:subscribe"}, {"data", QJsonObject{{"channel", "news"}}}}));
    QCOMPARE(object(pusher::subscribeFrame("private-user.7", QString("k:s"))),
             (QJsonObject{{"event", "pusher:subscribe"},
                          {"data", QJsonObject{{"channel", "private-user.7"}, {"auth", "k:s"}}}}));
    QCOMPARE(object(pusher::unsubscribeFrame("private-conversation.42")),
             (QJsonObject{{"event", "pusher:unsubscribe"}, {"data", QJsonObject{{"channel", "private-conversation.42"}}}}));
    // No key or value in a ping has a space, so one could only come from indented output.
    QVERIFY(!pusher::pingFrame().contains(' '));
  }

  // The rows fit min(3000 * 2^attempt, 60000) * (1 + 0.2 * jitter) in milliseconds. Attempt 4
  // gives 48000; attempt 5 would give 96000 and is capped at 60000.
  void reconnectDelay_data() {
    QTest::addColumn<int>("attempt");
    QTest::addColumn<double>("jitter");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("first, low") << 0 << -1.0 << qint64(2400);
    QTest::newRow("first") << 0 << 0.0 << qint64(3000);
    QTest::newRow("first, high") << 0 << 1.0 << qint64(3600);
    QTest::newRow("second") << 1 << 0.0 << qint64(6000);
    QTest::newRow("fifth") << 4 << 0.0 << qint64(48000);
    QTest::newRow("sixth capped") << 5 << 0.0 << qint64(60000);
    // The cap comes before the jitter, so the longest wait is 60000 * 1.2 = 72000.
    QTest::newRow("cap, high") << 10 << 1.0 << qint64(72000);
    // Doubling a thousand times would overflow an integer, so the cap has to hold for large
    // attempts too.
    QTest::newRow("far") << 1000 << 0.0 << qint64(60000);
    // 3000 * (1 + 0.2 * 0.0025) is 3001.5; truncating would give 3001.
    QTest::newRow("rounds half away") << 0 << 0.0025 << qint64(3002);  // 3001.5
  }
  void reconnectDelay() {
    QFETCH(int, attempt);
    QFETCH(double, jitter);
    QFETCH(qint64, expected);
    QCOMPARE(PusherClient::reconnectDelay(attempt, jitter).count(), expected);
  }
};

QTEST_GUILESS_MAIN(TestPusherFrame)
#include "tst_pusher_frame.moc"
