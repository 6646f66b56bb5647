// The call screens on the real media stack: Anna's window (the whole root
// view) and, as the other side, Boris's client or the group's other
// members, each on the stack's test sources, signalling through the local
// service, media on loopback inside a network namespace of their own. Each
// state must come to draw, with what it shows checked on the items; pictures
// for a look: ZELVO_SHOT_DIR=<folder>.
#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

// First: its helpers name the platform's types unqualified, which the call
// feature's own types of the same names would make ambiguous.
#include "plugins/webrtc/webrtc_parties.h"

#include "app/app_context.h"
#include "core/navigation/router.h"
#include "core/realtime/realtime_service.h"
#include "features/auth/application/realtime_connection.h"
#include "features/calls/application/call_controller.h"
#include "features/calls/application/group/group_call_controller.h"
#include "local_service/realtime/realtime_server.h"
#include "local_service/routes/calls_testing.h"
#include "local_service/routes/group_calls.h"
#include "support/call_window_test.h"
#include "support/forwarding_webrtc.h"
#include "support/group_call_party.h"
#include "support/group_call_tiles.h"
#include "support/loopback_netns.h"
#include "support/signed_in_client.h"

using namespace zelvo;
using namespace zelvo::test;
namespace calls_testing = local_service::calls_testing;

namespace {

constexpr qint64 kAnna = 1;
constexpr qint64 kBoris = 2;
constexpr int kMediaMs = 15000;

// The stack without a camera: a member that joins with its microphone only.
class NoCamera final : public ForwardingWebRtc {
 public:
  using ForwardingWebRtc::ForwardingWebRtc;
  QCoro::Task<platform::StreamPtr> getUserMedia(platform::MediaConstraints c) override {
    if (c.video) throw platform::PlatformError("no camera");
    co_return co_await inner().getUserMedia(std::move(c));
  }
};

// The other side of a one-to-one call: a signed-in client whose call
// controller and media come from the application's own providers.
struct Peer {
  Peer(local_service::LocalService& service, qint64 user, std::shared_ptr<platform::WebRtc> rtc) {
    client = std::make_unique<SignedInClient>(
        service, user, [rtc](ProviderContainer& c) { c.overrideValue<platform::WebRtc>(webRtcProvider, rtc); });
    client->container->read(realtimeConnectionProvider);
    calls = &client->container->read(callControllerProvider);
  }
  CallPhase phase() const { return calls->state().phase; }

  std::unique_ptr<SignedInClient> client;
  CallController* calls = nullptr;
};

// The mean luma of the window inside that item's rectangle.
double lumaOver(QQuickWindow& window, QQuickItem* item) {
  const QRect r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
  return meanLuma(window.grabWindow().copy(r));
}

}  // namespace

class TestWebRtcCallScreens : public QObject, CallWindowTest {
  Q_OBJECT

  std::unique_ptr<local_service::LocalService> _service;
  std::shared_ptr<platform::WebRtc> _rtc;
  std::unique_ptr<Peer> _boris;
  std::map<qint64, std::unique_ptr<GroupCallParty>> _members;
  QString _tag;

