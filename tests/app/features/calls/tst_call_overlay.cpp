// The call overlay's two faces over the root view, signed in as Anna with
// the realtime connection and scripted media: what each phase shows, what
// each control calls, the timer, the initials and the screen-source picker.
// Pictures for a look: ZELVO_SHOT_DIR=<folder>.
#include <QPainter>
#include <QQuickItem>
#include <QtTest>

#include "core/media/desktop_sources.h"
#include "features/calls/application/call_controller.h"
#include "features/calls/presentation/call_screen_model.h"
#include "features/calls/presentation/screen_source_picker.h"
#include "local_service/routes/calls_testing.h"
#include "local_service/local_service.h"
#include "support/call_test_renderer.h"
#include "support/call_window_test.h"
#include "support/fake_call_media.h"

using namespace zelvo;
using platform::DesktopSource;
using platform::DesktopSourceKind;
namespace calls_testing = local_service::calls_testing;

namespace {
// Ids of the accounts in the local service: Anna is the one signed in on the client, Boris is the
// far end whose signals the tests send for him.
constexpr qint64 kAnna = 1;
constexpr qint64 kBoris = 2;

// The scripted media with two renderers the test feeds.
class OverlayMedia final : public CallMedia {
 public:
  // Everything but the two renderers goes to the inner fake, so its script and its last peer
  // record what the controller did, while the renderers stay reachable here for pushing frames.
  QCoro::Task<void> ensureRenderers() override { return inner.ensureRenderers(); }
  QCoro::Task<std::shared_ptr<CallPeer>> createPeer(std::optional<QJsonArray> servers, CallPeerEvents events) override {
    return inner.createPeer(std::move(servers), std::move(events));
  }
  // Hands out a member's address: the renderer lives as long as this object, so the shared media
  // must outlive the views that draw from it.
  QObject* localRenderer() override { return &local; }
  QObject* remoteRenderer() override { return &remote; }
  void disposeRenderers() override { inner.disposeRenderers(); }

  test::FakeCallMedia inner;
  test::CallTestRenderer local, remote;
};

// Answers each request only when the test says so, in any order.
class GatedLister final : public DesktopSourceLister {
 public:
  // Shared between the waiting coroutine and the test, so that either side can let go of it first.
  // A failure needs both flags: fail is looked at only after done ends the wait.
  struct Request {
    QList<DesktopSource> result;
    bool done = false;
    bool fail = false;
  };
  // Files the request before the first suspension, so the index in requests is the order of the
  // calls, counted from 0. With answerAtOnce the sources are copied at the time of the call, and
  // changing them later affects only the next request. Otherwise the coroutine polls every 2 ms
  // until the test sets done.
  QCoro::Task<QList<DesktopSource>> list(QList<DesktopSourceKind> kinds, QSize size) override {
    asked << qMakePair(kinds, size);
    auto request = std::make_shared<Request>();
    requests << request;
    if (answerAtOnce) {
      request->result = sources;
      request->done = true;
    }
    while (!request->done) co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    if (request->fail) throw std::runtime_error("no desktop capture");
    co_return request->result;
  }
  // Sets the result before done, the flag the coroutine polls. The index must belong to a request
  // already made, and the picker sees the answer only once the event loop runs again, which is why
  // the tests wait afterwards.
  void answer(int index, QList<DesktopSource> result) {
    requests[index]->result = std::move(result);
    requests[index]->done = true;
  }

  // Set it to false before the picker opens: it is read once per request, at the start of list(),
  // so a request already waiting is not released by changing it.
  bool answerAtOnce = true;
  QList<DesktopSource> sources;
  QList<std::shared_ptr<Request>> requests;
  QList<QPair<QList<DesktopSourceKind>, QSize>> asked;
};

// Thumbnail bytes in the form a source carries them, of one plain colour and of the 320 by 180
// size the picker asks for.
QByteArray png(QColor colour) {
  QImage image(320, 180, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return thumbnailBytes(image, QSize(320, 180));
}

// A moving-pattern stand-in: a gradient with a bright square on one side.
QImage pattern(QSize size, QColor a, QColor b) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  QLinearGradient g(0, 0, size.width(), size.height());
  g.setColorAt(0, a);
  g.setColorAt(1, b);
  p.fillRect(image.rect(), g);
  // The square lies left of the middle, so a mirrored view can be told from a plain one: in a 1280
  // by 720 frame it spans x from 160 to 416, and mirrored it would lie between 864 and 1120.
  p.fillRect(QRect(size.width() / 8, size.height() / 4, size.width() / 5, size.height() / 2), QColor(255, 210, 60));
  return image;
}

// A state to put straight into the controller, with no signal or peer behind it. The peer and the
// call id are the same in each, so successive states read as one call moving on. connectedAt and
// endReason stay unset, and a test that needs them fills them in.
CallState stateOf(CallPhase phase, bool video = true) {
  CallState s;
  s.phase = phase;
  s.peerId = kBoris;
  s.peerName = QStringLiteral("Борис Петров");
  s.isVideo = video;
  s.callId = QStringLiteral("1-state");
  return s;
}
}  // namespace

