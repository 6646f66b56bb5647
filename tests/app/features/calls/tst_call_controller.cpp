// The one-to-one call between client stacks in one process, each with its
// own container, token, realtime connection, scripted media and manual clock,
// against the local service.
#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>

#include "core/realtime/realtime_service.h"
#include "features/auth/application/realtime_connection.h"
#include "features/calls/application/call_controller.h"
#include "features/calls/application/call_ringtone.h"
#include "features/calls/data/call_repository.h"
#include "local_service/routes/calls_testing.h"
#include "local_service/realtime/realtime_server.h"
#include "support/fake_call_media.h"
#include "support/signed_in_client.h"

using namespace zelvo;
using zelvo::test::FakeCallMedia;
using zelvo::test::FakeCallPeer;
using zelvo::test::ManualClock;
using zelvo::test::SignedInClient;
namespace calls_testing = local_service::calls_testing;

// Lets a data column and QFETCH carry an optional list, which iceServersReachTheMedia needs
// because "no list" and "an empty list" are different expected results there. The macro
// specialises a Qt template, so it has to stay outside every namespace, including the unnamed one
// below.
Q_DECLARE_METATYPE(std::optional<QJsonArray>)

namespace {

// The tests run mostly from Anna's side, with Boris as the other party. Vera is the stranger,
// whose signals must not move a call held with Boris. The numbers matter: signalEvent's default
// channel ends in Anna's id.
constexpr qint64 kAnna = 1;
constexpr qint64 kBoris = 2;
constexpr qint64 kVera = 3;
// Sender device ids for signals injected by hand. The first stands for the device that rings or
// answers. The second is another device of the sending user: Boris's second one for hangup and
// decline, Anna's own other one for "handled".
const char* const kPeerDevice = "dev-peer-1";
const char* const kOtherDevice = "dev-peer-2";

// One device: a signed-in client stack with its call controller.
struct Device {
  // Wires a controller to a real signed-in client for its posts, and to a scripted media and a
  // manual clock for the rest. Timers therefore fire only when a test calls advance(), while
  // network replies still arrive in real time. That is why tests mix advance() with QTRY waits.
  Device(local_service::LocalService& service, qint64 user) : userId(user) {
    client = std::make_unique<SignedInClient>(service, user);
    media = std::make_shared<FakeCallMedia>();
    clock = std::make_shared<ManualClock>();
    CallControllerDeps deps;
    ProviderContainer* c = client->container.get();
    // The repository is looked up through a raw container pointer whenever the controller asks for
    // it, so the client has to outlive the controller.
    deps.repository = [c] { return c->readShared(callRepositoryProvider); };
    deps.media = media;
    deps.timers = clock;
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1700000000000LL, Qt::UTC);
    auto clockRef = clock;
    // Wall time is derived from the same manual clock that drives the timers, so one advance()
    // moves both. After advance(75900) the controller sees a time 75.9 s later, which is what
    // callersLog relies on for its durations. The closure shares ownership of the clock.
    deps.now = [clockRef, base] { return base.addMSecs(clockRef->now().count()); };
    deps.ownUserId = [user] { return std::optional<qint64>(user); };
    // These closures keep the address of this Device, so it must not move. The tests hold it
    // through the unique_ptr that device() returns.
    deps.callKitConnected = [this](QString id) { kitConnected << id; };
    deps.callKitEnd = [this](QString id) { kitEnded << id; };
    calls = std::make_unique<CallController>(std::move(deps));
  }
  // Ends the controller before any other member. The two kit lists are declared after it and would
  // otherwise be destroyed first, leaving the callbacks above with dead lists if the controller
  // used them while going away.
  ~Device() { calls.reset(); }

  // Connects the controller to the live event stream. A device that skips this step can still post
  // through the service, but receives just the signals a test hands to _onSignal. The first read
  // is made for its effect and its result is dropped.
  void listen() {
    client->container->read(realtimeConnectionProvider);
    calls->listenTo(client->container->read(realtimeEventsProvider));
  }

  CallPhase phase() const { return calls->state().phase; }
  // Turns a missing reason into an empty string, so the two cannot be told apart here. Tests that
  // care compare endReason itself.
  QString reason() const { return calls->state().endReason.value_or(QString()); }

  qint64 userId;
  std::unique_ptr<SignedInClient> client;
  std::shared_ptr<FakeCallMedia> media;
  std::shared_ptr<ManualClock> clock;
  std::unique_ptr<CallController> calls;
  QStringList kitConnected;
  QStringList kitEnded;
};

// Wraps the data as it would arrive on a user channel, by default Anna's. The result goes straight
// to _onSignal, bypassing the socket, so a test can set sender, device and call id freely.
PusherEvent signalEvent(QJsonObject data, const QString& channel = QStringLiteral("private-user.1")) {
  return PusherEvent{QStringLiteral("signal"), channel, std::move(data)};
}

// The video flag has three states: true, false, and absent when no flag is given. An absent flag
// leaves the SDP's video section as the only hint, and incomingOfferReadsVideo depends on being
// able to make the two disagree.
QJsonObject offerPayload(bool video = false, std::optional<bool> flag = std::nullopt) {
  QString sdp = QStringLiteral("v=0\nm=audio 9 RTP 111\n");
  if (video) sdp += QStringLiteral("m=video 9 RTP 96\n");
  QJsonObject payload{{"sdp", QJsonObject{{"type", "offer"}, {"sdp", sdp}}}};
  if (flag) payload.insert("video", *flag);
  return payload;
}

QJsonObject answerPayload() {
  return QJsonObject{{"sdp", QJsonObject{{"type", "answer"}, {"sdp", "v=0\nm=audio 9 RTP 111\n"}}}};
}

}  // namespace

class CallControllerTest : public QObject {
  Q_OBJECT

  std::unique_ptr<local_service::LocalService> _service;
  // Listening devices created so far for each user, over the whole run. init() leaves it alone,
  // because device() uses it as the total that the server's subscribe count has to reach.
  QHash<qint64, int> _listening;

  // Makes a signed-in device and, if asked, waits until the server has seen its subscription. Each
  // listening device raises its user's target by one. With two Boris devices and no earlier ones,
  // the first waits for a count of 1 and the second for 2, so the second is not satisfied by the
  // first one's subscription. A failed sign-in aborts the run, while a subscription that takes too
  // long is only a warning.
  std::unique_ptr<Device> device(qint64 user, bool listen = false) {
    auto d = std::make_unique<Device>(*_service, user);
    if (!d->client->signedIn()) qFatal("not signed in");
    if (listen) {
      d->listen();
      const int want = ++_listening[user];
      auto* server = local_service::RealtimeServer::of(*_service);
      const QString channel = RealtimeService::userChannel(user);
      if (!QTest::qWaitFor([&] { return server->subscribeCount(channel) >= want; }, test::deadline(10000)))
        qWarning("user %lld did not subscribe", qlonglong(user));
    }
    return d;
  }

  // Returns the signals the service has recorded, in its order, filtered by type. An empty type
  // returns them all, which candidatesWaitForTheirDescriptions uses to see what went out first.
  QJsonArray posted(const QString& type = {}) {
    QJsonArray out;
    for (const QJsonValue& v : calls_testing::postedSignals(*_service))
      if (type.isEmpty() || v.toObject().value("type").toString() == type) out.append(v);
    return out;
  }
  QJsonArray log() { return calls_testing::callLog(*_service); }

