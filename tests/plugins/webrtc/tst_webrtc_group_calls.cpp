// Group calls end to end: three signed-in clients in one process, each with
// its group call controller on the real media stack, signalling and rooms
// through the local service, media on loopback inside a network namespace of
// their own. Every party holds two connected legs, a camera turned on later
// and a shared screen reach both others, and one leaving takes its legs off
// the others.
#include <QGuiApplication>
#include <QJsonArray>
#include <QtTest>

// First: its helpers name the platform's types unqualified, which the call
// feature's own types of the same names would make ambiguous.
#include "plugins/webrtc/webrtc_parties.h"

#include "local_service/routes/calls_testing.h"
#include "local_service/routes/group_calls.h"
#include "support/forwarding_webrtc.h"
#include "support/group_call_party.h"
#include "support/loopback_netns.h"
#include "zelvo/platform/platform_error.h"

using namespace zelvo;
using namespace zelvo::test;
namespace calls_testing = local_service::calls_testing;

namespace {

constexpr qint64 kAnna = 1;
constexpr qint64 kBoris = 2;
constexpr qint64 kVera = 3;
constexpr int kLegsMs = 20000;

// The stack, except that the first camera asked for is refused: the party
// joins with its microphone only and turns the camera on later.
class CameraLater final : public ForwardingWebRtc {
 public:
  using ForwardingWebRtc::ForwardingWebRtc;
  QCoro::Task<platform::StreamPtr> getUserMedia(platform::MediaConstraints c) override {
    if (c.video && std::exchange(_refuse, false)) throw platform::PlatformError("no camera yet");
    co_return co_await inner().getUserMedia(std::move(c));
  }

 private:
  bool _refuse = true;
};

// The share of the picture in warm colours (red and yellow): the test
// screen's colour bars have them, the test camera's blue field has none.
double warmShare(const QImage& image) {
  if (image.isNull()) return 0;
  int warm = 0, n = 0;
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4) {
      const QRgb p = image.pixel(x, y);
      warm += qRed(p) > 150 && qBlue(p) < 90 ? 1 : 0;
      ++n;
    }
  return n ? double(warm) / n : 0;
}

}  // namespace

class TestWebRtcGroupCalls : public QObject {
  Q_OBJECT

  std::unique_ptr<local_service::LocalService> _service;
  std::shared_ptr<platform::WebRtc> _rtc;
  qint64 _group = 0;
  std::map<qint64, std::unique_ptr<GroupCallParty>> _parties;

  GroupCallParty& party(qint64 id) { return *_parties.at(id); }

  // Everyone joins in turn (a later one finds the earlier ones in the room),
  // and the mesh comes up: two connected legs each, video from both others.
  void joinAll(const QList<qint64>& withoutCameraAtFirst = {}) {
    for (qint64 id : {kAnna, kBoris, kVera}) {
      auto rtc = withoutCameraAtFirst.contains(id) ? std::make_shared<CameraLater>(_rtc) : _rtc;
      _parties[id] = std::make_unique<GroupCallParty>(*_service, id, rtc);
    }
    for (qint64 id : {kAnna, kBoris, kVera}) QVERIFY(party(id).join(_group));
    for (qint64 id : {kAnna, kBoris, kVera})
      QTRY_COMPARE_WITH_TIMEOUT(party(id).connectedLegs(), 2, kLegsMs);
  }

 private slots:
  void initTestCase() {
    _rtc = loadWebRtc();
    if (!_rtc || !_rtc->isAvailable()) QSKIP("webrtcbin is not installed");
    _rtc->setSettings(loopbackSettings());
    _service = std::make_unique<local_service::LocalService>();
    QVERIFY(_service->start());
    _group = addCallGroup(*_service, {kAnna, kBoris, kVera});
  }
  void init() { calls_testing::clear(*_service); }
  void cleanup() {
    _parties.clear();
    local_service::group_calls::setRoom(*_service, _group, {});
  }
  void cleanupTestCase() { _service.reset(); }

  // Each holds two connected legs and sees both others' moving pattern, with
  // both in its tiles; every candidate offered is 127.0.0.1.
  void legsUp() {
    joinAll();
    for (qint64 me : {kAnna, kBoris, kVera}) {
      GroupCallParty& p = party(me);
      for (qint64 other : {kAnna, kBoris, kVera}) {
        if (other == me) continue;
        QTRY_VERIFY_WITH_TIMEOUT(p.framesFrom(other) > 5, 10000);
        QVERIFY(meanLuma(p.sees(other)->currentFrame()) > 40);
      }
      QCOMPARE(p.calls->countText(), QString("3 в звонке"));
      QTRY_VERIFY(std::all_of(p.calls->state().peers.begin(), p.calls->state().peers.end(),
                              [](const GroupPeer& peer) { return peer.hasVideo; }));
      const QStringList debug = test::awaitTask(p.calls->debugStats()).value.value_or(QStringList{});
      QCOMPARE(debug.filter(QStringLiteral("conn✓")).size(), 2);
    }
    const QStringList addresses = calls_testing::offeredAddresses(*_service);
    QVERIFY(!addresses.isEmpty());
    QCOMPARE(addresses.count(QStringLiteral("127.0.0.1")), addresses.size());
  }