// QObject comes first among the bases because moc requires it. The tests drive the overlay in two
// ways: setState() puts a phase on the screen directly, while offer() and answerInto() go through
// the service and the controller and leave a scripted peer behind. Each test calls open() first,
// as the window, the container and the fakes do not exist before it.
class CallOverlayTest : public QObject, test::CallWindowTest {
  Q_OBJECT

  std::unique_ptr<local_service::LocalService> _service;
  // Made anew by each open(), so steps and frames from one test never show up in the next.
  std::shared_ptr<OverlayMedia> _media;
  std::shared_ptr<GatedLister> _lister;

  void open(QSize size = QSize(1100, 760)) {
    _media = std::make_shared<OverlayMedia>();
    _lister = std::make_shared<GatedLister>();
    // Local copies, so that the [=] lambda holds its own shared pointers instead of reaching the
    // members through this.
    auto media = _media;
    auto lister = _lister;
    openSignedIn(*_service, kAnna, size, [=](ProviderContainer& c) {
      c.overrideValue<CallMedia>(callMediaProvider, media);
      c.overrideValue<DesktopSourceLister>(desktopSourceListerProvider, lister);
    });
  }
  // Reads the controller from the client's container, so it is valid only between open() and
  // cleanup().
  CallController& calls() { return _client->container.read(callControllerProvider); }
  QQuickItem* find(const QString& name) { return _client->find(name); }
  // Whether an item can be seen at all. Opacity is not inherited as a value in Qt Quick, so an
  // item inside a faded-out parent still reports 1, and the walk to the root looks at each
  // ancestor. An item still fading in counts as showing as soon as its opacity leaves 0.
  bool showing(const QString& name) {
    QQuickItem* item = find(name);
    if (!item || !item->isVisible()) return false;
    for (QQuickItem* p = item; p; p = p->parentItem())
      if (!p->isVisible() || p->opacity() == 0) return false;
    return true;
  }
  // Waits up to 10 seconds for the item to show, then looks it up. The QTRY macro leaves its
  // function with a bare return, which would not compile in one that returns a pointer, hence the
  // lambda around it. After a timeout the test is marked as failed but the result may still be
  // null.
  QQuickItem* shown(const QString& name) {
    [&] { QTRY_VERIFY2_WITH_TIMEOUT(showing(name), qPrintable(name), 10000); }();
    return find(name);
  }
  // Clicks at a point in the item's own coordinates. A negative x, the default, stands for the
  // centre: for an item of 48 by 48 that is (24, 24). The press goes to the window at the mapped
  // scene point, so whatever lies on top there receives it, as with a real pointer.
  void click(const QString& name, QPointF at = {-1, -1}) {
    QQuickItem* target = shown(name);
    // A failure here leaves only click(), not the test that called it, which goes on to its next
    // step.
    QVERIFY2(target, qPrintable(name));
    // Rows lay out on the next polish: let it run before aiming.
    QTest::qWait(30);
    const QPointF local = at.x() < 0 ? QPointF(target->width() / 2, target->height() / 2) : at;
    QTest::mouseClick(&_client->window, Qt::LeftButton, {}, target->mapToScene(local).toPoint());
  }
  QString text(const QString& name) { return shown(name)->property("text").toString(); }
  // Keeps the order of the names given, so an expected list must follow that same order to compare
  // equal.
  QStringList visibleOf(const QStringList& names) {
    QStringList out;
    for (const QString& n : names)
      if (showing(n)) out << n;
    return out;
  }
  // Sends Boris's offer through the service, so the controller builds the ringing state itself.
  // The video flag decides whether the card rings as an audio or a video call.
  void offer(const QString& callId, bool video) {
    calls_testing::sendSignal(*_service, kBoris, kAnna,
                              {{"type", "offer"},
                               {"callId", callId},
                               {"fromDevice", "dev-boris"},
                               {"payload", QJsonObject{{"sdp", QJsonObject{{"type", "offer"}, {"sdp", "v=0\r\n"}}},
                                                       {"video", video}}}});
  }
  // An incoming call answered by the button given, up to the active phase.
  void answerInto(const QString& button, bool video) {
    offer("1-" + button, video);
    click(button);
    // There is no peer until the answer has made the controller create one, and the Connected
    // event below can be sent only through it.
    QTRY_VERIFY(_media->inner.lastPeer());
    QTRY_COMPARE(calls().state().phase, CallPhase::Connecting);
    _media->inner.lastPeer()->emitState(PeerConnectionState::Connected);
    QTRY_COMPARE(calls().state().phase, CallPhase::Active);
    // The share button is absent while connecting and appears in the active phase, so waiting for
    // it means the full bar is up before a test aims at it.
    shown("callScreenShare");
  }
  // The fake's log of media calls by name, read to tell whether a step reached the media and not
  // just the state.
  QStringList steps() { return _media->inner.script->steps; }