  // The caller's call to Boris, offer posted and the timer running.
  void dial(Device& d, bool video = false) {
    d.calls->startCall(User{.id = kBoris, .name = "Борис Петров"}, video);
    // The ring timer is the sign that the offer is out, so tests may go on to answer or count
    // offers. If this wait fails it leaves dial() alone, and the calling test continues with the
    // failure recorded.
    QTRY_VERIFY(d.calls->ringTimerRunning());
  }
  QString callId(Device& d) { return d.calls->state().callId.value_or(QString()); }

  // Delivers an offer directly to the controller. The phase changes within the call, so tests
  // check for Ringing right after it without waiting. The same id while that call still rings
  // counts as a repeat and not as a new call.
  void ring(Device& d, const QString& id, qint64 from = kBoris, QJsonObject payload = offerPayload()) {
    d.calls->_onSignal(signalEvent({{"type", "offer"},
                                    {"callId", id},
                                    {"payload", payload},
                                    {"fromDevice", kPeerDevice},
                                    {"fromId", from},
                                    {"fromName", "Борис Петров"}}));
  }
  // Answers with the id of the call currently held, so the device must already be dialing. Before
  // that the id would be empty and match no call.
  void answerFrom(Device& d, const char* device = kPeerDevice, qint64 from = kBoris) {
    d.calls->_onSignal(signalEvent(
        {{"type", "answer"}, {"callId", callId(d)}, {"payload", answerPayload()}, {"fromDevice", device}, {"fromId", from}}));
  }

  // Brings the device (Anna) into a phase with Boris on kPeerDevice.
  void enter(Device& d, const QString& phase) {
    if (phase == "idle") return;
    if (phase == "ringing") {
      ring(d, "1700000000000-abc");
      QCOMPARE(d.phase(), CallPhase::Ringing);
      return;
    }
    dial(d);
    if (phase == "dialing") return;
    if (phase == "ended") {
      // The call stays in Ended for as long as the test needs, since the return to idle hangs on
      // the manual clock and nothing advances it here.
      d.calls->hangup();
      QCOMPARE(d.phase(), CallPhase::Ended);
      return;
    }
    answerFrom(d);
    QTRY_COMPARE(d.phase(), CallPhase::Connecting);
    // The phase turns to Connecting before the media has taken the answer. Waiting for the remote
    // description keeps later steps from racing with that work.
    QTRY_VERIFY(d.media->lastPeer()->remote.has_value());
    if (phase == "connecting") return;
    d.media->lastPeer()->emitState(PeerConnectionState::Connected);
    QCOMPARE(d.phase(), CallPhase::Active);
  }

 private slots:
  void initTestCase() {
    _service = std::make_unique<local_service::LocalService>();
    QVERIFY(_service->start());
  }
  // Runs before each test and each data row. The service is shared by the whole class, so recorded
  // signals, log entries and faults not yet used up would otherwise leak into the next row's
  // counts.
  void init() {
    calls_testing::clear(*_service);
    _service->clearFaults();
  }
  void cleanupTestCase() { _service.reset(); }

  // ---- dispatch ----

  void dispatch_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("phase");
    QTest::addColumn<QString>("call");    // same, other, none, group
    QTest::addColumn<QString>("device");  // peer, other, own, none
    QTest::addColumn<qint64>("fromId");
    QTest::addColumn<QString>("toDevice");  // none, own, other
    QTest::addColumn<CallPhase>("expected");
    // An empty reason means that it is not compared.
    QTest::addColumn<QString>("reason");

