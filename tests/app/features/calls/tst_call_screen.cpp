// The call over the root view, signed in as Anna with the realtime
// connection: Boris's signals over the service ring her, and every phase can
// be left from the screen. Pictures for a look: ZELVO_SHOT_DIR=<folder>.
#include <QQuickItem>
#include <cmath>
#include <QtTest>

#include "app/app_context.h"
#include "core/navigation/router.h"
#include "features/calls/application/call_controller.h"
#include "local_service/local_service.h"
#include "local_service/routes/calls_testing.h"
#include "support/call_window_test.h"
#include "support/fake_call_media.h"

using namespace zelvo;
namespace calls_testing = local_service::calls_testing;

namespace {
constexpr qint64 kAnna = 1;
constexpr qint64 kBoris = 2;
}  // namespace

// The tests follow a call all the way round: a signal goes in through the service, the controller
// changes the card, a click on it is answered, and posted() shows what the client sent back. Time
// on the ended card runs by the test's clock.
class CallScreenTest : public QObject, test::CallWindowTest {
  Q_OBJECT

  std::unique_ptr<local_service::LocalService> _service;
  std::shared_ptr<test::FakeCallMedia> _media;

  // The media may be null: the override then gives the controller nothing to call with, which is
  // how the tests bring about a failed call.
  void open(QSize size, std::shared_ptr<CallMedia> media) {
    openSignedIn(*_service, kAnna, size,
                 [media](ProviderContainer& c) { c.overrideValue<CallMedia>(callMediaProvider, media); });
  }
  CallController& calls() { return _client->container.read(callControllerProvider); }

