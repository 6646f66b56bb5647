// The group call's mesh against the local service: each party a signed-in
// client stack with the media fake and a manual clock; the other members of
// the room are played through the service's controls.
#include <QJsonArray>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtTest>

#include "core/realtime/realtime_service.h"
#include "features/auth/application/realtime_connection.h"
#include "features/calls/application/group/group_call_controller.h"
#include "features/calls/data/call_repository.h"
#include "local_service/routes/calls_testing.h"
#include "local_service/state/conversation_store.h"
#include "local_service/routes/group_calls.h"
#include "local_service/realtime/realtime_server.h"
#include "support/fake_webrtc.h"
#include "support/signed_in_client.h"
#include "support/stdout_capture.h"

using namespace zelvo;
using zelvo::test::FakePeerConnection;
using zelvo::test::FakeWebRtc;
using zelvo::test::ManualClock;
using zelvo::test::SignedInClient;
namespace calls_testing = local_service::calls_testing;
namespace group_calls = local_service::group_calls;
using PcState = zelvo::platform::PeerConnectionState;
using std::chrono::milliseconds;

namespace {

// Both the service's clock and each party's now() are this instant plus the manual clock's offset,
// so expiry in the room and time in the client move together, and only on advance().
const QDateTime kBase = QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC);

// One member of the room with a real client stack. The lambdas given to the controller hold a raw
// pointer to the client's container, so the controller must go before the client; the destructor
// sees to that.
struct Party {
  Party(local_service::LocalService& service, qint64 user, std::shared_ptr<ManualClock> sharedClock)
      : userId(user), clock(std::move(sharedClock)) {
    client = std::make_unique<SignedInClient>(service, user);
    webrtc = std::make_shared<FakeWebRtc>();
    ProviderContainer* c = client->container.get();
    GroupCallDeps deps;
    // Looked up at each call rather than once here; c stays valid as long as client does.
    deps.repository = [c] { return c->readShared(callRepositoryProvider); };
    deps.webrtc = webrtc;
    deps.timers = clock;
    auto clockRef = clock;
    deps.now = [clockRef] { return kBase.addMSecs(clockRef->now().count()); };
    deps.ownUserId = [user] { return std::optional<qint64>(user); };
    // The captured c lives in the closure and not in the coroutine's frame, so a suspended call
    // needs the function stored in the controller to stay alive.
    deps.subscribeConversation = [c](qint64 id) -> QCoro::Task<> {
      co_await c->read(realtimeServiceProvider).subscribeConversation(id);
    };
    calls = std::make_unique<GroupCallController>(std::move(deps));
    // The value is not used. Both reads happen in the constructor, so a Party handed to a test
    // already has its controller on the event stream.
    c->read(realtimeConnectionProvider);
    calls->listenTo(c->read(realtimeEventsProvider));
  }
  ~Party() { calls.reset(); }

  // Null when there is no leg for the peer. Tests compare the pointers to tell a kept leg from a
  // rebuilt one, and the shared pointer keeps a dropped connection alive so that its closed flag
  // can still be read.
  std::shared_ptr<FakePeerConnection> pcOf(qint64 peer) const {
    LegPtr leg = calls->legs().value(peer);
    return leg ? std::static_pointer_cast<FakePeerConnection>(leg->connection) : nullptr;
  }
  // In the order of the state's peers. The tests compare it with lists of one id, so they do not
  // depend on that order.
  QList<qint64> tileIds() const {
    QList<qint64> out;
    for (const auto& p : calls->state().peers) out << p.id;
    return out;
  }

  qint64 userId;
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<SignedInClient> client;
  std::shared_ptr<FakeWebRtc> webrtc;
  std::unique_ptr<GroupCallController> calls;
};

// The nesting is payload, then sdp, then type and text, the same path lowerIdOffers reads back
// from a posted offer. The text has an audio and a video section.
QJsonObject sdpPayload(const char* type) {
  return QJsonObject{{"sdp", QJsonObject{{"type", type}, {"sdp", "v=0\nm=audio 9 RTP 111\nm=video 9 RTP 96\n"}}}};
}
QJsonObject icePayload(int n) {
  return QJsonObject{{"candidate", QJsonObject{{"candidate", QStringLiteral("candidate:%1 1 udp 1 127.0.0.1 %2 typ host").arg(n).arg(40000 + n)},
                                               {"sdpMid", "0"},
                                               {"sdpMLineIndex", 0}}}};
}

}  // namespace

// One service and one clock serve the whole run, while each test, and each data row, gets a new
// group and its own parties. The clock is not set back between tests, so they must count on
// relative advances and not on absolute times.
class GroupCallTest : public QObject {
  Q_OBJECT

  std::unique_ptr<local_service::LocalService> _service;
  std::shared_ptr<ManualClock> _clock;
  // Sorted ascending and starting with 1, so for user 1 every other entry is a higher id.
  QList<qint64> _users;
  qint64 _group = 0;
  // How many parties each user has had so far in the run. The second party of user 5 waits for a
  // count of 2, so that the first one's subscription is not taken for its own.
  QHash<qint64, int> _listening;