    const CallPhase D = CallPhase::Dialing, R = CallPhase::Ringing, C = CallPhase::Connecting,
                    A = CallPhase::Active, E = CallPhase::Ended, I = CallPhase::Idle;
    auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
    // The answer rows change one condition at a time: sender, call id, phase, addressee, sending
    // device. An answer moves the call to Connecting only if it comes from the person called,
    // names the held call, arrives while dialing, and is not addressed to another device.
    row("answer while dialing") << "answer" << "dialing" << "same" << "peer" << kBoris << "none" << C << "";
    row("answer from a stranger") << "answer" << "dialing" << "same" << "peer" << kVera << "none" << D << "";
    row("answer for another call") << "answer" << "dialing" << "other" << "peer" << kBoris << "none" << D << "";
    row("answer while ringing") << "answer" << "ringing" << "same" << "peer" << kBoris << "none" << R << "";
    // The first ending wins: a late answer neither reopens the call nor replaces its reason.
    row("late answer after the end") << "answer" << "ended" << "same" << "peer" << kBoris << "none" << E << "Звонок завершён";
    row("answer addressed elsewhere") << "answer" << "dialing" << "same" << "peer" << kBoris << "other" << D << "";
    row("answer addressed here") << "answer" << "dialing" << "same" << "peer" << kBoris << "own" << C << "";
    // A signal carrying this device's own id is dropped even though the sender's user id would
    // fit.
    row("own answer echoed") << "answer" << "dialing" << "same" << "own" << kBoris << "none" << D << "";
    row("hangup from the peer") << "hangup" << "connecting" << "same" << "peer" << kBoris << "none" << E << "Звонок завершён";
    row("hangup while active") << "hangup" << "active" << "same" << "peer" << kBoris << "none" << E << "Звонок завершён";
    // Once a device has answered, the call belongs to that device, so a hangup from the same
    // person's other device is ignored. The same holds for decline, four rows with that type
    // further down. Before an answer no device is bound, and a hangup or decline without a device
    // id is accepted.
    row("hangup from the second device") << "hangup" << "connecting" << "same" << "other" << kBoris << "none" << C << "";
    row("hangup from a stranger") << "hangup" << "active" << "same" << "peer" << kVera << "none" << A << "";
    row("hangup without call id") << "hangup" << "dialing" << "none" << "peer" << kBoris << "none" << D << "";
    row("hangup of a group call") << "hangup" << "dialing" << "group" << "peer" << kBoris << "none" << D << "";
    row("hangup while ringing") << "hangup" << "ringing" << "same" << "none" << kBoris << "none" << E << "Звонок завершён";
    row("decline while dialing") << "decline" << "dialing" << "same" << "none" << kBoris << "none" << E << "Отклонено";
    row("decline from a stranger") << "decline" << "dialing" << "same" << "peer" << kVera << "none" << D << "";
    row("decline from the answering device") << "decline" << "connecting" << "same" << "peer" << kBoris << "none" << E << "Отклонено";
    row("decline from the second device") << "decline" << "connecting" << "same" << "other" << kBoris << "none" << C << "";
    row("decline while idle") << "decline" << "idle" << "same" << "peer" << kBoris << "none" << I << "";
    // "Handled" stops the ringing only if it comes from the user's own account, from another
    // device, for the same call, and while still ringing. The four rows after this one each break
    // one of these conditions and leave the phase as it was.
    row("handled elsewhere") << "handled" << "ringing" << "same" << "other" << kAnna << "none" << E << "Отвечено на другом устройстве";
    row("handled by this device") << "handled" << "ringing" << "same" << "own" << kAnna << "none" << R << "";
    row("handled from another user") << "handled" << "ringing" << "same" << "other" << kBoris << "none" << R << "";
    row("handled for another call") << "handled" << "ringing" << "other" << "other" << kAnna << "none" << R << "";
    row("handled while connecting") << "handled" << "connecting" << "same" << "other" << kAnna << "none" << C << "";
    row("offer while idle") << "offer" << "idle" << "other" << "peer" << kBoris << "none" << R << "";
    // An ended call still being shown does not make the device busy: the new offer replaces it at
    // once.
    row("offer while ended") << "offer" << "ended" << "other" << "peer" << kBoris << "none" << R << "";
    // Ids such as "call-5" belong to group calls, which this controller leaves alone even when
    // idle.
    row("offer of a group call") << "offer" << "idle" << "group" << "peer" << kBoris << "none" << I << "";
    row("offer repeated") << "offer" << "ringing" << "same" << "peer" << kBoris << "none" << R << "";
    row("unknown type") << "reset" << "connecting" << "same" << "peer" << kBoris << "none" << C << "";
  }

  void dispatch() {
    QFETCH(QString, type);
    QFETCH(QString, phase);
    QFETCH(QString, call);
    QFETCH(QString, device);
    QFETCH(qint64, fromId);
    QFETCH(QString, toDevice);
    QFETCH(CallPhase, expected);
    QFETCH(QString, reason);

    auto d = device_(kAnna);
    enter(*d, phase);
    QJsonObject data{{"type", type}, {"fromId", fromId}, {"fromName", "Борис Петров"}};
    const QString held = callId(*d);
    // An idle device holds no id, so "same" falls back to the id that enter() uses for ringing.
    // With "none" the key is left out altogether, which is not the same as an empty id.
    if (call == "same") data.insert("callId", held.isEmpty() ? QStringLiteral("1700000000000-abc") : held);
    else if (call == "other") data.insert("callId", "1700000000001-def");
    else if (call == "group") data.insert("callId", "call-5");
    if (device == "peer") data.insert("fromDevice", kPeerDevice);
    else if (device == "other") data.insert("fromDevice", kOtherDevice);
    else if (device == "own") data.insert("fromDevice", d->calls->deviceId());
    if (toDevice == "own") data.insert("toDevice", d->calls->deviceId());
    else if (toDevice == "other") data.insert("toDevice", "dev-someone-else");
    if (type == "answer") data.insert("payload", answerPayload());
    if (type == "offer") data.insert("payload", offerPayload());
    d->calls->_onSignal(signalEvent(data));
    QTRY_COMPARE(d->phase(), expected);
    if (!reason.isEmpty()) QCOMPARE(d->reason(), reason);
    // Nothing held once the call is over.
    if (expected == CallPhase::Ended || expected == CallPhase::Idle) {
      QVERIFY(!d->calls->holdsPeer());
      QCOMPARE(d->calls->pendingCandidateCount(), 0);
    }
  }

  void eventsOtherThanSignalsAreIgnored_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("channel");
    QTest::newRow("another event") << "MessageSent" << "private-user.1";
    QTest::newRow("a conversation channel") << "signal" << "private-conversation.4";
  }
  void eventsOtherThanSignalsAreIgnored() {
    QFETCH(QString, name);
    QFETCH(QString, channel);
    auto d = device_(kAnna);
    // The offer itself is complete and would ring on an idle device, so the wrong event name or
    // channel is the one reason left for staying idle.
    d->calls->_onSignal(PusherEvent{name, channel,
                                    {{"type", "offer"}, {"callId", "1-a"}, {"payload", offerPayload()}, {"fromId", kBoris}}});
    QCOMPARE(d->phase(), CallPhase::Idle);
  }

  // ---- the callee ----

  void incomingOfferReadsVideo_data() {
    QTest::addColumn<QJsonObject>("payload");
    QTest::addColumn<bool>("video");
    QTest::newRow("flag set") << offerPayload(false, true) << true;
    // The flag outranks the SDP: with the flag off, a video section does not make it a video call.
    // The section decides only when there is no flag, as in the next two rows.
    QTest::newRow("flag off over a video section") << offerPayload(true, false) << false;
    QTest::newRow("no flag, video section") << offerPayload(true) << true;
    QTest::newRow("no flag, audio only") << offerPayload(false) << false;
    // Here the SDP text sits directly in the payload instead of in a nested object, and the type
    // has stray spaces and a capital letter. The offer must still be read, video section included.
    QTest::newRow("flat form") << QJsonObject{{"sdp", "v=0\nm=video 9\n"}, {"type", " Offer "}} << true;
    // An empty payload still rings, as an audio call. It differs from a payload key that is
    // missing, which incompleteOfferIsDropped expects to be ignored.
    QTest::newRow("no description") << QJsonObject{} << false;
  }
  void incomingOfferReadsVideo() {
    QFETCH(QJsonObject, payload);
    QFETCH(bool, video);
    auto d = device_(kAnna);
    ring(*d, "1-a", kBoris, payload);
    QCOMPARE(d->phase(), CallPhase::Ringing);
    QCOMPARE(d->calls->state().isVideo, video);
    QCOMPARE(d->calls->state().peerId, std::optional<qint64>(kBoris));
    QCOMPARE(d->calls->state().peerName, std::optional<QString>("Борис Петров"));
    QVERIFY(!d->calls->state().peerAvatar);
  }

  void incompleteOfferIsDropped_data() {
    QTest::addColumn<QString>("missing");
    QTest::newRow("fromId") << "fromId";
    QTest::newRow("callId") << "callId";
    QTest::newRow("payload") << "payload";
  }
  void incompleteOfferIsDropped() {
    QFETCH(QString, missing);
    auto d = device_(kAnna);
    QJsonObject data{{"type", "offer"}, {"callId", "1-a"}, {"payload", offerPayload()}, {"fromId", kBoris}};
    // Takes one required field out of an otherwise valid offer, so each row shows that this field
    // alone is enough to drop it.
    data.remove(missing);
    d->calls->_onSignal(signalEvent(data));
    QCOMPARE(d->phase(), CallPhase::Idle);
  }

  // A busy device refuses another caller's offer; the held call goes on.
  void busyDeclinesAnotherCall_data() {
    QTest::addColumn<QString>("phase");
    for (const char* p : {"dialing", "ringing", "connecting", "active"}) QTest::newRow(p) << p;
  }
  void busyDeclinesAnotherCall() {
    QFETCH(QString, phase);
    auto d = device_(kAnna);
    enter(*d, phase);
    const CallState before = d->calls->state();
    // Drops the signals that enter() caused, so the counts below see only the reaction to the
    // second offer.
    calls_testing::clear(*_service);
    d->calls->_onSignal(signalEvent(
        {{"type", "offer"}, {"callId", "1-other"}, {"payload", offerPayload()}, {"fromId", kVera}, {"fromDevice", "dev-v"}}));
    QTRY_COMPARE(posted("decline").size(), 1);
    const QJsonObject decline = posted("decline").at(0).toObject();
    QCOMPARE(decline.value("to").toInteger(), kVera);
    QCOMPARE(decline.value("callId").toString(), QString("1-other"));
    QCOMPARE(decline.value("fromDevice").toString(), d->calls->deviceId());
    // Compares the whole state and not just the phase: refusing Vera must not change the peer, the
    // call id or any other part of the held call.
    QCOMPARE(d->calls->state(), before);
    // The held call's own offer again: nothing.
    if (phase != "ringing") return;
    ring(*d, before.callId.value());
    QTest::qWait(50);
    QCOMPARE(posted("decline").size(), 1);
  }

  // Accepting: the answer is posted; without media the call ends with the error kept.
  void acceptPostsTheAnswer() {
    auto d = device_(kAnna);
    ring(*d, "1-a", kBoris, offerPayload(true, true));
    // Accepting a video call without the camera. It remains a video call, so the speaker is on,
    // but the camera is marked off and the peer's video is disabled.
    d->calls->accept(false);
    QCOMPARE(d->phase(), CallPhase::Connecting);
    QCOMPARE(d->calls->state().cameraOff, true);
    QCOMPARE(d->calls->state().speakerOn, true);
    QTRY_COMPARE(posted("answer").size(), 1);
    const QJsonObject answer = posted("answer").at(0).toObject();
    QCOMPARE(answer.value("to").toInteger(), kBoris);
    QCOMPARE(answer.value("payload").toObject().value("sdp").toObject().value("sdp").toString(),
             QString("v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"));
    FakeCallPeer* peer = d->media->lastPeer();
    // offerPayload writes bare line feeds, while the media must receive CR LF line ends, as SDP
    // prescribes. The text is normalised on its way to setRemoteDescription.
    QCOMPARE(peer->remote->sdp, std::optional<QString>("v=0\r\nm=audio 9 RTP 111\r\nm=video 9 RTP 96\r\n"));
    QCOMPARE(peer->videoEnabled, false);
    // The order matters as much as the steps: WebRTC can create an answer only after the remote
    // offer has been set, and local tracks have to be added before the answer in order to be part
    // of it.
    QCOMPARE(d->media->script->steps,
             QStringList({"ensureRenderers", "createPeer", "setRemoteDescription", "addLocalMedia",
                          "ensureVideoSendRecv", "createLocalAnswer"}));
    peer->emitState(PeerConnectionState::Connected);
    QCOMPARE(d->phase(), CallPhase::Active);
  }

  void acceptFailures_data() {
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QJsonObject>("payload");
    QTest::addColumn<QString>("reason");
    // The empty name selects a controller built without any dependencies, so accepting has no
    // media to work with.
    QTest::newRow("no media") << "" << offerPayload() << "Ошибка соединения: звук и видео на этом устройстве недоступны";
    QTest::newRow("capture") << "addLocalMedia" << offerPayload() << "Ошибка соединения: addLocalMedia не удалось";
    // No media step is called "-", so nothing is scripted to fail and the blank SDP ends the call
    // by itself. The expected text describes the payload: its one key is sdp, the nested text is
    // two spaces and so has length 2, the nested type is offer, and the payload has no type of its
    // own, hence null.
    QTest::newRow("empty offer") << "-" << QJsonObject{{"sdp", QJsonObject{{"type", "offer"}, {"sdp", "  "}}}}
                                 << "Ошибка соединения: offer с пустым SDP: keys=[sdp]; sdp=Map[sdp, type] .sdp.len=2 "
                                    ".type=offer; type=null";
  }
  void acceptFailures() {
    QFETCH(QString, failing);
    QFETCH(QJsonObject, payload);
    QFETCH(QString, reason);
    auto d = device_(kAnna);
    std::unique_ptr<CallController> bare;
    CallController* calls = d->calls.get();
    if (failing.isEmpty()) {
      bare = std::make_unique<CallController>();
      calls = bare.get();
    } else {
      d->media->script->failing << failing;
    }
    calls->_onSignal(signalEvent({{"type", "offer"}, {"callId", "1-a"}, {"payload", payload}, {"fromId", kBoris}}));
    calls->accept();
    QTRY_COMPARE(calls->state().phase, CallPhase::Ended);
    QCOMPARE(calls->state().endReason, std::optional<QString>(reason));
    // An error stays until closed.
    d->clock->advance(std::chrono::seconds(5));
    QCOMPARE(calls->state().phase, CallPhase::Ended);
    calls->dismissEnded();
    QCOMPARE(calls->state().phase, CallPhase::Idle);
    QCOMPARE(posted("answer").size(), 0);
  }

  // ---- the caller ----

  void placingPostsOfferAndLog() {
    auto d = device_(kAnna);
    d->calls->startCall(User{.id = kBoris, .name = "Борис Петров"}, true);
    QCOMPARE(d->phase(), CallPhase::Dialing);
    QCOMPARE(d->calls->state().speakerOn, true);
    QTRY_VERIFY(d->calls->ringTimerRunning());
    const QString id = callId(*d);
    // The part after the hyphen is not padded, so it may have from one to eight hex digits. The
    // device id's last part likewise varies from one to four characters.
    QVERIFY(QRegularExpression("^\\d{13}-[0-9a-f]{1,8}$").match(id).hasMatch());
    QVERIFY(QRegularExpression("^dev-[0-9a-z]+-[0-9a-z]{1,4}$").match(d->calls->deviceId()).hasMatch());
    const QJsonObject offer = posted("offer").at(0).toObject();
    QCOMPARE(offer.value("payload").toObject().value("video").toBool(), true);
    QCOMPARE(offer.value("payload").toObject().value("sdp").toObject().value("type").toString(), QString("offer"));
    // Without an addressee the offer is meant for all of the callee's devices. Only the repeat
    // sent in reply to "ready" names one.
    QVERIFY(!offer.contains("toDevice"));
    // The log entry is posted alongside the offer and may arrive after the ring timer has started,
    // so it is waited for.
    QTRY_COMPARE(log().size(), 1);
    QCOMPARE(log().at(0).toObject().value("action").toString(), QString("start"));
  }

  void placingFailures_data() {
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("reason");
    QTest::newRow("peer") << "createPeer" << "Не удалось позвонить: createPeer не удалось";
    QTest::newRow("offer") << "createLocalOffer" << "Не удалось позвонить: createLocalOffer не удалось";
    // Only the beginning is compared, because the rest of the message depends on how the post
    // failed.
    QTest::newRow("post") << "post" << "Не удалось позвонить: ";
  }
  void placingFailures() {
    QFETCH(QString, failing);
    QFETCH(QString, reason);
    auto d = device_(kAnna);
    if (failing == "post") _service->failNext(500, {{"message", "Сервер недоступен"}}, "/api/v1/calls/signal");
    else d->media->script->failing << failing;
    d->calls->startCall(User{.id = kBoris, .name = "Борис"}, false);
    QTRY_COMPARE(d->phase(), CallPhase::Ended);
    QVERIFY(d->reason().startsWith(reason));
    // The two counts are compared with each other, since a failure in createPeer need not leave a
    // peer to close. Whatever was created must be closed.
    QCOMPARE(d->media->script->peersClosed, d->media->script->peersCreated);
    QTest::qWait(50);
    QCOMPARE(log().size(), 0);  // no log for a call that never went out
  }

  // What the media gets for its ICE servers, placing and accepting alike:
  // the service's list as it is (an empty one too), none when it cannot be had.
  void iceServersReachTheMedia_data() {
    QTest::addColumn<bool>("placing");
    QTest::addColumn<QJsonValue>("reply");
    QTest::addColumn<int>("failStatus");
    QTest::addColumn<std::optional<QJsonArray>>("given");
    // Two sides with four replies each give eight rows. An empty list is passed on as an empty
    // list. A failed request, or a reply that is not a list such as 7, gives no list at all, and
    // the call still goes on to create its peer.
    const QJsonArray stun{QJsonObject{{"urls", "stun:127.0.0.1:3478"}}};
    const std::optional<QJsonArray> none;
    for (bool placing : {true, false}) {
      const char* side = placing ? "placing" : "accepting";
      QTest::addRow("%s, the service's list", side) << placing << QJsonValue(stun) << 0 << std::optional(stun);
      QTest::addRow("%s, an empty list", side) << placing << QJsonValue(QJsonArray()) << 0 << std::optional(QJsonArray());
      QTest::addRow("%s, the request failed", side) << placing << QJsonValue(stun) << 503 << none;
      QTest::addRow("%s, no list in the reply", side) << placing << QJsonValue(7) << 0 << none;
    }
  }
  void iceServersReachTheMedia() {
    QFETCH(bool, placing);
    QFETCH(QJsonValue, reply);
    QFETCH(int, failStatus);
    QFETCH(std::optional<QJsonArray>, given);
    calls_testing::setIceServers(*_service, reply);
    if (failStatus) _service->failNext(failStatus, {}, "/api/v1/calls/ice-servers");
    auto d = device_(kAnna);
    if (placing) {
      d->calls->startCall(User{.id = kBoris, .name = "Борис"}, true);
    } else {
      ring(*d, "1-a", kBoris, offerPayload(true, true));
      d->calls->accept();
    }
    // The server list is handed over when the peer is created, so lastIceServers is meaningful
    // only once a peer exists.
    QTRY_COMPARE(d->media->script->peersCreated, 1);
    QCOMPARE(d->media->script->lastIceServers, given);
    // The service outlives this row, so the list is emptied again for the tests that follow.
    calls_testing::setIceServers(*_service, QJsonArray());
  }

  void noAnswerTimer() {
    auto d = device_(kAnna);
    dial(*d);
    // Pins the limit to the millisecond: at 59 999 ms the call still rings, and one more makes 60
    // 000 and ends it. The card shown afterwards is checked the same way, 1199 + 1 = 1200 ms.
    d->clock->advance(std::chrono::milliseconds(59999));
    QCOMPARE(d->phase(), CallPhase::Dialing);
    d->clock->advance(std::chrono::milliseconds(1));
    QCOMPARE(d->phase(), CallPhase::Ended);
    QCOMPARE(d->reason(), QString("Абонент не отвечает"));
    QTRY_COMPARE(posted("hangup").size(), 1);
    // Back to idle 1.2 s later.
    d->clock->advance(std::chrono::milliseconds(1199));
    QCOMPARE(d->phase(), CallPhase::Ended);
    d->clock->advance(std::chrono::milliseconds(1));
    QCOMPARE(d->phase(), CallPhase::Idle);
  }

  // A caller that dies while the callee rings never hangs up: the callee
  // stops by itself 5 s after the caller's own timer would have fired, as a
  // missed call, and posts nothing. A call answered or declined in time, or
  // an offer repeated, keeps its own course.
  void unansweredRingEnds_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<CallPhase>("at65");
    QTest::newRow("caller gone") << "silent" << CallPhase::Ended;
    // A repeated offer does not restart the callee's timer: the ring still ends at 65 s from the
    // first offer, not at 30 + 65 = 95 s.
    QTest::newRow("offer repeated at 30 s") << "repeated" << CallPhase::Ended;
    QTest::newRow("answered at 30 s") << "answered" << CallPhase::Connecting;
    QTest::newRow("declined at 30 s") << "declined" << CallPhase::Idle;
  }
  void unansweredRingEnds() {
    QFETCH(QString, how);
    QFETCH(CallPhase, at65);
    auto anna = device_(kAnna);
    auto boris = device_(kBoris, true);
    // Declared before the tone, as is the Boris device, so that both outlive it: its callbacks
    // write to this list and it follows that controller.
    QStringList played;
    auto tone = std::make_unique<CallRingtone>(
        *boris->calls, [&](QString kind) { played << kind; }, [&] { played << "stop"; });
    dial(*anna);
    const QString id = callId(*anna);
    QTRY_COMPARE(boris->phase(), CallPhase::Ringing);
    const QJsonObject offer = posted("offer").at(0).toObject();
    // The caller must live until its "start" has reached the log. Otherwise the final count of one
    // entry would depend on whether that post got out before the caller was destroyed.
    QTRY_COMPARE(log().size(), 1);  // the caller's "start", posted alongside
    anna.reset();  // the caller's program dies without a word
    QCOMPARE(played, QStringList({"stop", "incoming"}));

    boris->clock->advance(std::chrono::seconds(30));
    if (how == "repeated") {
      calls_testing::sendSignal(*_service, kAnna, kBoris, offer);
      QTest::qWait(100);
      QCOMPARE(boris->phase(), CallPhase::Ringing);
    } else if (how == "answered") {
      boris->calls->accept();
      QTRY_COMPARE(posted("answer").size(), 1);
    } else if (how == "declined") {
      boris->calls->decline();
      // Declining leaves the ended card up, so the clock has to pass its display time before the
      // phase is Idle, as this row expects.
      boris->clock->advance(CallController::kEndedShown);
    }
    // Together with the 30 s above this stops 1 ms short of the callee's limit: 65 s - 30 s - 1 ms
    // = 34.999 s. The ring must still be on here, and the next millisecond ends it.
    boris->clock->advance(CallController::kIncomingRingTimeout - std::chrono::seconds(30) - std::chrono::milliseconds(1));
    if (at65 == CallPhase::Ended) QCOMPARE(boris->phase(), CallPhase::Ringing);
    boris->clock->advance(std::chrono::milliseconds(1));
    QCOMPARE(boris->phase(), at65);
    if (at65 == CallPhase::Ended) {
      QCOMPARE(boris->reason(), QString("Пропущенный звонок"));
      QCOMPARE(played.last(), QString("stop"));
      QVERIFY(!boris->calls->holdsPeer());
      QVERIFY(!boris->calls->holdsPendingOffer());
      // The system call screen is told about the ending exactly once, with the id of the missed
      // call.
      QCOMPARE(boris->kitEnded, QStringList{id});
      // The card goes as after any ending that is not an error.
      boris->clock->advance(CallController::kEndedShown);
      QCOMPARE(boris->phase(), CallPhase::Idle);
    }
    // The callee posts no log and no signal of its own for a missed ring.
    QTest::qWait(100);
    QCOMPARE(log().size(), 1);
    QCOMPARE(posted("hangup").size(), 0);
    QCOMPARE(posted("decline").size(), how == "declined" ? 1 : 0);
    QVERIFY(!boris->calls->ringTimerRunning());
  }

  void startCallOnlyFromIdle_data() {
    QTest::addColumn<QString>("phase");
    QTest::addColumn<bool>("places");
    for (const char* p : {"dialing", "ringing", "connecting", "active"}) QTest::newRow(p) << p << false;
    // An ended call counts as free, so a new call may be placed while the old card is still shown.
    QTest::newRow("ended") << "ended" << true;
  }
  void startCallOnlyFromIdle() {
    QFETCH(QString, phase);
    QFETCH(bool, places);
    auto d = device_(kAnna);
    enter(*d, phase);
    // The baseline differs by phase: a device that dialed has already posted one offer, while a
    // ringing one has posted none.
    const int offers = posted("offer").size();
    d->calls->startCall(User{.id = kVera, .name = "Вера"}, false);
    if (places) QTRY_COMPARE(posted("offer").size(), offers + 1);
    // The extra wait gives an unwanted offer time to arrive, so the exact count also catches a
    // call that should not have been placed, or one placed twice.
    QTest::qWait(50);
    QCOMPARE(posted("offer").size(), offers + (places ? 1 : 0));
    QCOMPARE(d->calls->state().peerId == kVera, places);
    // The ended call's return to idle does not touch the new call.
    d->clock->advance(std::chrono::seconds(2));
    if (places) QCOMPARE(d->phase(), CallPhase::Dialing);
  }

  void readyResendsTheOfferToThatDevice() {
    auto d = device_(kAnna);
    enter(*d, "active");
    // Removes the offer that started the call, so the one counted below is the repeat.
    calls_testing::clear(*_service);
    // A device that accepted before having the offer asks for it with "ready", as earlyAcceptance
    // shows from its side. The caller sends the offer again even though the call is already
    // active, and names that device so that no other one takes it for its own.
    d->calls->_onSignal(signalEvent({{"type", "ready"}, {"callId", callId(*d)}, {"fromDevice", "dev-late"}, {"fromId", kBoris}}));
    // From a stranger: nothing.
    d->calls->_onSignal(signalEvent({{"type", "ready"}, {"callId", callId(*d)}, {"fromDevice", "dev-x"}, {"fromId", kVera}}));
    QTRY_COMPARE(posted("offer").size(), 1);
    QTest::qWait(50);
    QCOMPARE(posted("offer").size(), 1);
    QCOMPARE(posted("offer").at(0).toObject().value("toDevice").toString(), QString("dev-late"));
  }

  void readyIgnoredByTheCallee() {
    auto d = device_(kAnna);
    enter(*d, "ringing");
    // The sender and the call id both match; it is the role that rules this out. A callee has no
    // offer of its own to send again.
    d->calls->_onSignal(signalEvent({{"type", "ready"}, {"callId", callId(*d)}, {"fromDevice", kPeerDevice}, {"fromId", kBoris}}));
    QTest::qWait(50);
    QCOMPARE(posted("offer").size(), 0);
  }

  // ---- the call log ----

  void callersLog_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("duration");
    // Durations are whole seconds rounded down: 75.9 s gives 75, and 3.5 s below gives 3. A call
    // that did not connect is logged with 0, as "declined" if the callee refused and as "missed"
    // otherwise.
    QTest::newRow("hang-up after 75.9 s") << "hangup" << "ended" << 75;
    QTest::newRow("cancel while dialing") << "cancel" << "missed" << 0;
    QTest::newRow("no answer") << "timer" << "missed" << 0;
    QTest::newRow("callee declines") << "declined" << "declined" << 0;
    QTest::newRow("callee hangs up connected") << "peerHangup" << "ended" << 3;
    QTest::newRow("answer cannot be applied") << "badAnswer" << "missed" << 0;
  }
  void callersLog() {
    QFETCH(QString, how);
    QFETCH(QString, status);
    QFETCH(int, duration);
    auto d = device_(kAnna);
    // Has to be set before the answer arrives. Dialing itself is unaffected, because the caller's
    // first remote description is that answer.
    if (how == "badAnswer") d->media->script->failing << "setRemoteDescription";
    dial(*d);
    if (how == "hangup" || how == "peerHangup") {
      answerFrom(*d);
      QTRY_COMPARE(d->phase(), CallPhase::Connecting);
      d->media->lastPeer()->emitState(PeerConnectionState::Connected);
    }
    if (how == "hangup") {
      // This is longer than the 60 s ring limit, so it also shows that the answer stopped that
      // timer: with it still running the call would have ended early as unanswered.
      d->clock->advance(std::chrono::milliseconds(75900));
      d->calls->hangup();
    } else if (how == "peerHangup") {
      d->clock->advance(std::chrono::milliseconds(3500));
      d->calls->_onSignal(signalEvent({{"type", "hangup"}, {"callId", callId(*d)}, {"fromDevice", kPeerDevice}, {"fromId", kBoris}}));
    } else if (how == "cancel") {
      d->calls->hangup();
    } else if (how == "timer") {
      d->clock->advance(CallController::kRingTimeout);
    } else if (how == "declined") {
      d->calls->_onSignal(signalEvent({{"type", "decline"}, {"callId", callId(*d)}, {"fromId", kBoris}}));
    } else if (how == "badAnswer") {
      answerFrom(*d);
    }
    QTRY_COMPARE(d->phase(), CallPhase::Ended);
    // One entry for the start and one for the end. The end entry is then picked by its action, so
    // the test does not depend on the order in which the two arrived.
    QTRY_COMPARE(log().size(), 2);
    QJsonObject end;
    for (const QJsonValue& v : log())
      if (v.toObject().value("action") == "end") end = v.toObject();
    const QStringList keys = end.keys();
    // Checks the exact set of keys, so an added or a missing field in the end entry fails here.
    QCOMPARE(QSet<QString>(keys.begin(), keys.end()),
             QSet<QString>({"peerId", "callId", "action", "status", "duration", "fromId"}));
    QCOMPARE(end.value("action").toString(), QString("end"));
    QCOMPARE(end.value("status").toString(), status);
    QCOMPARE(end.value("duration").toInt(), duration);
    QCOMPARE(end.value("peerId").toInteger(), kBoris);
    if (how == "badAnswer") QVERIFY(d->reason().startsWith("answer: setRemoteDescription не удалось\n\ntype=answer len="));
  }

  void calleeNeverLogs_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("declines") << "decline";
    QTest::newRow("hangs up") << "hangup";
    QTest::newRow("caller hangs up") << "peerHangup";
  }
  void calleeNeverLogs() {
    QFETCH(QString, how);
    auto d = device_(kAnna);
    ring(*d, "1-a");
    if (how != "decline") {
      d->calls->accept();
      QTRY_COMPARE(posted("answer").size(), 1);
      d->media->lastPeer()->emitState(PeerConnectionState::Connected);
    }
    if (how == "decline") d->calls->decline();
    else if (how == "hangup") d->calls->hangup();
    else d->calls->_onSignal(signalEvent({{"type", "hangup"}, {"callId", "1-a"}, {"fromId", kBoris}}));
    QCOMPARE(d->phase(), CallPhase::Ended);
    // The phase changes before the decline has been posted, so the post is awaited first. Only
    // then does the short pause below say something about a log entry that might follow it.
    QTRY_VERIFY(posted(how == "decline" ? "decline" : "answer").size() >= 1);
    QTest::qWait(50);
    QCOMPARE(log().size(), 0);
    QCOMPARE(d->kitEnded, QStringList{"1-a"});
  }

  // ---- several devices, over the service ----

  void firstAnswerWins() {
    auto anna = device_(kAnna, true);
    auto boris1 = device_(kBoris, true);
    auto boris2 = device_(kBoris, true);
    anna->calls->startCall(User{.id = kBoris, .name = "Борис Петров"}, false);
    QTRY_COMPARE(boris1->phase(), CallPhase::Ringing);
    QTRY_COMPARE(boris2->phase(), CallPhase::Ringing);
    // The name comes from the service, which knows who sent the offer. The caller itself passed on
    // nothing but the name of Boris.
    QCOMPARE(boris1->calls->state().peerName, std::optional<QString>("Анна Смирнова"));
    boris1->calls->accept();
    QTRY_COMPARE(anna->phase(), CallPhase::Connecting);
    // The service's "handled" stops the other device; the answering one keeps its call.
    QTRY_COMPARE(boris2->phase(), CallPhase::Ended);
    QCOMPARE(boris2->reason(), QString("Отвечено на другом устройстве"));
    QCOMPARE(boris1->phase(), CallPhase::Connecting);
    QVERIFY(!boris2->calls->holdsPeer());
    // A late answer of another device is told to stop, addressed to it alone.
    calls_testing::sendSignal(*_service, kBoris, kAnna,
                              {{"type", "answer"}, {"callId", callId(*anna)}, {"payload", answerPayload()},
                               {"fromDevice", boris2->calls->deviceId()}});
    QTRY_COMPARE(posted("hangup").size(), 1);
    const QJsonObject hangup = posted("hangup").at(0).toObject();
    QCOMPARE(hangup.value("toDevice").toString(), boris2->calls->deviceId());
    QCOMPARE(anna->phase(), CallPhase::Connecting);
    // Gives the hangup time to reach Boris's devices. It names the second one, so the device that
    // holds the call must ignore it, although it matches in call id and sender.
    QTest::qWait(100);
    QCOMPARE(boris1->phase(), CallPhase::Connecting);
    // The caller's hang-up ends the call on the answering device.
    anna->calls->hangup();
    QTRY_COMPARE(boris1->phase(), CallPhase::Ended);
    QCOMPARE(boris1->reason(), QString("Звонок завершён"));
  }

  void declineOnOneDeviceStopsTheOthers() {
    auto anna = device_(kAnna, true);
    auto boris1 = device_(kBoris, true);
    auto boris2 = device_(kBoris, true);
    anna->calls->startCall(User{.id = kBoris, .name = "Борис Петров"}, false);
    QTRY_COMPARE(boris2->phase(), CallPhase::Ringing);
    QTRY_COMPARE(boris1->phase(), CallPhase::Ringing);
    // A single decline has to reach two parties: the caller, whose call ends as declined, and
    // Boris's other device, which must stop ringing.
    boris1->calls->decline();
    QTRY_COMPARE(anna->phase(), CallPhase::Ended);
    QCOMPARE(anna->reason(), QString("Отклонено"));
    QTRY_COMPARE(boris2->phase(), CallPhase::Ended);
  }

  // Candidates: the callee keeps those that came before the offer was
  // applied; the caller holds its own until the offer's post returned.
  void candidatesWaitForTheirDescriptions() {
    auto anna = device_(kAnna, true);
    auto boris = device_(kBoris, true);
    // Keeps the offer's post open for 300 ms, which makes the window in which the caller has a
    // candidate but the callee may not yet know the call.
    _service->delayNext(300, "/api/v1/calls/signal");
    anna->calls->startCall(User{.id = kBoris, .name = "Борис"}, false);
    QTRY_VERIFY(anna->media->lastPeer());
    // From here the offer exists and its post is delayed, so the candidate gathered next comes too
    // early to be sent and must be held back.
    QTRY_VERIFY(anna->media->script->steps.contains("createLocalOffer"));
    anna->media->lastPeer()->gather(IceCandidate{"candidate:1 1 udp 1 127.0.0.1 5000 typ host", "0", 0});
    QTRY_COMPARE(boris->phase(), CallPhase::Ringing);
    QTRY_COMPARE(posted("ice").size(), 1);
    const QJsonArray all = posted();
    QCOMPARE(all.at(0).toObject().value("type").toString(), QString("offer"));
    // Boris is ringing and has no peer yet, so the candidate waits in the controller. Accepting
    // creates the peer, applies the offer and then hands the candidate over, which empties the
    // queue.
    QTRY_COMPARE(boris->calls->pendingCandidateCount(), 1);
    const QJsonObject c = posted("ice").at(0).toObject().value("payload").toObject().value("candidate").toObject();
    QCOMPARE(c.value("sdpMid").toString(), QString("0"));
    QCOMPARE(c.value("sdpMLineIndex").toInt(), 0);
    boris->calls->accept();
    QTRY_VERIFY(boris->media->lastPeer() && boris->media->lastPeer()->candidates.size() == 1);
    QCOMPARE(boris->calls->pendingCandidateCount(), 0);
    QCOMPARE(boris->media->lastPeer()->candidates.at(0).candidate, QString("candidate:1 1 udp 1 127.0.0.1 5000 typ host"));
  }

  // ---- the system incoming-call screen ----

  void earlyAcceptance_data() {
    QTest::addColumn<qint64>("caller");
    QTest::addColumn<CallPhase>("expected");
    QTest::newRow("its caller") << kBoris << CallPhase::Connecting;
    QTest::newRow("someone else with that id") << kVera << CallPhase::Ringing;
  }
  void earlyAcceptance() {
    QFETCH(qint64, caller);
    QFETCH(CallPhase, expected);
    auto d = device_(kAnna);
    // The user accepts on the system screen before the offer has arrived. The controller confirms
    // to that screen at once, asks the caller for the offer with "ready", and remembers both the
    // call id and the caller.
    d->calls->onCallKitAction(CallKitEvent{CallKitAction::Accept, "1-early", kBoris, std::nullopt});
    QCOMPARE(d->kitConnected, QStringList{"1-early"});
    QTRY_COMPARE(posted("ready").size(), 1);
    QCOMPARE(posted("ready").at(0).toObject().value("to").toInteger(), kBoris);
    ring(*d, "1-early", caller, offerPayload(true, true));
    // An offer with the remembered id is accepted without another tap only if it comes from the
    // remembered caller. From anyone else it just rings.
    QCOMPARE(d->phase(), expected);
    // The offer has video, yet an early acceptance joins with the camera off.
    if (expected == CallPhase::Connecting) QCOMPARE(d->calls->state().cameraOff, true);
  }

  void earlyDecline() {
    auto d = device_(kAnna);
    d->calls->onCallKitAction(CallKitEvent{CallKitAction::Accept, "1-early", kBoris, std::nullopt});
    // Withdraws the early acceptance and tells the caller. If the acceptance were still
    // remembered, the offer below would connect by itself instead of ringing.
    d->calls->onCallKitAction(CallKitEvent{CallKitAction::Decline, "1-early", kBoris, std::nullopt});
    QTRY_COMPARE(posted("decline").size(), 1);
    ring(*d, "1-early");
    QCOMPARE(d->phase(), CallPhase::Ringing);  // rings normally
    d->calls->onCallKitAction(CallKitEvent{CallKitAction::Decline, "1-early", kBoris, std::nullopt});
    QCOMPARE(d->phase(), CallPhase::Ended);
    QCOMPARE(d->reason(), QString("Отклонено"));
  }

  // ---- one generation per call ----

  void stepsOfAnEndedCallSendNothing_data() {
    QTest::addColumn<QString>("side");
    QTest::addColumn<QString>("held");
    QTest::newRow("placing, peer") << "caller" << "createPeer";
    QTest::newRow("placing, capture") << "caller" << "addLocalMedia";
    QTest::newRow("accepting, peer") << "callee" << "createPeer";
    QTest::newRow("accepting, capture") << "callee" << "addLocalMedia";
  }
  void stepsOfAnEndedCallSendNothing() {
    QFETCH(QString, side);
    QFETCH(QString, held);
    auto d = device_(kAnna);
    // A held step starts and then waits until release(), which lets the test end the call at a
    // point where the controller is still waiting for its media.
    d->media->script->held << held;
    if (side == "caller") {
      d->calls->startCall(User{.id = kBoris, .name = "Борис"}, true);
    } else {
      ring(*d, "1-a");
      d->calls->accept();
    }
    QTRY_VERIFY(d->media->script->steps.contains(held));
    d->calls->hangup();
    QCOMPARE(d->phase(), CallPhase::Ended);
    d->media->script->release(held);
    // When createPeer is the held step, the peer comes into being only after the call has ended.
    // It must still be closed, and none of the later steps may run, so no offer or answer is
    // created or posted.
    QTRY_VERIFY(d->media->script->peersCreated >= 1);
    QTRY_COMPARE(d->media->script->peersClosed, d->media->script->peersCreated);
    QTest::qWait(100);
    QCOMPARE(posted("offer").size() + posted("answer").size(), 0);
    QVERIFY(!d->media->script->steps.contains("createLocalOffer"));
    QVERIFY(!d->media->script->steps.contains("createLocalAnswer"));
    QVERIFY(!d->calls->holdsPeer());
    // Its return to idle is the ending's own; a new call is untouched by it.
    d->clock->advance(CallController::kEndedShown);
    QCOMPARE(d->phase(), CallPhase::Idle);
  }

  // The controller goes while its media creates the peer: the media ends
  // that step on objects still alive, and the peer it made is closed.
  void controllerGoneWhileTheMediaWorks_data() {
    QTest::addColumn<QString>("side");
    QTest::newRow("placing") << "caller";
    QTest::newRow("accepting") << "callee";
  }
  void controllerGoneWhileTheMediaWorks() {
    QFETCH(QString, side);
    auto d = device_(kAnna);
    // Kept separately, because the test gives up its media reference and later destroys the
    // controller, yet still has to release the held step and read the counters.
    const std::shared_ptr<test::FakeMediaScript> script = d->media->script;
    script->held << "createPeer";
    if (side == "caller") {
      d->calls->startCall(User{.id = kBoris, .name = "Борис"}, true);
    } else {
      ring(*d, "1-a");
      d->calls->accept();
    }
    QTRY_VERIFY(script->steps.contains("createPeer"));
    // The controller holds the only reference to its media.
    d->media.reset();
    d->calls.reset();
    script->release("createPeer");
    QTRY_COMPARE(script->peersCreated, 1);
    QTRY_COMPARE(script->peersClosed, 1);
    QVERIFY(!script->steps.contains("addLocalMedia"));
  }

  // Hang-up and decline do not wait for their post.
  void endingDoesNotWaitForThePost_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("hangup") << "hangup";
    QTest::newRow("decline") << "decline";
  }
  void endingDoesNotWaitForThePost() {
    QFETCH(QString, how);
    auto d = device_(kAnna);
    if (how == "hangup") enter(*d, "active");
    else enter(*d, "ringing");
    // The next signal post hangs. The phase and the peer are then checked without waiting, so an
    // ending that waited for the reply would fail here.
    _service->hangNext("/api/v1/calls/signal");
    if (how == "hangup") d->calls->hangup();
    else d->calls->decline();
    QCOMPARE(d->phase(), CallPhase::Ended);
    QVERIFY(!d->calls->holdsPeer());
    // A ringing device has not created a peer yet, so there is one to check only after an active
    // call.
    if (how == "hangup") QVERIFY(d->media->lastPeer()->closed);
  }

  void remoteFailureEndsWithError() {
    auto d = device_(kAnna);
    enter(*d, "active");
    // Disconnected may be temporary in WebRTC, so the call goes on. Failed ends it, and since that
    // is an error, the card stays well beyond the usual 1.2 s.
    d->media->lastPeer()->emitState(PeerConnectionState::Disconnected);
    QCOMPARE(d->phase(), CallPhase::Active);
    d->media->lastPeer()->emitState(PeerConnectionState::Failed);
    QCOMPARE(d->phase(), CallPhase::Ended);
    QCOMPARE(d->reason(), QString("Соединение потеряно (ICE failed)"));
    d->clock->advance(std::chrono::seconds(10));
    QCOMPARE(d->phase(), CallPhase::Ended);
  }

  void connectedAtIsKeptOnReconnect() {
    auto d = device_(kAnna);
    enter(*d, "active");
    const auto first = d->calls->state().connectedAt;
    QVERIFY(first);
    // Moves the time so that a connection time set again on the second Connected would differ from
    // the first by 3 s.
    d->clock->advance(std::chrono::seconds(3));
    d->media->lastPeer()->emitState(PeerConnectionState::Connected);
    QCOMPARE(d->calls->state().connectedAt, first);
  }

  // ---- the providers ----

  void ringToneFollowsThePhase() {
    auto d = device_(kAnna);
    QStringList played;
    auto tone = std::make_unique<CallRingtone>(
        *d->calls, [&](QString kind) { played << kind; }, [&] { played << "stop"; });
    QCOMPARE(played, QStringList{"stop"});  // the current phase at once
    dial(*d);
    answerFrom(*d);
    QTRY_COMPARE(d->phase(), CallPhase::Connecting);
    d->calls->hangup();
    d->clock->advance(CallController::kEndedShown);
    ring(*d, "1-b");
    d->calls->decline();
    // connecting, ended and idle are all silent; each change says so.
    QCOMPARE(played, QStringList({"stop", "outgoing", "stop", "stop", "stop", "incoming", "stop"}));
    tone.reset();
    QCOMPARE(played.last(), QString("stop"));
  }

  // Signing out ends the call and releases its media.
  void sessionEndEndsTheCall() {
    auto media = std::make_shared<FakeCallMedia>();
    auto clock = std::make_shared<ManualClock>();
    // Here the controller comes from the client's own container, so that it takes part in the
    // session's end. Media and timers are replaced while the container is being set up, before
    // anything reads the controller.
    SignedInClient client(*_service, kAnna, [&](ProviderContainer& c) {
      c.overrideValue<CallMedia>(callMediaProvider, media);
      c.overrideValue<TimerFactory>(callTimersProvider, clock);
    });
    QVERIFY(client.signedIn());
    CallController& calls = client.container->read(callControllerProvider);
    calls.startCall(User{.id = kBoris, .name = "Борис"}, false);
    // Once the timer runs the offer is out and a peer exists, which makes the single closed peer
    // below a definite count.
    QTRY_VERIFY(calls.ringTimerRunning());
    client.auth().startLogout();
    // The clock is not advanced, so signing out has to bring the call to idle directly, without
    // waiting out the time for which an ended call is shown.
    QTRY_COMPARE(calls.state().phase, CallPhase::Idle);
    QCOMPARE(media->script->peersClosed, 1);
    QVERIFY(!calls.ringTimerRunning());
  }

 private:
  // Forwards to device() under a second name. A test that fetches a column called device, as
  // dispatch() does, has a local string hiding that method, and could not call it by its plain
  // name.
  std::unique_ptr<Device> device_(qint64 user, bool listen = false) { return device(user, listen); }
};

QTEST_MAIN(CallControllerTest)
#include "tst_call_controller.moc"