 private slots:
  // One service is started for all the tests; init() clears its call signals before each and
  // cleanup() drops the client after each, so a client never outlives the service it talks to.
  void initTestCase() {
    prepareApplication();
    _service = std::make_unique<local_service::LocalService>();
    QVERIFY(_service->start());
  }
  void init() { calls_testing::clear(*_service); }
  void cleanup() { _client.reset(); }
  void cleanupTestCase() { _service.reset(); }

  void elapsed_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("connection") << qint64(0) << "00:00";
    QTest::newRow("4:09") << qint64(249) << "04:09";
    QTest::newRow("just under an hour") << qint64(3599) << "59:59";
    QTest::newRow("one hour") << qint64(3600) << "1:00:00";
    QTest::newRow("1:02:03") << qint64(3723) << "1:02:03";
    QTest::newRow("ten hours") << qint64(36000) << "10:00:00";
    QTest::newRow("clock set back") << qint64(-5) << "00:00";
  }
  void elapsed() {
    QFETCH(qint64, seconds);
    QFETCH(QString, text);
    // The argument is in microseconds. The extra 999999 puts each row at the very end of its
    // second, which proves that the text rounds down: 249 s becomes 249999999 and must still read
    // "04:09". The negative row gets no extra and must read as zero.
    QCOMPARE(CallScreenModel::elapsedText(seconds * 1000000 + 999999 * (seconds >= 0)), text);
  }

  // The name is a QVariant so that a row can hold no name at all, which an empty string could not
  // tell apart.
  void initials_data() {
    QTest::addColumn<QVariant>("name");
    QTest::addColumn<QString>("initials");
    QTest::newRow("two words") << QVariant("Анна Смирнова") << "АС";
    QTest::newRow("one word") << QVariant("борис") << "Б";
    // Two spaces between the first words must not yield an empty initial, and the third word is
    // left out.
    QTest::newRow("three words") << QVariant("Иван  Петрович Сидоров") << "ИП";
    QTest::newRow("white space only") << QVariant(" \t ") << "?";
    QTest::newRow("absent") << QVariant() << "?";
    QTest::newRow("emoji") << QVariant(QString::fromUtf8("😀 smile")) << QString::fromUtf8("😀S");
    // Several code points joined into one visible character. The initial has to be the whole
    // cluster, as cutting it by code unit or code point would show a different picture or a broken
    // one.
    QTest::newRow("joined emoji") << QVariant(QString::fromUtf8("👩‍💻 dev")) << QString::fromUtf8("👩‍💻D");
    // The accent is a separate code point after the letter: upper-casing must change the letter
    // and keep the mark with it.
    QTest::newRow("combining mark") << QVariant(QString::fromUtf8("e\u0301mile zola")) << QString::fromUtf8("E\u0301Z");
  }
  void initials() {
    QFETCH(QVariant, name);
    QFETCH(QString, initials);
    const std::optional<QString> n = name.isValid() ? std::optional<QString>(name.toString()) : std::nullopt;
    QCOMPARE(CallScreenModel::initialsOf(n), initials);
  }

  // Every phase's face, texts, actions and controls.
  void facesByPhase_data() {
    // The phase travels as an int and is cast back in the test.
    QTest::addColumn<int>("phase");
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QStringList>("controls");
    // The halo behind the avatar: "breathing", "still" or none shown.
    QTest::addColumn<QString>("halo");
    const QStringList card{"callCancel", "callDecline", "callAcceptAudio", "callAccept", "callClose"};
    const QStringList bar{"callMic", "callCamera", "callScreenShare", "callHangup"};
    Q_UNUSED(card);
    Q_UNUSED(bar);
    QTest::newRow("dialing") << int(CallPhase::Dialing) << false << "cardFace" << "Звоним…" << QStringList{"callCancel"}
                             << "breathing";
    // An audio call offers a single way to accept; the video row below has callAcceptAudio as
    // well, since only there is a camera to leave off.
    QTest::newRow("ringing audio") << int(CallPhase::Ringing) << false << "cardFace" << "Входящий звонок"
                                   << QStringList{"callDecline", "callAccept"} << "";
    QTest::newRow("ringing video") << int(CallPhase::Ringing) << true << "cardFace" << "Входящий видеозвонок"
                                   << QStringList{"callDecline", "callAcceptAudio", "callAccept"} << "";
    QTest::newRow("ended") << int(CallPhase::Ended) << false << "cardFace" << "Звонок завершён"
                           << QStringList{"callClose"} << "";
    QTest::newRow("connecting") << int(CallPhase::Connecting) << true << "activeFace" << "Соединение…"
                                << QStringList{"callMic", "callHangup"} << "still";
    // An empty status stands for the timer: facesByPhase() then expects callTimer to show and
    // callConnecting not to.
    QTest::newRow("active") << int(CallPhase::Active) << true << "activeFace" << ""
                            << QStringList{"callMic", "callCamera", "callScreenShare", "callHangup"} << "still";
  }
  void facesByPhase() {
    QFETCH(int, phase);
    QFETCH(bool, video);
    QFETCH(QString, face);
    QFETCH(QString, status);
    QFETCH(QStringList, controls);
    QFETCH(QString, halo);
    open();
    CallState s = stateOf(CallPhase(phase), video);
    // The timer counts from connectedAt, which stateOf() leaves unset.
    if (s.phase == CallPhase::Active) s.connectedAt = QDateTime::currentDateTime();
    calls().setState(s);
    shown(face);
    // All the controls of both faces in one list, so a button of the wrong face fails the
    // comparison too. The rows name theirs in this order.
    const QStringList all{"callCancel", "callDecline", "callAcceptAudio", "callAccept", "callClose",
                          "callMic",    "callCamera",  "callScreenShare", "callHangup"};
    QTRY_COMPARE(visibleOf(all), controls);
    if (face == "cardFace") {
      QCOMPARE(text("callPeerName"), QString("Борис Петров"));
      QCOMPARE(text("callStatusLine"), status);
      QVERIFY(!showing("callReasonBox"));
    } else {
      QCOMPARE(text("callHeaderName"), QString("Борис Петров"));
      QCOMPARE(showing("callConnecting"), !status.isEmpty());
      QCOMPARE(showing("callTimer"), status.isEmpty());
      // No remote frame yet: the backdrop with the avatar.
      shown("audioBackdrop");
    }
    QVERIFY(showing("buildTag"));
    // Only a short wait breathes: an endless animation over the audio
    // backdrop redrew the whole window for as long as the call lasted.
    QCOMPARE(showing("callHalo"), !halo.isEmpty());
    // A halo that shows but does not run is the "still" case; the property is read only where a
    // halo is expected, as the item may not exist otherwise.
    if (!halo.isEmpty()) QCOMPARE(find("callHalo")->property("running").toBool(), halo == "breathing");
    QVERIFY(test::keepShot(_client->window, QStringLiteral("call_face_") + QTest::currentDataTag(), 400));
  }

  // The ended card: no box without a reason; a long reason grows the box and
  // can be selected; a missing name reads "Звонок" with "?".
  void endedCard() {
    open();
    CallState s = stateOf(CallPhase::Ended);
    calls().setState(s);
    shown("callClose");
    QVERIFY(!showing("callReasonBox"));
    // A normal end's reason is the status line itself: said once.
    s.endReason = QStringLiteral("Звонок завершён");
    calls().setState(s);
    QCOMPARE(text("callStatusLine"), QString("Звонок завершён"));
    QVERIFY(!showing("callReasonBox"));
    s.endReason = QStringLiteral("Отклонено");
    calls().setState(s);
    QTRY_COMPARE(text("callReason"), QString("Отклонено"));
    QVERIFY(showing("callReasonBox"));
    // The height with a one-word reason, taken as the measure for the long one below. That one
    // repeats 11 characters 30 times, 330 in all, and has to wrap over several lines to pass twice
    // this height.
    const qreal shortHeight = find("callReasonBox")->height();
    s.endReason = QStringLiteral("Ошибка соединения: ") + QString("ice failed ").repeated(30);
    calls().setState(s);
    QTRY_VERIFY(find("callReasonBox")->height() > shortHeight * 2);
    QVERIFY(find("callReason")->property("selectByMouse").toBool());
    QVERIFY(find("callReason")->property("readOnly").toBool());

    // A default state with neither id nor name: the avatar falls back to id 0 and the initials of
    // an absent name.
    CallState nameless;
    nameless.phase = CallPhase::Ended;
    calls().setState(nameless);
    QTRY_COMPARE(text("callPeerName"), QString("Звонок"));
    QCOMPARE(find("callAvatar")->property("initials").toString(), QString("?"));
    QCOMPARE(find("callAvatar")->property("avatarId").toDouble(), 0.0);
  }

  // The card's backdrop is the pages blurred: one snapshot when the card
  // shows, kept while the card goes from ringing to ended, taken anew when a
  // card shows again after the active view.
  void cardBlursThePagesOnce() {
    open();
    calls().setState(stateOf(CallPhase::Ringing));
    QQuickItem* blur = shown("callBackdropBlur");
    // The blur takes the navigator, the item with the pages, as its source and not the whole
    // window, so the card is not part of its own backdrop.
    QCOMPARE(blur->property("source").value<QQuickItem*>(), find("navigator"));
    QTRY_VERIFY(blur->property("ready").toBool());
    QCOMPARE(blur->property("snapshotCount").toInt(), 1);
    // The opacity is waited for after ready, as the backdrop fades in once its snapshot exists.
    QTRY_COMPARE(blur->opacity(), 1.0);
    CallState ended = stateOf(CallPhase::Ended);
    ended.endReason = QStringLiteral("Отклонено");
    calls().setState(ended);
    shown("callClose");
    // Time for an unwanted second snapshot to be taken, since the count would otherwise be read
    // before it could change.
    QTest::qWait(100);
    // The same pointer proves that the item itself was kept from ringing to ended and not rebuilt
    // with an equal count.
    QCOMPARE(find("callBackdropBlur"), blur);
    QCOMPARE(blur->property("snapshotCount").toInt(), 1);
    calls().setState(stateOf(CallPhase::Connecting));
    shown("audioBackdrop");
    QVERIFY(!showing("callBackdropBlur"));
    calls().setState(ended);
    // From here on the item is looked up by name again and the old pointer is left alone, as the
    // item may have gone with the card while the active view was up.
    QTRY_VERIFY(showing("callBackdropBlur"));
    QTRY_VERIFY(find("callBackdropBlur")->property("ready").toBool());
    QCOMPARE(find("callBackdropBlur")->property("snapshotCount").toInt(), 1);
  }

  // "Аудио" answers with the camera off, "Видео" with it on.
  void answerButtons_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("cameraOff");
    QTest::newRow("audio") << "callAcceptAudio" << true;
    QTest::newRow("video") << "callAccept" << false;
  }
  void answerButtons() {
    QFETCH(QString, button);
    QFETCH(bool, cameraOff);
    open();
    // The offer is a video one in both rows, because the audio button exists only on that card.
    answerInto(button, true);
    QCOMPARE(calls().state().cameraOff, cameraOff);
    shown("activeFace");
  }

  // Mute, camera, screen share through the picker and back, hang-up; the
  // preview is mirrored for the camera only, the camera button hidden while
  // the screen is shared.
  void activeControls() {
    open();
    // The second source has neither a name nor a picture, for the fallback name checked further
    // down.
    _lister->sources = {DesktopSource{"screen:0", "Монитор", DesktopSourceKind::Screen, png(Qt::darkBlue)},
                        DesktopSource{"window:77", "", DesktopSourceKind::Window, {}}};
    answerInto("callAccept", true);
    _media->remote.push(pattern(QSize(1280, 720), QColor(20, 60, 160), QColor(10, 20, 40)));
    _media->local.push(pattern(QSize(320, 180), QColor(30, 120, 60), QColor(10, 40, 20)));
    // Looks for the item being gone and not merely hidden: the first remote frame must remove the
    // backdrop from the tree.
    QTRY_VERIFY(!find("audioBackdrop"));
    QTRY_VERIFY(showing("localPreview"));
    QCOMPARE(find("localVideoView")->property("mirror").toBool(), true);
    QCOMPARE(find("localPreview")->width(), 168.0);
    QTRY_VERIFY(showing("callTimer"));

    QCOMPARE(find("callMic")->property("iconName").toString(), QString("mic"));
    QCOMPARE(find("callMic")->property("tooltip").toString(), QString("Выключить микрофон"));
    click("callMic");
    QTRY_VERIFY(calls().state().muted);
    QTRY_COMPARE(find("callMic")->property("iconName").toString(), QString("mic-off"));
    QCOMPARE(find("callMic")->property("active").toBool(), false);
    QCOMPARE(find("callMic")->property("tooltip").toString(), QString("Включить микрофон"));

    QCOMPARE(find("callCamera")->property("tooltip").toString(), QString("Выключить камеру"));
    click("callCamera");
    QTRY_VERIFY(calls().state().cameraOff);
    QTRY_COMPARE(find("callCamera")->property("iconName").toString(), QString("video-off"));
    QCOMPARE(find("callCamera")->property("tooltip").toString(), QString("Включить камеру"));
    // With the camera off the preview goes away, although its renderer still holds the last frame
    // pushed.
    QTRY_VERIFY(!showing("localPreview"));
    click("callCamera");
    QTRY_VERIFY(!calls().state().cameraOff);

    // The picker opens above the overlay; cancelling changes nothing.
    QCOMPARE(find("callScreenShare")->property("tooltip").toString(), QString("Показать экран"));
    click("callScreenShare");
    // Waiting for the second tile means that the whole list of two has arrived.
    shown("sourceTile_1");
    // The lister is asked for screens and windows together, in this order, with the thumbnail size
    // beside them.
    QVERIFY((_lister->asked.last().first == QList<DesktopSourceKind>{DesktopSourceKind::Screen, DesktopSourceKind::Window}));
    QCOMPARE(_lister->asked.last().second, QSize(320, 180));
    click("sourcesCancel");
    QTRY_VERIFY(!showing("screenSourceDialog"));
    QVERIFY(!steps().contains("startScreenShare"));
    // A click beside the card closes it too.
    click("callScreenShare");
    shown("sourceTile_0");
    // A corner of the window, well outside the centred card. The phase check below makes sure that
    // the click closed the picker and did nothing to the call underneath.
    QTest::mouseClick(&_client->window, Qt::LeftButton, {}, QPoint(5, 5));
    QTRY_VERIFY(!showing("screenSourceDialog"));
    QVERIFY(!steps().contains("startScreenShare"));
    QCOMPARE(calls().state().phase, CallPhase::Active);

    click("callScreenShare");
    // A window without a title is named after its kind.
    QCOMPARE(text("sourceName_1"), QString("Окно"));
    click("sourceTile_1");
    QTRY_VERIFY(calls().state().sharingScreen);
    QVERIFY(steps().contains("startScreenShare"));
    QTRY_VERIFY(!showing("screenSourceDialog"));
    QTRY_VERIFY(!showing("callCamera"));
    QCOMPARE(find("callScreenShare")->property("iconName").toString(), QString("screen-off"));
    QCOMPARE(find("callScreenShare")->property("active").toBool(), false);
    QCOMPARE(find("callScreenShare")->property("tooltip").toString(), QString("Остановить показ экрана"));
    QTRY_COMPARE(find("localVideoView")->property("mirror").toBool(), false);
    // The same button stops the share at once; the check after it makes sure that no picker opens
    // on the way.
    click("callScreenShare");
    QTRY_VERIFY(!calls().state().sharingScreen);
    QVERIFY(steps().contains("stopScreenShare"));
    QVERIFY(!showing("screenSourceDialog"));
    shown("callCamera");

    click("callHangup");
    shown("callClose");
    QCOMPARE(text("callStatusLine"), QString("Звонок завершён"));
    QCOMPARE(calls().state().endReason, std::optional<QString>("Звонок завершён"));
    QVERIFY(!showing("callReasonBox"));
    // The ended card leaves by the test's clock, so advancing it by the shown time closes the card
    // without a real wait.
    _clock->advance(CallController::kEndedShown);
    QTRY_VERIFY(!find("CallScreen"));
  }

  // The call ending while the picker is open takes the picker with it, and a
  // late choice starts nothing.
  void endingClosesPicker() {
    open();
    // Must come before the picker opens, so that its first request stays open while the call ends.
    _lister->answerAtOnce = false;
    answerInto("callAccept", true);
    click("callScreenShare");
    shown("sourcesSpinner");
    // The id is the one answerInto() made from the button's name; the hang-up has to carry it to
    // concern this call.
    calls_testing::sendSignal(*_service, kBoris, kAnna, {{"type", "hangup"}, {"callId", "1-callAccept"}, {"fromDevice", "dev-boris"}});
    shown("callClose");
    QVERIFY(!showing("screenSourceDialog"));
    _lister->answer(0, {DesktopSource{"screen:0", "Монитор", DesktopSourceKind::Screen, {}}});
    // Far longer than the lister's 2 ms poll, so the late answer has been delivered before the
    // absence of a share is checked.
    QTest::qWait(50);
    QVERIFY(!steps().contains("startScreenShare"));
  }

  void timerAtConnection() {
    open();
    CallState s = stateOf(CallPhase::Active);
    // 300 ms past the full second: the text reads "59:59" and stays so for another 700 ms, which
    // leaves room to read it before the hour turns.
    s.connectedAt = QDateTime::currentDateTime().addMSecs(-(3599 * 1000 + 300));
    calls().setState(s);
    QCOMPARE(shown("callTimer")->property("text").toString(), QString("59:59"));
    s.connectedAt = QDateTime::currentDateTime().addMSecs(-(36000 * 1000 + 300));
    // A new connection time on a running timer has to show without waiting for the old count to
    // catch up.
    calls().setState(s);
    QTRY_COMPARE(shown("callTimer")->property("text").toString(), QString("10:00:00"));
  }

  // Picker states: the spinner until the newest request answers (an older
  // answer is dropped), an empty or failed list, an odd count.
  void pickerStates() {
    open();
    // Each request now waits for its answer by index. In this test 0 is the opening of the picker
    // and each refresh takes the next number, up to 4.
    _lister->answerAtOnce = false;
    answerInto("callAccept", true);
    click("callScreenShare");
    shown("sourcesSpinner");
    click("sourcesRefresh");
    // The second request has to exist before the first is answered, or the first would still be
    // the newest and rightly shown.
    QTRY_COMPARE(_lister->requests.size(), 2);
    _lister->answer(0, {DesktopSource{"screen:9", "Старый", DesktopSourceKind::Screen, {}}});
    QTest::qWait(50);
    QVERIFY(showing("sourcesSpinner"));
    QVERIFY(!find("sourceTile_0"));
    const QList<DesktopSource> three{DesktopSource{"screen:0", "Монитор 1", DesktopSourceKind::Screen, png(Qt::darkBlue)},
                                     DesktopSource{"screen:1", "", DesktopSourceKind::Screen, {}},
                                     DesktopSource{"window:5", "Редактор", DesktopSourceKind::Window, png(Qt::darkRed)}};
    _lister->answer(1, three);
    shown("sourceTile_2");
    QVERIFY(!showing("sourcesSpinner"));
    QCOMPARE(text("sourceName_0"), QString("Монитор 1"));
    QCOMPARE(text("sourceName_1"), QString("Экран"));
    // A preview where the platform gave one, the kind's icon where not.
    QVERIFY(showing("sourceThumbnail_0"));
    // No thumbnail item is created for a source without a picture, so it is looked up by name and
    // not tested for visibility.
    QVERIFY(!find("sourceThumbnail_1"));
    QVERIFY(showing("sourceThumbnail_2"));
    // Two columns: the third tile starts the second row alone.
    QQuickItem* t0 = find("sourceTile_0");
    QQuickItem* t1 = find("sourceTile_1");
    QQuickItem* t2 = find("sourceTile_2");
    // An empty point maps the item's top left corner, so these lines compare corners: the same y
    // for one row, the same x for one column.
    QCOMPARE(t0->mapToScene(QPointF()).y(), t1->mapToScene(QPointF()).y());
    QVERIFY(t1->mapToScene(QPointF()).x() > t0->mapToScene(QPointF()).x());
    QCOMPARE(t2->mapToScene(QPointF()).x(), t0->mapToScene(QPointF()).x());
    QVERIFY(t2->mapToScene(QPointF()).y() > t0->mapToScene(QPointF()).y());
    QVERIFY(!find("sourceTile_3"));
    // Each tile 1.6 wide to high, 12 px between columns and between rows
    // (the grid places its cells on whole pixels).
    QQuickItem* grid = find("sourcesGrid");
    // Half a pixel of play for the cells placed on whole pixels. The widths need none: a grid 500
    // wide gives tiles of (500 - 12) / 2 = 244, and 244 / 1.6 = 152.5 high, where the next row
    // cannot start exactly 12 px below.
    auto near = [](qreal a, qreal b) { return qAbs(a - b) < 0.5; };
    QCOMPARE(t0->width(), (grid->width() - 12) / 2);
    QVERIFY2(qAbs(t0->width() / t0->height() - 1.6) < 0.001, qPrintable(QString::number(t0->width() / t0->height())));
    QVERIFY(near(t1->mapToScene(QPointF()).x() - t0->mapToScene(QPointF(t0->width(), 0)).x(), 12));
    QVERIFY(near(t2->mapToScene(QPointF()).y() - t0->mapToScene(QPointF(0, t0->height())).y(), 12));
    // The second column ends at the grid's right edge, so the two tiles and the one gap fill the
    // whole width.
    QVERIFY(near(t1->mapToScene(QPointF(t1->width(), 0)).x(), grid->mapToScene(QPointF(grid->width(), 0)).x()));

    click("sourcesRefresh");
    shown("sourcesSpinner");
    _lister->answer(2, {});
    QCOMPARE(text("sourcesEmpty"), QString("Нет доступных источников"));
    click("sourcesRefresh");
    // The request is indexed right after the click, so a refresh has to call the lister during the
    // click itself. A listing that throws ends in the same empty text as one without sources.
    _lister->requests[3]->fail = true;
    _lister->requests[3]->done = true;
    shown("sourcesEmpty");
    click("sourcesRefresh");
    _lister->answer(4, {DesktopSource{"screen:0", "Один", DesktopSourceKind::Screen, {}}});
    shown("sourceTile_0");
    QVERIFY(!find("sourceTile_1"));
  }

  // The picker's card is as tall as its rows, inside the window: nothing
  // empty below the last row unless the card is at its cap and scrolls.
  void pickerFitsItsSources_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("wide") << QSize(1100, 760);
    QTest::newRow("narrow") << QSize(380, 720);
  }
  // Opens with no sources and then refreshes the open picker with longer and longer lists, so the
  // card has to grow in place.
  void pickerFitsItsSources() {
    QFETCH(QSize, size);
    open(size);
    answerInto("callAccept", true);
    click("callScreenShare");
    shown("sourcesEmpty");
    auto rect = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    const QRectF window(0, 0, size.width(), size.height());
    // The counts must rise: the last tile of each list did not exist in the one before, so waiting
    // for it proves that the new list is laid out.
    for (int count : {1, 2, 3, 6}) {
      const QString at = QStringLiteral("%1 sources").arg(count);
      _lister->sources.clear();
      for (int i = 0; i < count; ++i)
        _lister->sources << DesktopSource{QStringLiteral("window:%1").arg(i), QStringLiteral("Окно %1").arg(i),
                                          DesktopSourceKind::Window, png(QColor(40, 90, 200))};
      click("sourcesRefresh");
      shown(QStringLiteral("sourceTile_%1").arg(count - 1));
      QQuickItem* grid = find("sourcesGrid");
      QQuickItem* card = find("sourcesCard");
      // Content taller than the grid means scrolling; the half pixel keeps rounding from counting
      // as overflow.
      const bool scrolls = grid->property("contentHeight").toDouble() > grid->height() + 0.5;
      // The window's height less 48, but at most 560: both rows, 760 and 720 high, come to 560.
      const qreal cap = std::min<qreal>(560, size.height() - 48);
      // Waited for, as the card may still be changing its size after the refresh.
      QTRY_VERIFY2(window.contains(rect(card)), qPrintable(at));
      // A card that scrolls must have used all the height it may take; the check of the space
      // below the last tile does not apply, since that tile may lie outside the view.
      if (scrolls) {
        QVERIFY2(qAbs(card->height() - cap) < 0.5, qPrintable(at));
        continue;
      }
      QVERIFY2(card->height() < cap || qAbs(card->height() - cap) < 0.5, qPrintable(at));
      // The cancel button's 20 px margin is all that lies under the last row.
      const QRectF last = rect(find(QStringLiteral("sourceTile_%1").arg(count - 1)));
      // The gap between the last tile and the cancel button: 20 px of margin and one more for
      // rounding. Below 0 the tile would overlap the button.
      const qreal below = rect(find("sourcesCancel")).top() - last.bottom();
      QVERIFY2(below >= 0 && below <= 21, qPrintable(at + ": " + QString::number(below)));
    }
    // Wide, six sources do not fit under the cap; narrow, they do.
    QQuickItem* grid = find("sourcesGrid");
    // The last pass left six sources in the grid. 600 only separates the two rows, 1100 wide and
    // 380 wide.
    QCOMPARE(grid->property("contentHeight").toDouble() > grid->height() + 0.5, size.width() > 600);
  }

  // Missing bytes and bytes that are no picture both give a null image instead of an error, and a
  // real thumbnail comes back at its full size.
  void thumbnails() {
    QVERIFY(ScreenSourcePicker::decodeThumbnail({}).isNull());
    QVERIFY(ScreenSourcePicker::decodeThumbnail("not a picture").isNull());
    QCOMPARE(ScreenSourcePicker::decodeThumbnail(png(Qt::red)).size(), QSize(320, 180));
  }

  void render_data() { lookRows(); }
  // The first looks use states set by hand; those from the active phase on need a real peer and
  // renderers, so a call is offered and answered for them.
  void render() {
    QFETCH(QString, theme);
    QFETCH(QSize, size);
    open(size);
    const QString tag = showLook(theme, size);
    // The wait before the picture lets animations finish; a view that needs longer passes its own
    // time.
    auto grab = [&](const QString& name, int settleMs = 400) {
      QVERIFY(test::look(_client->window, "overlay-" + name + "-" + tag, settleMs));
    };
    CallState s = stateOf(CallPhase::Dialing, false);
    calls().setState(s);
    shown("callCancel");
    grab("dialing");
    s = stateOf(CallPhase::Ended);
    s.endReason = QStringLiteral("Ошибка соединения: ICE failed after 15 s (no candidate pair)");
    calls().setState(s);
    shown("callClose");
    grab("ended");
    s.endReason = QStringLiteral("Звонок завершён");
    calls().setState(s);
    QTRY_VERIFY(!showing("callReasonBox"));
    grab("ended-normally");
    s = stateOf(CallPhase::Connecting);
    calls().setState(s);
    shown("audioBackdrop");
    grab("connecting");
    _lister->sources = {DesktopSource{"screen:0", "Монитор", DesktopSourceKind::Screen, png(QColor(40, 90, 200))},
                        DesktopSource{"window:3", "Документ — Редактор", DesktopSourceKind::Window, png(QColor(200, 120, 40))},
                        DesktopSource{"window:4", "", DesktopSourceKind::Window, {}}};
    // Clears the state set by hand, so that the offer inside answerInto() starts from no call.
    calls().setState(CallState::idle());
    answerInto("callAccept", true);
    _media->remote.push(pattern(QSize(1280, 720), QColor(20, 60, 160), QColor(10, 20, 40)));
    _media->local.push(pattern(QSize(320, 180), QColor(30, 120, 60), QColor(10, 40, 20)));
    QTRY_VERIFY(showing("localPreview"));
    QTest::qWait(50);  // the bar laid out with all its buttons before aiming
    // The pointer rests over the bar, because the controls of the active view show under it.
    QTest::mouseMove(&_client->window, find("callMic")->mapToScene(QPointF(24, 24)).toPoint());
    grab("active", 1300);  // the controls fade in under the pointer
    click("callScreenShare");
    shown("sourceTile_2");
    grab("picker");
    // Only the screen is left. The first tile is in both lists, so the refresh is known to be done
    // when the second one has gone.
    _lister->sources.resize(1);
    click("sourcesRefresh");
    QTRY_VERIFY(!find("sourceTile_1"));
    shown("sourceTile_0");
    grab("picker-one");
  }
};

// The generated moc code is included below because the Q_OBJECT class is declared in this source
// and not in a header.
QTEST_MAIN(CallOverlayTest)
#include "tst_call_overlay.moc"