  void offer(const QString& callId, bool video = false) {
    calls_testing::sendSignal(*_service, kBoris, kAnna,
                              {{"type", "offer"},
                               {"callId", callId},
                               {"fromDevice", "dev-boris"},
                               {"payload", QJsonObject{{"sdp", QJsonObject{{"type", "offer"}, {"sdp", "v=0\r\n"}}},
                                                       {"video", video}}}});
  }
  // The card's status: the end reason once it is shown, else the status line.
  QString status() {
    QQuickItem* reason = _client->find("callReasonBox");
    if (reason && reason->isVisible()) return _client->find("callReason")->property("text").toString();
    return shown("callStatusLine")->property("text").toString();
  }
  // The buttons by which a phase can be left or accepted, in a fixed order. callAcceptAudio is not
  // among them, so a video call's card reads the same as an audio one here.
  QStringList buttons() {
    QStringList out;
    for (const char* name : {"callCancel", "callDecline", "callAccept", "callClose"}) {
      QQuickItem* b = _client->find(name);
      if (b && b->isVisible()) out << name;
    }
    return out;
  }
  // The contrast ratio (1 to 21) of a text item's brightest pixel to the
  // card just above it, as the window draws them.
  double contrastOnCard(const QString& name) {
    QQuickItem* text = shown(name);
    const QImage image = _client->window.grabWindow();
    // The scene rectangle is used as pixel positions in the grabbed picture, which holds while one
    // scene unit is one pixel.
    const QRect r = text->mapRectToScene(QRectF(0, 0, text->width(), text->height())).toAlignedRect();
    auto luminance = [](QRgb p) {
      auto lin = [](int c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
      };
      return 0.2126 * lin(qRed(p)) + 0.7152 * lin(qGreen(p)) + 0.0722 * lin(qBlue(p));
    };
    double brightest = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) brightest = std::max(brightest, luminance(image.pixel(x, y)));
    // The ground is read 3 px above the middle of the text, so that spot has to be plain card with
    // nothing drawn on it.
    const double ground = luminance(image.pixel(r.center().x(), r.top() - 3));
    return (std::max(brightest, ground) + 0.05) / (std::min(brightest, ground) + 0.05);
  }
  // The signals the client has posted to the service, narrowed to one type; init() empties them,
  // so a count covers the current test only.
  QJsonArray posted(const QString& type) {
    QJsonArray out;
    for (const QJsonValue& v : calls_testing::postedSignals(*_service))
      if (v.toObject().value("type").toString() == type) out.append(v);
    return out;
  }

 private slots:
  void initTestCase() {
    prepareApplication();
    _service = std::make_unique<local_service::LocalService>();
    QVERIFY(_service->start());
  }
  void init() { calls_testing::clear(*_service); }
  void cleanup() { _client.reset(); }
  void cleanupTestCase() { _service.reset(); }

  // Without media: the offer rings, the decline goes out, the caller's
  // hang-up ends it, "handled" stops it, accepting fails and the error stays.
  void everyPhaseCanBeLeft() {
    // With null media an incoming call can still ring and be declined, and fails only when it is
    // accepted.
    open(QSize(1100, 760), nullptr);
    QVERIFY(!_client->find("CallScreen"));
    offer("1-one");
    shown("CallScreen");
    QCOMPARE(shown("callPeerName")->property("text").toString(), QString("Борис Петров"));
    QCOMPARE(status(), QString("Входящий звонок"));
    QCOMPARE(buttons(), QStringList({"callDecline", "callAccept"}));
    click("callDecline");
    QTRY_COMPARE(posted("decline").size(), 1);
    QCOMPARE(status(), QString("Отклонено"));
    QCOMPARE(buttons(), QStringList({"callClose"}));
    // The card has to be gone before the next offer, or the wait for the screen would be met by
    // the old one.
    _clock->advance(CallController::kEndedShown);
    QTRY_VERIFY(!_client->find("CallScreen"));

    offer("1-two");
    shown("CallScreen");
    calls_testing::sendSignal(*_service, kBoris, kAnna, {{"type", "hangup"}, {"callId", "1-two"}, {"fromDevice", "dev-boris"}});
    QTRY_COMPARE(status(), QString("Звонок завершён"));
    _clock->advance(CallController::kEndedShown);
    QTRY_VERIFY(!_client->find("CallScreen"));

    offer("1-three");
    shown("CallScreen");
    // Sent from Anna to Anna under another device name: her other device has taken the call, so
    // this one stops ringing.
    calls_testing::sendSignal(*_service, kAnna, kAnna, {{"type", "handled"}, {"callId", "1-three"}, {"fromDevice", "dev-anna-2"}});
    QTRY_COMPARE(status(), QString("Отвечено на другом устройстве"));
    _clock->advance(CallController::kEndedShown);
    QTRY_VERIFY(!_client->find("CallScreen"));

    offer("1-four", true);
    QTRY_COMPARE(status(), QString("Входящий видеозвонок"));
    click("callAccept");
    QTRY_VERIFY(status().startsWith("Ошибка соединения: "));
    // A failed call is not cleared by time: after five more seconds on the clock the card is still
    // there, and only the button closes it.
    _clock->advance(std::chrono::seconds(5));
    QCOMPARE(buttons(), QStringList({"callClose"}));
    click("callClose");
    QTRY_VERIFY(!_client->find("CallScreen"));

    // Placing a call without media fails the same way.
    calls().startCall(User{.id = kBoris, .name = "Борис Петров"}, false);
    QTRY_VERIFY(status().startsWith("Не удалось позвонить: "));
    click("callClose");
    QTRY_VERIFY(!_client->find("CallScreen"));
  }

  void cancelWhileDialing() {
    _media = std::make_shared<test::FakeCallMedia>();
    open(QSize(1100, 760), _media);
    calls().startCall(User{.id = kBoris, .name = "Борис Петров"}, false);
    QTRY_COMPARE(status(), QString("Звоним…"));
    QCOMPARE(buttons(), QStringList({"callCancel"}));
    // The offer has to be out before the cancel, so that the hang-up posted next belongs to a call
    // the other side has heard of.
    QTRY_COMPARE(posted("offer").size(), 1);
    click("callCancel");
    QTRY_COMPARE(posted("hangup").size(), 1);
    QCOMPARE(status(), QString("Звонок завершён"));
  }

  void render_data() { lookRows(); }
  void render() {
    QFETCH(QString, theme);
    QFETCH(QSize, size);
    _media = std::make_shared<test::FakeCallMedia>();
    // Null media makes the second call fail on accepting, which gives the error card for its
    // picture.
    open(size, nullptr);
    const QString tag = showLook(theme, size);
    auto grab = [&](const QString& name) {
      // The card's entrance and the backdrop's blur settled.
      QTRY_VERIFY(_client->find("callBackdropBlur") && _client->find("callBackdropBlur")->property("ready").toBool());
      QVERIFY(test::look(_client->window, "call-" + name + "-" + tag, 400));
    };
    offer("1-render", true);
    shown("callAccept");
    grab("ringing");
    // Readable on the card over a light window as over a dark one, once it is in.
    QTRY_COMPARE(shown("callCard")->parentItem()->opacity(), 1.0);
    for (const char* name : {"callPeerName", "callStatusLine"}) {
      const double ratio = contrastOnCard(name);
      QVERIFY2(ratio >= 4.5, qPrintable(QString("%1: %2").arg(name).arg(ratio)));
    }
    // Ends the ringing call from another device of Anna's, which gives the card with a reason to
    // draw.
    calls_testing::sendSignal(*_service, kAnna, kAnna, {{"type", "handled"}, {"callId", "1-render"}, {"fromDevice", "dev-2"}});
    QTRY_COMPARE(status(), QString("Отвечено на другом устройстве"));
    grab("handled");
    _clock->advance(CallController::kEndedShown);
    offer("1-render-2");
    click("callAccept");
    QTRY_VERIFY(status().startsWith("Ошибка соединения"));
    grab("error");
    // A card still fading in is mixed with the pages behind it, so its contrast is measured only
    // at full opacity.
    QTRY_COMPARE(shown("callCard")->parentItem()->opacity(), 1.0);
    QVERIFY2(contrastOnCard("callReason") >= 4.5, qPrintable(QString::number(contrastOnCard("callReason"))));
  }
};

QTEST_MAIN(CallScreenTest)
#include "tst_call_screen.moc"