  // Returns once the user's own channel is subscribed, because a signal sent before that would
  // find nobody listening. A timeout only warns and the test goes on.
  std::unique_ptr<Party> party(qint64 user) {
    auto p = std::make_unique<Party>(*_service, user, _clock);
    // QVERIFY returns void and cannot be used in a function with a result, so a failed sign-in
    // ends the whole program.
    if (!p->client->signedIn()) qFatal("not signed in");
    const int want = ++_listening[user];
    auto* server = local_service::RealtimeServer::of(*_service);
    if (!QTest::qWaitFor([&] { return server->subscribeCount(RealtimeService::userChannel(user)) >= want; }, test::deadline(10000)))
      qWarning("user %lld did not subscribe", qlonglong(user));
    return p;
  }

  // A fresh group of every demo user, so each test has a room of its own.
  qint64 newGroup() {
    local_service::DemoConversation c;
    c.type = QStringLiteral("group");
    c.name = QStringLiteral("Созвон");
    for (qint64 id : _users) c.members.append(local_service::DemoMember{id});
    return _service->state().conversations.addConversation(std::move(c)).id;
  }

  // Zero for from or to means anyone; real ids start at 1. posted("offer", 5) counts the offers of
  // 5 to all peers, posted("offer", 5, 9) only those to 9.
  QJsonArray posted(const QString& type, qint64 from = 0, qint64 to = 0) {
    QJsonArray out;
    for (const QJsonValue& v : calls_testing::postedSignals(*_service)) {
      const QJsonObject o = v.toObject();
      // Late posts of an earlier test carry its own call id.
      if (o.value("type").toString() != type || o.value("callId").toString() != QStringLiteral("call-%1").arg(_group)) continue;
      if (from && o.value("fromId").toInteger() != from) continue;
      if (to && o.value("to").toInteger() != to) continue;
      out.append(o);
    }
    return out;
  }

  // Joins with the others already seated (pinned) in the room.
  void joinWith(Party& p, const QList<qint64>& others) {
    // Seated before the join, so the client meets the others in the room it enters.
    group_calls::setRoom(*_service, _group, others);
    p.calls->join(_group, QStringLiteral("Созвон"));
    // The running heartbeat is taken as the sign of a finished join; legs may still be in
    // creation, hence the further waits in the tests. A timeout here returns from this helper
    // only, and the calling test continues.
    QTRY_VERIFY(p.calls->heartbeatRunning());
  }
  // Sends as another member, who needs no client of their own. It does not wait for delivery, so
  // callers poll for the effect. The default payload is Undefined, which is not the same as a JSON
  // null; hangup and reset use it.
  void say(Party& to, qint64 from, const QString& type, const QJsonValue& payload = QJsonValue::Undefined) {
    group_calls::sendGroupSignal(*_service, _group, from, to.userId, type, payload);
  }

 private slots:
  void initTestCase() {
    _service = std::make_unique<local_service::LocalService>();
    QVERIFY(_service->start());
    for (const auto& u : _service->state().users) _users << u.id;
    std::sort(_users.begin(), _users.end());
    // Eleven because capCountsCreations seats ten others beside user 1. The size is tested first,
    // so first() is not reached on an empty list. A skip here skips every test.
    if (_users.size() < 11 || _users.first() != 1) QSKIP("the demo needs users 1 to 11");
    _clock = std::make_shared<ManualClock>();
    auto clockRef = _clock;
    // Set before any party exists, so no join is stamped with another clock.
    group_calls::setClock(*_service, [clockRef] { return kBase.addMSecs(clockRef->now().count()); });
  }
  // Runs before each data row too. Faults left unused by an earlier test are removed here, and the
  // new group gives the row a call id that posted() can filter by.
  void init() {
    calls_testing::clear(*_service);
    _service->clearFaults();
    _group = newGroup();
  }
  void cleanupTestCase() { _service.reset(); }

  // ---- who offers ----

  void lowerIdOffers_data() {
    QTest::addColumn<qint64>("me");
    QTest::addColumn<qint64>("other");
    QTest::newRow("5 offers to 9") << qint64(5) << qint64(9);
    QTest::newRow("9 waits for 5") << qint64(9) << qint64(5);
  }
  // Both sides make a leg as soon as they see each other; the ids decide only who speaks first.
  // With 5 and 9, 5 posts the offer and 9 sits on its leg until one comes.
  void lowerIdOffers() {
    QFETCH(qint64, me);
    QFETCH(qint64, other);
    auto p = party(me);
    joinWith(*p, {other});
    QTRY_COMPARE(p->calls->legs().size(), 1);
    QCOMPARE(p->tileIds(), QList<qint64>{other});
    auto pc = p->pcOf(other);
    if (me < other) {
      QTRY_COMPARE(posted("offer", me, other).size(), 1);
      // No camera needed for the section: sendrecv video in every offer.
      QVERIFY(pc->calls.contains("addTrack:video"));
      QCOMPARE(posted("offer", me, other).first().toObject()["payload"].toObject()["sdp"].toObject()["type"].toString(),
               QString("offer"));
    } else {
      // That something does not happen can only be checked after giving it time to happen.
      QTest::qWait(100);
      QCOMPARE(posted("offer", me).size(), 0);
      say(*p, other, "offer", sdpPayload("offer"));
      QTRY_COMPARE(posted("answer", me, other).size(), 1);
      QVERIFY(pc->calls.contains("setRemoteDescription:offer"));
      // The first offer is answered on the connection that was waiting for it, not on a new one.
      QCOMPARE(p->pcOf(other), pc);
    }
  }