  // Others' clients are made before the window: whichever is made last is
  // the one the application's views reach.
  std::unique_ptr<Peer> peer(qint64 user) {
    auto* server = local_service::RealtimeServer::of(*_service);
    const QString channel = RealtimeService::userChannel(user);
    const int before = server->subscribeCount(channel);
    auto p = std::make_unique<Peer>(*_service, user, _rtc);
    if (!QTest::qWaitFor([&] { return server->subscribeCount(channel) > before; }, test::deadline(10000)))
      qWarning("user %lld did not subscribe", qlonglong(user));
    return p;
  }
  void open(QSize size) {
    auto rtc = _rtc;
    openSignedIn(*_service, kAnna, size,
                 [rtc](ProviderContainer& c) { c.overrideValue<platform::WebRtc>(webRtcProvider, rtc); });
  }
  CallController& calls() { return _client->container.read(callControllerProvider); }
  GroupCallController& group() { return _client->container.read(groupCallControllerProvider); }
  CallPhase phase() { return calls().state().phase; }
  QString text(const QString& name) { return shown(name)->property("text").toString(); }
  bool showing(const QString& name) {
    QQuickItem* item = _client->find(name);
    return item && item->isVisible() && item->width() > 0;
  }
  // The state drew, kept as a picture when asked for.
  void look(const QString& name, int settleMs = 400) {
    QVERIFY2(test::look(_client->window, "real-" + name + "-" + _tag, settleMs), qPrintable(name));
  }
  // The card in, its backdrop's blur done.
  void cardSettled() {
    QTRY_VERIFY(_client->find("callBackdropBlur") && _client->find("callBackdropBlur")->property("ready").toBool());
  }
  QStringList actionLabels() {
    QStringList out;
    for (const char* name : {"callCancel", "callDecline", "callAcceptAudio", "callAccept", "callClose"})
      if (showing(name)) out << _client->find(name)->property("label").toString();
    return out;
  }
  QString reason() { return showing("callReasonBox") ? text("callReason") : QString(); }
  // The ended card, then gone once its time is up.
  void dismissEnded() {
    _clock->advance(CallController::kEndedShown);
    QTRY_VERIFY(!_client->find("CallScreen"));
  }
  void borisIdle() { QTRY_COMPARE_WITH_TIMEOUT(_boris->phase(), CallPhase::Idle, 10000); }
  // The remote picture and, when sending, the own preview drawing frames.
  void videoFlows(bool preview) {
    QQuickItem* remote = shown("callVideoView");
    QTRY_VERIFY_WITH_TIMEOUT(remote->property("hasFrame").toBool(), kMediaMs);
    const int painted = remote->property("paintCount").toInt();
    QTRY_VERIFY_WITH_TIMEOUT(remote->property("paintCount").toInt() > painted + 3, kMediaMs);
    QVERIFY(!showing("audioBackdrop"));
    if (!preview) return;
    QTRY_VERIFY_WITH_TIMEOUT(showing("localPreview"), kMediaMs);
    QQuickItem* local = _client->find("localVideoView");
    const int localPainted = local->property("paintCount").toInt();
    QTRY_VERIFY_WITH_TIMEOUT(local->property("paintCount").toInt() > localPainted + 3, kMediaMs);
  }

  // Clicked once it has come to rest: pages and cards slide and grow in.
  void clickAtRest(const QString& name) {
    QQuickItem* item = shown(name);
    QVERIFY2(item, qPrintable(name));
    // Still over a quarter of a second: a page's slide may start a frame late.
    QPointF last(-1e9, -1e9);
    int still = 0;
    QTRY_VERIFY([&] {
      const QPointF now = item->mapToScene(QPointF(item->width(), item->height()));
      still = std::exchange(last, now) == now && item->isVisible() ? still + 1 : 0;
      return still >= 5;
    }());
    click(name);
  }

 private slots:
  void initTestCase() {
    _rtc = loadWebRtc();
    if (!_rtc || !_rtc->isAvailable()) QSKIP("webrtcbin is not installed");
    _rtc->setSettings(loopbackSettings());
    prepareApplication();
    _service = std::make_unique<local_service::LocalService>();
    QVERIFY(_service->start());
  }
  void init() { calls_testing::clear(*_service); }
  void cleanup() {
    _client.reset();
    _boris.reset();
    _members.clear();
    _rtc->setSettings(loopbackSettings());
  }
  void cleanupTestCase() { _service.reset(); }

  // A fresh window's very first call is an incoming video call: answered
  // with video, the overlay draws the remote picture and the own preview.
  void firstCallIsIncomingVideo() {
    _boris = peer(kBoris);
    open(QSize(1100, 760));
    _tag = showLook("dark", QSize(1100, 760));
    _boris->calls->startCall(User{.id = kAnna, .name = QStringLiteral("Анна Смирнова")}, true);
    QTRY_COMPARE_WITH_TIMEOUT(phase(), CallPhase::Ringing, 10000);
    clickAtRest("callAccept");
    QTRY_COMPARE_WITH_TIMEOUT(phase(), CallPhase::Active, kMediaMs);
    videoFlows(true);
    QVERIFY(lumaOver(_client->window, shown("callVideoView")) > 30);
    QVERIFY(lumaOver(_client->window, shown("localPreview")) > 30);
    look("first-call-video");
  }