  // One party joined with its microphone only: the others' tiles of it have
  // no picture until its camera comes on, then both see it, on the legs
  // already negotiated. Once as the lowest id (it offers both legs), once as
  // the highest (it answers both).
  void laterCameraReachesBoth_data() {
    QTest::addColumn<qint64>("late");
    QTest::newRow("offering both legs") << kAnna;
    QTest::newRow("answering both legs") << kVera;
  }
  void laterCameraReachesBoth() {
    QFETCH(qint64, late);
    joinAll({late});
    GroupCallParty& l = party(late);
    QVERIFY(!l.calls->state().hasLocalVideo);
    QList<qint64> others;
    for (qint64 id : {kAnna, kBoris, kVera})
      if (id != late) others << id;
    for (qint64 o : others) {
      const qint64 third = o == others.first() ? others.last() : others.first();
      QTRY_VERIFY_WITH_TIMEOUT(party(o).framesFrom(third) > 3, 10000);
      QVERIFY(meanLuma(party(o).sees(late)->currentFrame()) < 25);  // none yet, or black
    }
    awaitTask(l.calls->toggleCamera());
    QVERIFY(l.calls->cameraOn());
    auto tileHasVideo = [&](qint64 o) {
      for (const GroupPeer& p : party(o).calls->state().peers)
        if (p.id == late) return p.hasVideo;
      return false;
    };
    for (qint64 o : others) {
      QTRY_VERIFY_WITH_TIMEOUT(meanLuma(party(o).sees(late)->currentFrame()) > 40, 10000);
      QTRY_VERIFY(tileHasVideo(o));
      QCOMPARE(party(o).connectedLegs(), 2);
    }
  }

  // A screen shared by one reaches both others in place of its camera; the
  // switch back brings the camera again.
  void sharedScreenReachesBoth() {
    joinAll();
    for (qint64 o : {kAnna, kVera}) {
      QTRY_VERIFY_WITH_TIMEOUT(party(o).framesFrom(kBoris) > 3, 10000);
      QVERIFY(warmShare(party(o).sees(kBoris)->currentFrame()) < 0.02);
    }
    awaitTask(party(kBoris).calls->startScreenShare(QStringLiteral("screen:0")));
    QVERIFY(party(kBoris).calls->sharingScreen());
    for (qint64 o : {kAnna, kVera})
      QTRY_VERIFY_WITH_TIMEOUT(warmShare(party(o).sees(kBoris)->currentFrame()) > 0.1, 10000);
    awaitTask(party(kBoris).calls->stopScreenShare());
    for (qint64 o : {kAnna, kVera})
      QTRY_VERIFY_WITH_TIMEOUT(warmShare(party(o).sees(kBoris)->currentFrame()) < 0.02, 10000);
  }

  // One leaves: its legs and tiles go on both others, whose own leg stays up
  // with video flowing; the room holds the two.
  void oneLeaving() {
    joinAll();
    awaitTask(party(kVera).calls->leave());
    QVERIFY(party(kVera).calls->legs().isEmpty());
    for (qint64 o : {kAnna, kBoris}) {
      GroupCallParty& p = party(o);
      QTRY_VERIFY_WITH_TIMEOUT(!p.calls->legs().contains(kVera), 10000);
      QCOMPARE(p.calls->legs().size(), 1);
      QCOMPARE(int(p.calls->state().peers.size()), 1);
      QCOMPARE(p.calls->countText(), QString("2 в звонке"));
      const qint64 other = o == kAnna ? kBoris : kAnna;
      const int before = p.framesFrom(other);
      QTRY_VERIFY_WITH_TIMEOUT(p.framesFrom(other) > before + 5, 10000);
      QCOMPARE(p.connectedLegs(), 1);
    }
    QCOMPARE(local_service::group_calls::participants(*_service, _group).size(), 2);
  }
};

int main(int argc, char** argv) {
  if (!enterLoopbackOnlyNetwork()) return kSkipExitCode;
  QGuiApplication app(argc, argv);
  TestWebRtcGroupCalls test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_webrtc_group_calls.moc"