  // With no camera there is no track to add, so a sendrecv transceiver holds the video section
  // open. A camera turned on later is put on its sender, which needs no new negotiation: the count
  // of offers stays at 1.
  void offerWithoutCameraCarriesVideo() {
    auto p = party(5);
    p->webrtc->hasCamera = false;
    joinWith(*p, {9});
    QTRY_COMPARE(posted("offer", 5, 9).size(), 1);
    QVERIFY(p->calls->state().hasLocalVideo == false);
    QVERIFY(p->pcOf(9)->calls.contains("addTransceiver:video:sendrecv"));
    p->webrtc->hasCamera = true;
    // The camera turned on later reaches the leg without a new offer.
    p->calls->toggleCamera();
    QTRY_VERIFY(p->calls->state().hasLocalVideo);
    QCOMPARE(posted("offer", 5, 9).size(), 1);
    QVERIFY(p->pcOf(9)->fakeTransceivers.first()->fakeSender->track() != nullptr);
  }

  // ---- the roster ----

  void rosterSkipsOwnAndBadIds() {
    // Of the four entries only 4 gets a leg: 2 is the party itself, "3" is a string and is not
    // converted, and the third has no id. 4 comes without a name, so its tile shows a dash.
    auto p = party(2);
    joinWith(*p, {});
    PusherEvent e{"call", RealtimeService::conversationChannel(_group),
                  QJsonObject{{"participants", QJsonArray{QJsonObject{{"id", 2}}, QJsonObject{{"id", "3"}},
                                                           QJsonObject{{"name", "x"}}, QJsonObject{{"id", 4}}}}}};
    p->calls->_onEvent(e);
    QTRY_COMPARE(p->calls->legs().size(), 1);
    QCOMPARE(p->tileIds(), QList<qint64>{4});
    QCOMPARE(p->calls->state().peers.first().name, QString("—"));
  }

  // Seven legs at most, though the roster keeps all ten. If only finished legs counted, ten
  // creations could start side by side before the first one ended.
  void capCountsCreations() {
    auto p = party(1);
    QList<qint64> ten;
    for (int i = 1; i <= 10; ++i) ten << _users[i];
    joinWith(*p, ten);
    // Every creation counts while it runs: never more than seven at any time.
    QCOMPARE(p->calls->legs().size() + p->calls->creatingCount(), 7);
    QTRY_COMPARE(p->calls->legs().size(), 7);
    QCOMPARE(p->calls->rosterIds().size(), 10);
    // Concurrent offers from the rest find no place.
    for (int i = 8; i <= 10; ++i) say(*p, _users[i], "offer", sdpPayload("offer"));
    QTest::qWait(300);
    QCOMPARE(p->calls->legs().size(), 7);
    // A freed place goes to a waiting participant at the next sync.
    say(*p, _users[1], "hangup");
    // The hangup alone leaves six; the place is filled when setRoom below makes the service
    // announce the roster again.
    QTRY_COMPARE(p->calls->legs().size(), 6);
    group_calls::setRoom(*_service, _group, ten);
    QTRY_COMPARE(p->calls->legs().size(), 7);
  }

  // A leg's renderer handed to QML stays the leg's: neither a collection
  // nor the engine's end deletes it, which the leg would then do again.
  void rendererHandedToQmlStaysTheLegs() {
    // Qt's QML engine may take ownership of a parentless QObject returned from an invokable
    // method, so the test looks for a deletion at both points where the engine could do it.
    auto p = party(5);
    joinWith(*p, {9});
    QTRY_COMPARE(p->calls->legs().size(), 1);
    // A QPointer turns null when its object is deleted, so it can be tested without touching freed
    // memory.
    QPointer<QObject> renderer = p->calls->legs().value(9)->renderer.get();
    QVERIFY(renderer);
    {
      QQmlEngine engine;
      engine.rootContext()->setContextProperty(QStringLiteral("call"), p->calls.get());
      QQmlComponent component(&engine);
      component.setData("import QtQml\nQtObject { property bool shown: call.rendererOf(9) !== null }", QUrl());
      std::unique_ptr<QObject> probe(component.create());
      QVERIFY2(probe, qPrintable(component.errorString()));
      QVERIFY(probe->property("shown").toBool());
      engine.collectGarbage();
      // Deletion by the collector can be deferred; flushing those events makes it show here and
      // not at some later point.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY(renderer);
    }
    QVERIFY(renderer);
    QCOMPARE(p->calls->legs().value(9)->renderer.get(), renderer.data());
  }

  // A roster entry says nothing of video, so the tile must be updated in place: building it anew
  // from the entry would lose the flag set by the delivered track.
  void renameKeepsVideo() {
    auto p = party(5);
    joinWith(*p, {9});
    QTRY_COMPARE(p->calls->legs().size(), 1);
    auto pc = p->pcOf(9);
    auto track = std::make_shared<zelvo::test::FakeTrack>(platform::MediaKind::Video);
    pc->deliverTrack(platform::TrackEvent{track, {}, nullptr, nullptr});
    QTRY_VERIFY(p->calls->state().peers.first().hasVideo);
    p->calls->_onEvent(PusherEvent{"call", RealtimeService::conversationChannel(_group),
                                   QJsonObject{{"participants", QJsonArray{QJsonObject{{"id", 9}, {"name", "Новое имя"}, {"avatar", "a.png"}}}}}});
    QCOMPARE(p->calls->state().peers.first().name, QString("Новое имя"));
    QCOMPARE(p->calls->state().peers.first().avatar, std::optional<QString>("a.png"));
    QVERIFY(p->calls->state().peers.first().hasVideo);
  }