  // Every one-to-one state Anna's window shows, Boris calling and called.
  void oneToOne_data() { lookRows(); }
  void oneToOne() {
    QFETCH(QString, theme);
    QFETCH(QSize, size);
    _boris = peer(kBoris);
    open(size);
    _tag = showLook(theme, size);
    const User anna{.id = kAnna, .name = QStringLiteral("Анна Смирнова")};
    const User boris{.id = kBoris, .name = QStringLiteral("Борис Петров")};

    // Incoming audio, then the caller gives up.
    _boris->calls->startCall(anna, false);
    QTRY_COMPARE_WITH_TIMEOUT(phase(), CallPhase::Ringing, 10000);
    cardSettled();
    QCOMPARE(text("callStatusLine"), QString("Входящий звонок"));
    QCOMPARE(actionLabels(), (QStringList{"Отклонить", "Принять"}));
    look("incoming-audio");
    _boris->calls->hangup();
    QTRY_COMPARE_WITH_TIMEOUT(phase(), CallPhase::Ended, 10000);
    QCOMPARE(text("callStatusLine"), QString("Звонок завершён"));
    QCOMPARE(calls().state().endReason, std::optional<QString>("Звонок завершён"));
    QCOMPARE(reason(), QString());  // said once, by the status line
    QCOMPARE(actionLabels(), QStringList{"Закрыть"});
    look("ended-by-caller");
    dismissEnded();
    borisIdle();

    // Incoming video, answered with video: both pictures, then each control.
    _boris->calls->startCall(anna, true);
    QTRY_COMPARE_WITH_TIMEOUT(phase(), CallPhase::Ringing, 10000);
    cardSettled();
    QCOMPARE(text("callStatusLine"), QString("Входящий видеозвонок"));
    QCOMPARE(actionLabels(), (QStringList{"Отклонить", "Аудио", "Видео"}));
    look("incoming-video");
    clickAtRest("callAccept");
    QTRY_COMPARE_WITH_TIMEOUT(phase(), CallPhase::Active, kMediaMs);
    videoFlows(true);
    QTRY_VERIFY(showing("callTimer"));
    QCOMPARE(text("callHeaderName"), QString("Борис Петров"));
    QVERIFY(lumaOver(_client->window, shown("callVideoView")) > 30);
    look("active-video");

    clickAtRest("callMic");
    QTRY_VERIFY(calls().state().muted);
    QCOMPARE(_client->find("callMic")->property("iconName").toString(), QString("mic-off"));
    look("active-mic-off");
    clickAtRest("callMic");
    QTRY_VERIFY(!calls().state().muted);
    clickAtRest("callCamera");
    QTRY_VERIFY(calls().state().cameraOff);
    QTRY_VERIFY(!showing("localPreview"));
    look("active-camera-off");
    clickAtRest("callCamera");
    QTRY_VERIFY(!calls().state().cameraOff);
    QTRY_VERIFY_WITH_TIMEOUT(showing("localPreview"), kMediaMs);

    // The other side mutes, then turns its camera off: its picture goes black.
    _boris->calls->toggleMute();
    look("active-peer-muted");
    awaitTask(_boris->calls->toggleCamera());
    QTRY_VERIFY_WITH_TIMEOUT(lumaOver(_client->window, shown("callVideoView")) < 25, kMediaMs);
    look("active-peer-camera-off");
    awaitTask(_boris->calls->toggleCamera());
    _boris->calls->toggleMute();

    // The picker over the active view, the stack's two test sources in it.
    clickAtRest("callScreenShare");
    shown("sourceTile_1");
    QTRY_VERIFY(showing("sourceThumbnail_0") && showing("sourceThumbnail_1"));
    QCOMPARE(text("sourceName_0"), QString("Test screen"));
    look("picker");
    clickAtRest("sourceTile_0");
    QTRY_VERIFY_WITH_TIMEOUT(calls().state().sharingScreen, kMediaMs);
    QTRY_VERIFY(!showing("screenSourcePicker"));
    QTRY_VERIFY(!showing("callCamera"));
    QCOMPARE(_client->find("callScreenShare")->property("iconName").toString(), QString("screen-off"));
    QTRY_COMPARE(_client->find("localVideoView")->property("mirror").toBool(), false);
    videoFlows(true);
    look("sharing");
    clickAtRest("callScreenShare");
    QTRY_VERIFY_WITH_TIMEOUT(!calls().state().sharingScreen, kMediaMs);

    clickAtRest("callHangup");
    QTRY_COMPARE(phase(), CallPhase::Ended);
    cardSettled();
    QCOMPARE(text("callStatusLine"), QString("Звонок завершён"));
    QCOMPARE(reason(), QString());
    look("ended-hung-up");
    dismissEnded();
    borisIdle();

    // Dialing, and the other side declines.
    calls().startCall(boris, true);
    QTRY_COMPARE(phase(), CallPhase::Dialing);
    cardSettled();
    QCOMPARE(text("callStatusLine"), QString("Звоним…"));
    QCOMPARE(actionLabels(), QStringList{"Отменить"});
    QTRY_COMPARE_WITH_TIMEOUT(_boris->phase(), CallPhase::Ringing, 10000);
    look("dialing");
    _boris->calls->decline();
    QTRY_COMPARE_WITH_TIMEOUT(phase(), CallPhase::Ended, 10000);
    QTRY_COMPARE(reason(), QString("Отклонено"));
    look("ended-declined");
    dismissEnded();
    borisIdle();

    // Unanswered: the no-answer timer runs on the window's clock, armed once
    // the offer's post has come back; the clock moves on a second at a time.
    calls().startCall(boris, false);
    QTRY_COMPARE_WITH_TIMEOUT(_boris->phase(), CallPhase::Ringing, 10000);
    const auto started = _clock->now();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          if (phase() != CallPhase::Dialing) return true;
          _clock->advance(std::chrono::seconds(1));
          return false;
        }(),
        10000);
    QCOMPARE(phase(), CallPhase::Ended);
    QVERIFY(_clock->now() - started >= std::chrono::seconds(60));
    QTRY_COMPARE(reason(), QString("Абонент не отвечает"));
    cardSettled();
    look("ended-no-answer");
    dismissEnded();
    borisIdle();

    // An audio call Boris answers: the backdrop with his avatar, no preview.
    calls().startCall(boris, false);
    QTRY_COMPARE_WITH_TIMEOUT(_boris->phase(), CallPhase::Ringing, 10000);
    _boris->calls->accept(false);
    QTRY_COMPARE_WITH_TIMEOUT(phase(), CallPhase::Active, kMediaMs);
    shown("audioBackdrop");
    QTRY_VERIFY(showing("callTimer"));
    QVERIFY(!showing("localPreview"));
    QVERIFY(showing("callCamera") && showing("callScreenShare"));
    look("active-audio");

    // Boris's client goes away without a word: the connection is lost.
    _boris.reset();
    QTRY_COMPARE_WITH_TIMEOUT(phase(), CallPhase::Ended, 30000);
    QVERIFY2(reason().startsWith("Соединение потеряно"), qPrintable(reason()));
    cardSettled();
    look("ended-lost");
  }

  // The group call page as members join: one, two and three others, one of
  // them without a camera; then the banner of the call in the conversation.
  void groupCall_data() { lookRows(); }
  void groupCall() {
    QFETCH(QString, theme);
    QFETCH(QSize, size);
    const qint64 room = addCallGroup(*_service, {kAnna, 2, 3, 4});
    for (qint64 id : {2, 3, 4}) {
      auto rtc = id == 4 ? std::make_shared<NoCamera>(_rtc) : _rtc;
      _members[id] = std::make_unique<GroupCallParty>(*_service, id, rtc);
    }
    open(size);
    _tag = showLook(theme, size);
    // Every tile in the window, above the controls, the others before the own.
    auto allTilesInside = [&] {
      QTRY_VERIFY2(GroupCallTiles::of(_client->window).misplaced(_client->window).isEmpty(),
                   qPrintable(GroupCallTiles::of(_client->window).misplaced(_client->window)));
    };
    auto tiles = [&] {
      QList<QQuickItem*> out;
      std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == QLatin1String("peerTile") && item->isVisible()) out << item;
        for (QQuickItem* child : item->childItems()) walk(child);
      };
      walk(_client->window.contentItem());
      return out;
    };
    // Tiles of peers with a picture drawing it; those without show the avatar.
    auto tilesDraw = [&](int withVideo) {
      QTRY_VERIFY_WITH_TIMEOUT(
          [&] {
            int drawing = 0;
            for (QQuickItem* tile : tiles()) {
              auto* view = findItem(tile, QStringLiteral("callVideoView"));
              if (view && view->isVisible() && view->property("hasFrame").toBool() &&
                  view->property("paintCount").toInt() > 3)
                ++drawing;
            }
            return drawing == withVideo;
          }(),
          kMediaMs);
    };

    QVERIFY(_members[2]->join(room));
    _client->router().push(QStringLiteral("/chats/%1").arg(room));
    QTRY_VERIFY(showing("groupCallBanner"));
    look("group-banner");
    clickAtRest("joinCallButton");
    QTRY_COMPARE(_client->router().location(), QStringLiteral("/group-call/%1").arg(room));
    QTRY_VERIFY_WITH_TIMEOUT(group().heartbeatRunning(), kMediaMs);
    QTRY_VERIFY(shown("GroupCallScreen"));
    QTRY_COMPARE(int(tiles().size()), 1);
    tilesDraw(1);
    QTRY_VERIFY_WITH_TIMEOUT(findItem(shown("localTile"), QStringLiteral("callVideoView"))->property("hasFrame").toBool(),
                             kMediaMs);
    QCOMPARE(text("groupCallCount"), QString("2 в звонке"));
    look("group-1-peer");
    allTilesInside();

    QVERIFY(_members[3]->join(room));
    QTRY_COMPARE_WITH_TIMEOUT(int(tiles().size()), 2, kMediaMs);
    tilesDraw(2);
    QCOMPARE(text("groupCallCount"), QString("3 в звонке"));
    look("group-2-peers");
    allTilesInside();

    QVERIFY(_members[4]->join(room));
    QTRY_COMPARE_WITH_TIMEOUT(int(tiles().size()), 3, kMediaMs);
    tilesDraw(2);
    QCOMPARE(text("groupCallCount"), QString("4 в звонке"));
    look("group-3-peers-one-without-video");
    allTilesInside();

    // Own camera off: the own tile's icon.
    clickAtRest("groupCamera");
    QTRY_VERIFY(!group().cameraOn());
    look("group-own-camera-off");
    clickAtRest("groupCamera");
    QTRY_VERIFY(group().cameraOn());
    clickAtRest("groupScreen");
    shown("sourceTile_1");
    look("group-picker");
    clickAtRest("sourceTile_0");
    QTRY_VERIFY_WITH_TIMEOUT(group().sharingScreen(), kMediaMs);
    QTRY_VERIFY(!showing("groupCamera"));
    // The own tile shows the shared screen, not mirrored.
    QQuickItem* own = findItem(shown("localTile"), QStringLiteral("callVideoView"));
    QTRY_VERIFY_WITH_TIMEOUT(own->isVisible() && own->property("hasFrame").toBool(), kMediaMs);
    QCOMPARE(own->property("mirror").toBool(), false);
    look("group-sharing");

    clickAtRest("groupHangup");
    QTRY_COMPARE(_client->router().location(), QStringLiteral("/chats/%1").arg(room));
    QTRY_VERIFY(!group().state().isHeld());
  }
};

int main(int argc, char** argv) {
  if (!enterLoopbackOnlyNetwork()) return kSkipExitCode;
  QApplication app(argc, argv);
  TestWebRtcCallScreens test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_webrtc_call_screens.moc"