  // Kept means the leg is still there 41 s after the first roster without the peer.
  void missingPeer_data() {
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("returns");
    QTest::addColumn<bool>("kept");
    QTest::newRow("connected stays") << true << false << true;
    QTest::newRow("unconnected goes after 40 s") << false << false << false;
    QTest::newRow("return clears the mark") << false << true << true;
  }
  // With the roster empty at 0 s, an unconnected 9 is marked missing and a connected one is not. A
  // return at 15 s clears the mark. The last roster comes at 15 + 16 + 10 = 41 s, past the 40 s
  // limit, so a 9 still marked is dropped then.
  void missingPeer() {
    QFETCH(bool, connected);
    QFETCH(bool, returns);
    QFETCH(bool, kept);
    auto p = party(5);
    joinWith(*p, {9});
    QTRY_COMPARE(p->calls->legs().size(), 1);
    if (connected) p->pcOf(9)->setState(PcState::Connected);
    auto sync = [&](QJsonArray list) {
      p->calls->_onEvent(PusherEvent{"call", RealtimeService::conversationChannel(_group), QJsonObject{{"participants", list}}});
    };
    // From here on the test does not wait for events: the service still seats 9, and a roster
    // arriving from it could clear the mark.
    sync({});
    QCOMPARE(p->calls->isMissing(9), !connected);
    _clock->advance(milliseconds(15000));
    if (returns) sync({QJsonObject{{"id", 9}}});
    QCOMPARE(p->calls->isMissing(9), !connected && !returns);
    _clock->advance(milliseconds(16000));  // watchdog fires at 20 s (not connected: rebuilt, mark kept)
    _clock->advance(milliseconds(10000));
    if (!returns) sync({});
    else sync({QJsonObject{{"id", 9}}});
    QCOMPARE(p->calls->legs().contains(9), kept);
  }

  // ---- offers, glare and candidates ----

  void offerDecisions_data() {
    // The line column is a piece of the controller's log output, so the two texts must change
    // together.
    QTest::addColumn<qint64>("me");
    QTest::addColumn<qint64>("sender");
    QTest::addColumn<bool>("remoteOffer");  // the leg is in have-remote-offer
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("repeat in have-remote-offer") << qint64(9) << qint64(5) << true << "дубль offer" << false;
    QTest::newRow("higher id on existing leg") << qint64(5) << qint64(9) << false << "glare от старого клиента" << false;
    QTest::newRow("lower id replaces the leg") << qint64(9) << qint64(5) << false << "свежий offer" << true;
  }
  // Only an offer from the lower id on a leg that has already been negotiated replaces it. A
  // repeat while the first is still being handled, or one from the higher id, leaves the leg alone
  // and gets no answer.
  void offerDecisions() {
    QFETCH(qint64, me);
    QFETCH(qint64, sender);
    QFETCH(bool, remoteOffer);
    QFETCH(QString, line);
    QFETCH(bool, replaced);
    auto p = party(me);
    joinWith(*p, {sender});
    QTRY_COMPARE(p->calls->legs().size(), 1);
    auto before = p->pcOf(sender);
    // A waiting leg would simply take the first offer, so one full round comes first; the second
    // offer is then the one that replaces. That makes two answers in total.
    if (replaced) {  // a leg that already took an offer
      say(*p, sender, "offer", sdpPayload("offer"));
      QTRY_COMPARE(posted("answer", me, sender).size(), 1);
      QCOMPARE(p->pcOf(sender), before);
    }
    // The state is forced on the fake, as if an offer had been applied and its answer not yet set.
    if (remoteOffer) before->setSignaling(platform::SignalingState::HaveRemoteOffer);
    // Started after the setup, so that lines printed by the first round cannot match.
    zelvo::test::StdoutCapture out;
    say(*p, sender, "offer", sdpPayload("offer"));
    if (replaced) {
      // The old leg may be gone before the new one is there, so a null connection must not count
      // as a different one.
      QTRY_VERIFY(p->pcOf(sender) && p->pcOf(sender) != before);
      QTRY_COMPARE(posted("answer", me, sender).size(), 2);
      QVERIFY(before->closed);
    } else {
      QTest::qWait(200);
      QCOMPARE(p->pcOf(sender), before);
      QCOMPARE(posted("answer", me, sender).size(), 0);
    }
    QVERIFY2(out.text().contains("[gcall] onOffer(" + QString::number(sender) + "): " + line), qPrintable(line));
  }

  // A peer can also become known by a roster change after the join, and the lower id then offers
  // just as it does to those found in the room.
  void offerFromHigherIdWithoutLeg() {
    auto p = party(5);
    joinWith(*p, {});
    group_calls::setRoom(*_service, _group, {9});  // the roster names 9 ...
    QTRY_COMPARE(p->calls->legs().size(), 1);      // ... and 5 offers
    QTRY_COMPARE(posted("offer", 5, 9).size(), 1);
  }

  // The counterpart of participantMissingFromStaleRosterIsChecked: there the room knows the sender
  // and the offer is answered, here it does not and the offer is dropped with a log line.
  void nonParticipantOfferDropped() {
    auto p = party(5);
    joinWith(*p, {9});
    QTRY_COMPARE(p->calls->legs().size(), 1);
    zelvo::test::StdoutCapture out;
    say(*p, 3, "offer", sdpPayload("offer"));  // 3 is not in the room
    // Long enough for a question to the service about the sender, as well as for the signal
    // itself.
    QTest::qWait(500);
    QVERIFY(out.text().contains("[gcall] onOffer(3): не участник звонка — игнор"));
    QCOMPARE(p->calls->legs().size(), 1);
    QCOMPARE(posted("answer", 5, 3).size(), 0);
  }

  // The client's own roster may lag behind the room, so an offer from an id it does not know is
  // not refused on that roster alone.
  void participantMissingFromStaleRosterIsChecked() {
    auto p = party(9);
    joinWith(*p, {});
    // Must come before setRoom, whose announcement is the one to be lost.
    group_calls::dropNextCall(*_service);
    group_calls::setRoom(*_service, _group, {5, 9});  // the "call" is lost; the room knows 5
    say(*p, 5, "offer", sdpPayload("offer"));
    QTRY_COMPARE(posted("answer", 9, 5).size(), 1);
  }

  // 40 is the limit on candidates held for one peer; the second row goes one past it.
  void earlyCandidates_data() {
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("held");
    QTest::newRow("40") << 40 << 40;
    QTest::newRow("41") << 41 << 40;
  }
  // Candidates may arrive before there is a leg or a remote description to add them to. They are
  // held by sender and handed over in order after the offer. At the limit the newcomer is dropped:
  // of 41, numbers 0 to 39 remain and 40 is lost.
  void earlyCandidates() {
    QFETCH(int, sent);
    QFETCH(int, held);
    auto p = party(9);
    joinWith(*p, {});
    // Handed straight to the controller, so all have been taken in when the loop ends and the
    // count can be compared without waiting.
    for (int i = 0; i < sent; ++i)
      p->calls->_onEvent(PusherEvent{"signal", RealtimeService::userChannel(9),
                                     QJsonObject{{"type", "ice"}, {"callId", p->calls->callId()}, {"fromId", 5}, {"payload", icePayload(i)}}});
    QCOMPARE(p->calls->earlyCandidateCount(5), held);
    // Names 5 in the roster; as the higher id, 9 makes a leg and waits, still without a remote
    // description.
    group_calls::setRoom(*_service, _group, {5, 9});
    QTRY_COMPARE(p->calls->legs().size(), 1);
    say(*p, 5, "offer", sdpPayload("offer"));
    QTRY_COMPARE(p->pcOf(5)->candidates.size(), held);
    QCOMPARE(p->pcOf(5)->candidates.first().candidate, icePayload(0)["candidate"].toObject()["candidate"].toString());
    QCOMPARE(p->pcOf(5)->candidates.last().candidate, icePayload(held - 1)["candidate"].toObject()["candidate"].toString());
  }

  // ---- watchdog, reset, connection states ----

  void watchdog_data() {
    QTest::addColumn<qint64>("me");
    QTest::addColumn<qint64>("other");
    QTest::newRow("lower id re-offers") << qint64(5) << qint64(9);
    QTest::newRow("higher id asks by reset") << qint64(9) << qint64(5);
  }
  // A leg not connected after 20 s is closed. The lower id then makes a new one and offers again.
  // The higher id does not offer, so it posts a reset to ask the other side for a fresh offer.
  void watchdog() {
    QFETCH(qint64, me);
    QFETCH(qint64, other);
    auto p = party(me);
    joinWith(*p, {other});
    QTRY_COMPARE(p->calls->legs().size(), 1);
    auto first = p->pcOf(other);
    // For the higher id the expected count is 0, which passes at once.
    QTRY_COMPARE(posted("offer", me).size(), me < other ? 1 : 0);
    // Just past the 20 s limit and short of the 25 s heartbeat. The close happens within
    // advance(), so it is checked without waiting.
    _clock->advance(milliseconds(20001));
    QVERIFY(first->closed);
    if (me < other) {
      QTRY_COMPARE(posted("offer", me, other).size(), 2);
      QVERIFY(p->pcOf(other) && p->pcOf(other) != first);
    } else {
      // Dropped at once; a roster refresh while the reset goes out may
      // rightly make a fresh leg that waits for the other's offer.
      QCOMPARE(p->calls->legs().size(), 0);
      QTRY_COMPARE(posted("reset", me, other).size(), 1);
      QVERIFY(p->pcOf(other) != first);
    }
  }

  // A reset asks the offering side to start over. 9 is not that side towards 5, so its leg must
  // stay as it is.
  void resetFromLowerIgnored() {
    auto p = party(9);
    joinWith(*p, {5});
    QTRY_COMPARE(p->calls->legs().size(), 1);
    auto pc = p->pcOf(5);
    say(*p, 5, "reset");
    QTest::qWait(200);
    QCOMPARE(p->pcOf(5), pc);
  }

  void connectionStates_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("rebuilt");
    QTest::newRow("disconnected kept") << int(PcState::Disconnected) << false;
    QTest::newRow("failed rebuilt") << int(PcState::Failed) << true;
  }
  // In WebRTC a disconnected state can recover by itself, so the leg is kept; a failed one does
  // not, so it is rebuilt. The tile must outlast the rebuild in both rows.
  void connectionStates() {
    QFETCH(int, state);
    QFETCH(bool, rebuilt);
    auto p = party(5);
    joinWith(*p, {9});
    QTRY_COMPARE(p->calls->legs().size(), 1);
    auto pc = p->pcOf(9);
    pc->setState(PcState::Connected);
    pc->setState(PcState(state));
    if (rebuilt) QTRY_VERIFY(p->pcOf(9) && p->pcOf(9) != pc);
    else QCOMPARE(p->pcOf(9), pc);
    QCOMPARE(p->tileIds(), QList<qint64>{9});
  }

  // The same failure as in connectionStates, but the roster no longer names the peer, so the leg
  // is dropped instead of rebuilt and the count of offers stays at the first one.
  void failedLegOfDepartedPeerIsDropped() {
    auto p = party(5);
    joinWith(*p, {9});
    QTRY_COMPARE(p->calls->legs().size(), 1);
    auto pc = p->pcOf(9);
    pc->setState(PcState::Connected);
    group_calls::setRoom(*_service, _group, {});
    // Time for the empty roster to arrive; otherwise the checks below would pass before it was
    // handled.
    QTest::qWait(400);
    QCOMPARE(p->calls->isMissing(9), false);  // connected: kept
    QCOMPARE(p->calls->legs().size(), 1);
    pc->setState(PcState::Failed);   // the liveness check gave up on it
    QTRY_COMPARE(p->calls->legs().size(), 0);
    QTest::qWait(100);
    QCOMPARE(posted("offer", 5, 9).size(), 1);  // not called again
  }

  // Unlike an absence from the roster, a hangup is explicit and has no 40 s of grace, even though
  // the room still seats 9.
  void hangupRemovesAtOnce() {
    auto p = party(5);
    joinWith(*p, {9, 7});
    QTRY_COMPARE(p->calls->legs().size(), 2);
    say(*p, 9, "hangup");
    QTRY_COMPARE(p->tileIds(), QList<qint64>{7});
  }

  // ---- joining and leaving ----

  void noMedia() {
    // A missing microphone does not stop the join; the party enters muted and without video. The
    // mute flag can still be switched, and the camera is then requested with audio left out.
    auto p = party(5);
    p->webrtc->hasMicrophone = false;
    joinWith(*p, {9});
    QVERIFY(p->calls->state().muted);
    QVERIFY(!p->calls->state().hasLocalVideo);
    p->calls->toggleMute();
    QVERIFY(!p->calls->state().muted);
    p->calls->toggleCamera();
    QTRY_VERIFY(p->calls->state().hasLocalVideo);
    QCOMPARE(p->webrtc->userMediaRequests.last().audio, false);
  }

  void leaveDuringJoin_data() {
    QTest::addColumn<int>("delayMs");
    QTest::newRow("before the first wait ends") << 0;
    QTest::newRow("a little later") << 5;
  }
  // state().isHeld() is true as soon as join() returns, so leave() can come while the join's
  // requests are still running. The join must not finish afterwards and bring back a heartbeat, a
  // leg or a seat in the room.
  void leaveDuringJoin() {
    QFETCH(int, delayMs);
    auto p = party(5);
    group_calls::setRoom(*_service, _group, {9});
    p->calls->join(_group, "Созвон");
    QVERIFY(p->calls->state().isHeld());
    if (delayMs) QTest::qWait(delayMs);
    // The delay is real time, so the join may win the race; then there is nothing left to test.
    if (p->calls->heartbeatRunning()) QSKIP("the join finished before the leave");
    p->calls->leave();
    QTRY_VERIFY(!p->calls->state().isHeld());
    // Leaves room for a late reply to the join, which could put 5 back in the room.
    QTest::qWait(300);
    QVERIFY(!p->calls->heartbeatRunning());
    QCOMPARE(p->calls->legs().size(), 0);
    for (const QJsonValue& v : group_calls::participants(*_service, _group)) QVERIFY(v.toObject()["id"].toInteger() != 5);
  }

  // The clock stands still between the two joins, so a heartbeat left over from the first would
  // come due at the same moment and make it joins + 2.
  void leaveAndRejoinRunOneHeartbeat() {
    auto p = party(5);
    joinWith(*p, {9});
    p->calls->leave();
    QTRY_VERIFY(!p->calls->state().isHeld());
    joinWith(*p, {9});
    // One beat every 25 s: the room keeps us, and only one timer runs.
    const QString join = QStringLiteral("/api/v1/calls/%1/join").arg(_group);
    const int joins = _service->requestCount(join);
    const int timers = _clock->activeCount();
    _clock->advance(milliseconds(25000));
    QTRY_COMPARE(_service->requestCount(join), joins + 1);
    // The wait above ends at the first request; a second one could still be on its way.
    QTest::qWait(100);
    QCOMPARE(_service->requestCount(join), joins + 1);
    QCOMPARE(_clock->activeCount(), timers);
  }

  // A beat goes to the same join address, so one that lands after the leave would seat 5 again.
  // The leave is called with no wait in between, so the beat's reply comes back to a call already
  // ended.
  void heartbeatReplyAfterLeaveLeavesAgain() {
    auto p = party(5);
    joinWith(*p, {9});
    _clock->advance(milliseconds(25000));  // the beat is on its way
    p->calls->leave();
    QTRY_VERIFY(!p->calls->state().isHeld());
    QTest::qWait(300);
    for (const QJsonValue& v : group_calls::participants(*_service, _group)) QVERIFY(v.toObject()["id"].toInteger() != 5);
  }

  // Checked right after the call, as the second join must be turned away before it changes the id
  // or the title.
  void joinWhileHeldChangesNothing() {
    auto p = party(5);
    joinWith(*p, {9});
    const qint64 other = newGroup();
    p->calls->join(other, "Другая");
    QCOMPARE(p->calls->state().conversationId, std::optional<qint64>(_group));
    QCOMPARE(p->calls->state().title, QString("Созвон"));
  }

  // No group has this id. The state must not stay held after the error, or later joins would be
  // ignored as in joinWhileHeldChangesNothing.
  void failedJoinReturnsToIdle() {
    auto p = party(5);
    zelvo::test::StdoutCapture out;
    p->calls->join(999999, "Нет такой");
    QTRY_VERIFY(!p->calls->state().isHeld());
    const QString text = out.text();
    QVERIFY(text.contains("[gcall] join failed: "));
    QVERIFY2(text.contains("ApiException"), qPrintable(text));
  }

  // The service's list is used as it is, an empty one too (no STUN server);
  // the build's fallback only when there is no list to be had.
  void iceServersFallback_data() {
    QTest::addColumn<QJsonValue>("reply");
    QTest::addColumn<int>("failStatus");
    QTest::addColumn<QStringList>("used");
    QTest::addColumn<bool>("fellBack");
    // Also the reply of the last row, where the 503 keeps it from being used: the failed request
    // alone brings the fallback.
    const QJsonArray turn{QJsonObject{{"urls", "turn:127.0.0.1:3478"}}};
    QTest::newRow("the service's list") << QJsonValue(turn) << 0 << QStringList{"turn:127.0.0.1:3478"} << false;
    QTest::newRow("an empty list: no STUN") << QJsonValue(QJsonArray()) << 0 << QStringList{} << false;
    QTest::newRow("no list in the reply") << QJsonValue("not a list") << 0 << QStringList{"stun:127.0.0.1:9"} << true;
    QTest::newRow("the request failed") << QJsonValue(turn) << 503 << QStringList{"stun:127.0.0.1:9"} << true;
  }
  // The reply, the fault and the settings are all in place before the join. What counts is the
  // configuration the connection was really created with, not only the log line.
  void iceServersFallback() {
    QFETCH(QJsonValue, reply);
    QFETCH(int, failStatus);
    QFETCH(QStringList, used);
    QFETCH(bool, fellBack);
    calls_testing::setIceServers(*_service, reply);
    if (failStatus) _service->failNext(failStatus, {}, "/api/v1/calls/ice-servers");
    auto p = party(5);
    platform::WebRtcSettings settings;
    settings.fallbackStunUrl = QStringLiteral("stun:127.0.0.1:9");
    p->webrtc->setSettings(settings);
    zelvo::test::StdoutCapture out;
    joinWith(*p, {9});
    QCOMPARE(out.text().contains("— STUN fallback"), fellBack);
    QTRY_COMPARE(p->webrtc->peers.size(), 1);
    QStringList urls;
    for (const auto& s : p->webrtc->peers.first()->configuration.iceServers) urls << s.urls;
    QCOMPARE(urls, used);
    // The service is shared by all tests, so the list is set back to an empty one for those that
    // follow.
    calls_testing::setIceServers(*_service, QJsonArray());
  }

  // Two rounds of join and leave add one holder, not two or none: the subscription outlives the
  // leave and is not taken again at the next join.
  void channelHeldOncePerConversation() {
    auto p = party(5);
    auto& realtime = p->client->container->read(realtimeServiceProvider);
    const int before = realtime.holders(_group);
    joinWith(*p, {9});
    p->calls->leave();
    QTRY_VERIFY(!p->calls->state().isHeld());
    joinWith(*p, {9});
    p->calls->leave();
    QTRY_VERIFY(!p->calls->state().isHeld());
    QCOMPARE(realtime.holders(_group), before + 1);
  }

  // An ended session takes the way of a normal leave, so the peer is told by a hangup and need not
  // wait for a timeout.
  void sessionEndLeaves() {
    auto p = party(5);
    joinWith(*p, {9});
    p->calls->onSessionChanged(std::nullopt);
    QTRY_VERIFY(!p->calls->state().isHeld());
    QTRY_COMPARE(posted("hangup", 5, 9).size(), 1);
  }

  // ---- the service's room ----

  void roomFollowsJoinsAndExpiry() {
    // Two real clients and no pinned seats, so who is in the room depends only on their joins and
    // heartbeats.
    auto a = party(5);
    auto b = party(9);
    a->calls->join(_group, "Созвон");
    QTRY_VERIFY(a->calls->heartbeatRunning());
    b->calls->join(_group, "Созвон");
    QTRY_VERIFY(b->calls->heartbeatRunning());
    QTRY_COMPARE(a->calls->legs().size(), 1);
    QTRY_COMPARE(group_calls::participants(*_service, _group).size(), 2);
    QVERIFY(_service->state().conversations.conversation(_group)->hasActiveCall);
    // Destroying the controller stops its heartbeats and leaves the seat behind. The destructor of
    // Party copes with the pointer being null already.
    b->calls.reset();  // vanished without leaving
    _clock->advance(milliseconds(61000));  // a's heartbeats keep it in
    // a's beats came due during the advance, but their requests need this time to reach the
    // service. Expiring before that could remove a together with b.
    QTest::qWait(400);
    group_calls::expireNow(*_service);
    QCOMPARE(group_calls::participants(*_service, _group).size(), 1);
    a->calls->leave();
    QTRY_COMPARE(group_calls::participants(*_service, _group).size(), 0);
    QVERIFY(!_service->state().conversations.conversation(_group)->hasActiveCall);
  }

  // 5 is not among the two members, so the service refuses the join and the client goes back to
  // idle with nobody seated.
  void joinIsForMembersOnly() {
    auto p = party(5);
    local_service::DemoConversation c;
    c.type = "group";
    c.name = "Чужая";
    c.members = {local_service::DemoMember{1}, local_service::DemoMember{2}};
    const qint64 other = _service->state().conversations.addConversation(std::move(c)).id;
    p->calls->join(other, "Чужая");
    QTRY_VERIFY(!p->calls->state().isHeld());
    QCOMPARE(group_calls::participants(*_service, other).size(), 0);
  }

  // ---- diagnostics ----

  void debugStatsFromReports() {
    // Video bytes and frames come from the RTP reports, whether they name the medium by kind or by
    // mediaType; the candidate pair's bytesSent of 1 is left out. The audio part tells two gaps
    // apart: a report without a byte count gives null, no report at all gives a dash.
    auto p = party(5);
    joinWith(*p, {9});
    QTRY_COMPARE(p->calls->legs().size(), 1);
    auto pc = p->pcOf(9);
    pc->setState(PcState::Connected);
    pc->stats = {platform::StatsReport{"a", "outbound-rtp", {{"kind", "video"}, {"bytesSent", 100}, {"framesEncoded", 7}}},
                 platform::StatsReport{"b", "inbound-rtp", {{"mediaType", "video"}, {"bytesReceived", 200}}},
                 platform::StatsReport{"c", "inbound-rtp", {{"kind", "audio"}}},
                 platform::StatsReport{"d", "candidate-pair", {{"bytesSent", 1}}}};
    QStringList lines;
    // The lambda captures nothing because it is destroyed at the end of this statement, while the
    // coroutine may still run; arguments are copied into its frame. The lines arrive later,
    // through the pointer.
    [](GroupCallController* c, QStringList* out) -> QCoro::Task<void> { *out = co_await c->debugStats(); }(p->calls.get(), &lines);
    QTRY_COMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString("я=5"));
    QCOMPARE(lines[1], QString("→9 снд✓ conn✓ sig=loc-offer V:in=200 out=100 k=7 A:in=null out=-"));
  }

  void shortStates() {
    // A state that is not known still gives a short text with a question mark, so a stats line can
    // be built for a leg without one.
    QCOMPARE(GroupCallController::shortConnState(std::nullopt), QString("conn?"));
    QCOMPARE(GroupCallController::shortConnState(PcState::Disconnected), QString("conn✗disc"));
    QCOMPARE(GroupCallController::shortConnState(PcState::Failed), QString("conn✗FAIL"));
    QCOMPARE(GroupCallController::shortSigState(platform::SignalingState::HaveRemoteOffer), QString("rem-offer"));
    QCOMPARE(GroupCallController::shortSigState(std::nullopt), QString("?"));
  }

  // ---- media controls ----

  void screenShareAndBack() {
    // Sharing swaps the track on the existing video sender, so no second offer goes out, and it
    // caps the encoding at 800000 bits per second.
    auto p = party(5);
    joinWith(*p, {9});
    QTRY_COMPARE(posted("offer", 5, 9).size(), 1);
    auto sender = p->pcOf(9)->fakeTransceivers.last()->fakeSender;
    // Kept to show that the very same camera track returns, not a newly opened one.
    const auto camera = sender->track();
    p->calls->startScreenShare("screen:0");
    QTRY_VERIFY(p->calls->state().sharingScreen);
    QCOMPARE(sender->track()->label(), QString("screen"));
    QCOMPARE(sender->parameters().encodings.first().maxBitrate, std::optional<int>(800000));
    p->calls->toggleCamera();  // while sharing: ends the share
    QTRY_VERIFY(!p->calls->state().sharingScreen);
    QCOMPARE(sender->track(), camera);
    QCOMPARE(posted("offer", 5, 9).size(), 1);
  }
};

// The class has Q_OBJECT in a .cpp, so moc's output has to be included below it.
QTEST_MAIN(GroupCallTest)
#include "tst_group_call.moc"
