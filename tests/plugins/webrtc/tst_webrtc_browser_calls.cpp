// One-to-one calls between a freshly started client on the real media stack
// and a standard browser (headless Chromium with its fake camera and
// microphone, driven through tools/browser_peer), signalling through the
// local service, media on loopback inside a network namespace of its own.
// Skipped when no Chromium is on PATH.
#include <cstdio>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QtTest>

// First: its helpers name the platform's types unqualified.
#include "plugins/webrtc/call_clients.h"

#include "browser_peer/browser_peer.h"
#include "core/realtime/realtime_service.h"
#include "local_service/realtime/realtime_server.h"
#include "local_service/routes/group_calls.h"
#include "support/group_call_party.h"
#include "support/loopback_netns.h"
#include "support/shots.h"

using namespace zelvo;
using namespace zelvo::test;
namespace calls_testing = local_service::calls_testing;

namespace {

constexpr qint64 kBrowserUser = 1;  // Anna, signed in on the page
constexpr qint64 kClientUser = 2;   // Boris, the client under test

// When the steps after the other side's answer happened, in ms from it.
struct FirstFrame {
  QElapsedTimer sinceAnswer;
  qint64 remoteVideo = -1;    // the call state knows a remote video track
  qint64 rendered = -1;       // the renderer has its first picture
  qint64 drawn = -1;          // the call screen's view drew it
};

}  // namespace

class TestWebRtcBrowserCalls : public QObject {
  Q_OBJECT

  std::unique_ptr<local_service::LocalService> _service;
  std::shared_ptr<platform::WebRtc> _rtc;
  std::unique_ptr<browser_peer::BrowserPeer> _browser;
  std::map<qint64, std::unique_ptr<browser_peer::BrowserPeer>> _others;  // a group call's browsers

  std::unique_ptr<AppClient> freshClient() {
    auto* server = local_service::RealtimeServer::of(*_service);
    const QString channel = RealtimeService::userChannel(kClientUser);
    const int before = server->subscribeCount(channel);
    auto c = std::make_unique<AppClient>(*_service, kClientUser, _rtc);
    if (!QTest::qWaitFor([&] { return server->subscribeCount(channel) > before; }, test::deadline(10000)))
      qWarning("the client did not subscribe its channel");
    return c;
  }

  // Times the steps from the moment the service takes the answer, either side's.
  void watchFirstFrame(AppClient& client, FirstFrame& f) {
    QObject::connect(_service.get(), &local_service::LocalService::requestHandled, client.root.get(),
                     [this, &f](const QString&, const QString& path, int) {
                       if (f.sinceAnswer.isValid() || path != QLatin1String("/api/v1/calls/signal")) return;
                       const QJsonArray posted = calls_testing::postedSignals(*_service);
                       const QJsonObject last = posted.isEmpty() ? QJsonObject() : posted.last().toObject();
                       if (last.value(QLatin1String("type")).toString() == QLatin1String("answer"))
                         f.sinceAnswer.start();
                     });
    QObject::connect(client.calls, &CallController::stateChanged, client.root.get(), [&client, &f] {
      if (f.sinceAnswer.isValid() && f.remoteVideo < 0 && client.calls->state().hasRemoteVideo)
        f.remoteVideo = f.sinceAnswer.elapsed();
    });
    CallVideoView* remote = client.view("remote");
    QObject::connect(remote, &CallVideoView::painted, client.root.get(), [&f] {
      if (f.sinceAnswer.isValid() && f.drawn < 0) f.drawn = f.sinceAnswer.elapsed();
    });
    QObject::connect(client.calls, &CallController::renderersChanged, client.root.get(), [&client, &f] {
      auto* renderer = qobject_cast<platform::VideoRenderer*>(client.calls->remoteRenderer());
      if (!renderer) return;
      QObject::connect(renderer, &platform::VideoRenderer::frameReady, client.root.get(), [&f] {
        if (f.sinceAnswer.isValid() && f.rendered < 0) f.rendered = f.sinceAnswer.elapsed();
      });
    });
  }

  static bool listening(browser_peer::BrowserPeer& browser) {
    const auto failed = [&] { return browser.report().value(QLatin1String("error")).isString(); };
    return QTest::qWaitFor([&] { return browser.report().value(QLatin1String("subscribed")).toBool() || failed(); },
                           test::deadline(20000)) &&
           !failed();
  }
  bool startBrowser(const QString& mode, bool video = true) {
    _browser = std::make_unique<browser_peer::BrowserPeer>(*_service);
    return _browser->start(kBrowserUser, kClientUser, mode, video) && listening(*_browser);
  }

 private slots:
  void initTestCase() {
    _rtc = loadWebRtc();
    if (!_rtc || !_rtc->isAvailable()) QSKIP("webrtcbin is not installed");
    _service = std::make_unique<local_service::LocalService>();
    QVERIFY(_service->start());
  }
  void init() {
    calls_testing::clear(*_service);
    _rtc->setSettings(loopbackSettings());
  }
  void cleanup() {
    _browser.reset();
    _others.clear();
  }
  void cleanupTestCase() { _service.reset(); }

  // A fresh client's first call, with a browser on the other side: each draws
  // and hears the other, and the client's descriptions name its sending
  // tracks in one stream, so the browser plays the audio of the stream its
  // video came in, in one media element, in an audio call too (whose video
  // track shows only the placeholder that starts the element).
  void firstCallWithABrowser_data() {
    QTest::addColumn<bool>("browserCalls");
    QTest::addColumn<bool>("devices");
    QTest::addColumn<bool>("video");        // the browser's camera on; the client's too unless cameraLater
    QTest::addColumn<bool>("cameraLater");  // an audio call turned to video
    QTest::newRow("the browser calls, answered with video") << true << true << true << false;
    QTest::newRow("the client calls with video") << false << true << true << false;
    QTest::newRow("the client calls with audio, then its camera") << false << true << true << true;
    QTest::newRow("the browser calls a client without camera and microphone") << true << false << true << false;
    QTest::newRow("the client calls with audio") << false << true << false << false;
    QTest::newRow("the browser calls with audio") << true << true << false << false;
  }
  void firstCallWithABrowser() {
    QFETCH(bool, browserCalls);
    QFETCH(bool, devices);
    QFETCH(bool, video);
    QFETCH(bool, cameraLater);
    auto client = freshClient();
    CallVideoView* remote = client->view("remote");
    CallVideoView* local = client->view("local");
    QVERIFY(remote && local);
    FirstFrame first;
    watchFirstFrame(*client, first);
    if (!devices) {
      auto settings = loopbackSettings();
      settings.noCaptureDevices = true;
      _rtc->setSettings(settings);
    }

    if (browserCalls) {
      QVERIFY2(startBrowser(QStringLiteral("call"), video), qPrintable(_browser->diagnostics()));
      QVERIFY2(QTest::qWaitFor([&] { return client->phase() == CallPhase::Ringing; }, test::deadline(15000)),
               qPrintable(QStringLiteral("the browser's call did not ring: ") + _browser->diagnostics()));
      QCOMPARE(client->calls->state().isVideo, video);
      client->calls->accept(video);
    } else {
      QVERIFY2(startBrowser(QStringLiteral("answer"), video), qPrintable(_browser->diagnostics()));
      client->calls->startCall(User{.id = kBrowserUser, .name = QStringLiteral("Анна")}, video && !cameraLater);
    }
    QVERIFY2(QTest::qWaitFor([&] { return client->phase() == CallPhase::Active; }, test::deadline(15000)),
             qPrintable(QStringLiteral("the client's call did not become active: ") + _browser->diagnostics()));
    QVERIFY2(QTest::qWaitFor([&] { return _browser->connectionState() == QLatin1String("connected"); }, test::deadline(15000)),
             qPrintable(QStringLiteral("the browser never connected: ") + _browser->diagnostics()));

    const bool clientSendsVideo = devices && (video || cameraLater);
    if (devices && (!video || cameraLater)) {
      // An audio call: the browser hears the client from the start, though
      // no picture is on the client's video track, and the client draws none
      // of its own.
      QVERIFY2(QTest::qWaitFor([&] { return _browser->audio("audioLevel") > 0.01; }, test::deadline(15000)),
               qPrintable(QStringLiteral("the browser hears silence in an audio call: ") + _browser->diagnostics()));
      QVERIFY(!client->calls->state().muted && !client->calls->state().hasLocalVideo);
      QVERIFY(!local->hasFrame());
    }
    if (video) {
      // The client shows the browser's picture.
      QVERIFY2(QTest::qWaitFor([&] { return remote->paintCount() > 3; }, test::deadline(15000)),
               qPrintable(QStringLiteral("the client drew no remote picture (%1 drawn, renderer %2)")
                              .arg(remote->paintCount())
                              .arg(remote->renderer() ? "bound" : "missing")));
      QVERIFY(client->calls->state().hasRemoteVideo);
      QVERIFY(remote->frameWidth() > 0);  // Chromium sends 640x480, less when it finds its CPU short
      QVERIFY(meanLuma(client->window.grabWindow().copy(0, 0, 320, 240)) > 20);
      if (first.sinceAnswer.isValid())
        qInfo("%s answer → remote video known %lld ms, first picture rendered %lld ms, drawn %lld ms",
              browserCalls ? "the client's" : "the browser's", qlonglong(first.remoteVideo), qlonglong(first.rendered),
              qlonglong(first.drawn));
    } else {
      // Nor does it draw a picture of the browser, which sends none.
      QVERIFY(!remote->hasFrame());
      QCOMPARE(remote->paintCount(), 0);
    }

    if (cameraLater) {
      QVERIFY(!client->calls->state().hasLocalVideo);
      awaitTask(client->calls->toggleCamera());
      QVERIFY(client->calls->state().hasLocalVideo);
    }
    if (clientSendsVideo) {
      QVERIFY2(QTest::qWaitFor([&] { return local->paintCount() > 3; }, test::deadline(10000)),
               qPrintable(QStringLiteral("the client drew no own preview (%1 drawn)").arg(local->paintCount())));
      QVERIFY(!client->calls->state().muted && client->calls->state().hasLocalVideo);
      // The browser decodes the client's video and its sound.
      QVERIFY2(QTest::qWaitFor([&] { return _browser->video("framesDecoded") > 5; }, test::deadline(15000)),
               qPrintable(QStringLiteral("the browser decoded no video: ") + _browser->diagnostics()));
      QVERIFY2(QTest::qWaitFor([&] { return _browser->audio("totalSamplesReceived") > 0; }, test::deadline(15000)),
               qPrintable(QStringLiteral("the browser decoded no audio: ") + _browser->diagnostics()));
      QVERIFY2(QTest::qWaitFor([&] { return _browser->audio("audioLevel") > 0.01; }, test::deadline(15000)),
               qPrintable(QStringLiteral("the browser hears silence: ") + _browser->diagnostics()));
      const QJsonValue shown = _browser->report().value(QLatin1String("firstShownAfterAnswerMs"));
      if (shown.isDouble()) qInfo("the browser showed the client's first frame %d ms after the answer", shown.toInt());
    } else if (!devices) {
      // Nothing to send: receive-only, no error.
      QVERIFY(client->calls->state().muted && !client->calls->state().hasLocalVideo);
      QVERIFY(!client->calls->state().endReason);
    }

    // Every description the client posted names its sending tracks in one stream.
    const QStringList posted = postedDescriptions(*_service, kClientUser);
    QCOMPARE(posted.size(), 1);
    for (const QString& sdp : posted) {
      const QList<Section> sections = sectionsOf(sdp);
      bool sends = false;
      for (const Section& s : sections)
        sends = sends || s.direction == QLatin1String("sendrecv") || s.direction == QLatin1String("sendonly");
      const QString stream = checkedStream(sdp, browserCalls ? "the client's answer" : "the client's offer");
      QVERIFY2(!sends || !stream.isEmpty(), qPrintable(sdp));
    }
    if (browserCalls && devices && video) QVERIFY(keepShot(client->window, QStringLiteral("browser_call_answered")));

    client->calls->hangup();
    QVERIFY2(QTest::qWaitFor([&] { return _browser->phase() == QLatin1String("ended"); }, test::deadline(10000)),
             qPrintable(QStringLiteral("the browser did not hear the hang-up: ") + _browser->diagnostics()));
  }

  // The browser's call rings until the browser hangs up, then stops.
  void ringStopsOnTheBrowsersHangUp() {
    auto client = freshClient();
    QVERIFY2(startBrowser(QStringLiteral("call")), qPrintable(_browser->diagnostics()));
    QVERIFY2(QTest::qWaitFor([&] { return client->phase() == CallPhase::Ringing; }, test::deadline(15000)),
             qPrintable(QStringLiteral("the browser's call did not ring: ") + _browser->diagnostics()));
    _browser->hangUp();
    QVERIFY2(QTest::qWaitFor([&] { return client->phase() != CallPhase::Ringing; }, test::deadline(10000)),
             qPrintable(QStringLiteral("still ringing after the browser hung up: ") + _browser->diagnostics()));
    QVERIFY(!client->calls->holdsPeer());
  }

  // A group call of the client and two browsers: a full mesh, the client
  // offers both legs (the lowest id), the browsers one to each other; each
  // side decodes the others' pictures and sound.
  void groupCallWithTwoBrowsers() {
    constexpr qint64 kClient = 1, kSecond = 2, kThird = 3;
    const qint64 group = addCallGroup(*_service, {kClient, kSecond, kThird});
    GroupCallParty client(*_service, kClient, _rtc);
    for (qint64 id : {kSecond, kThird}) {
      auto& b = _others[id] = std::make_unique<browser_peer::BrowserPeer>(*_service);
      QVERIFY2(b->start(id, 0, QStringLiteral("group"), true, group) && listening(*b), qPrintable(b->diagnostics()));
    }
    const auto joined = [&](qint64 id) {
      return QTest::qWaitFor([&] { return _others[id]->phase() == QLatin1String("joined"); }, test::deadline(15000));
    };
    QVERIFY2(joined(kSecond), qPrintable(_others[kSecond]->diagnostics()));
    QVERIFY2(joined(kThird), qPrintable(_others[kThird]->diagnostics()));
    QVERIFY(client.join(group));
    QVERIFY2(QTest::qWaitFor([&] { return client.connectedLegs() == 2; }, test::deadline(20000)),
             qPrintable(QStringLiteral("the client holds %1 connected legs; second: %2; third: %3")
                            .arg(client.connectedLegs())
                            .arg(_others[kSecond]->diagnostics(), _others[kThird]->diagnostics())));
    for (qint64 id : {kSecond, kThird}) {
      QVERIFY2(QTest::qWaitFor([&] { return client.framesFrom(id) > 5; }, test::deadline(15000)),
               qPrintable(QStringLiteral("the client drew no picture of user %1").arg(id)));
      QVERIFY(client.sees(id)->frameWidth() > 0);
      browser_peer::BrowserPeer& b = *_others[id];
      const qint64 other = id == kSecond ? kThird : kSecond;
      const auto legValue = [&](qint64 peer, const char* group, const char* key) {
        return b.leg(peer).value(QLatin1String(group)).toObject().value(QLatin1String(key)).toDouble(-1);
      };
      for (qint64 peer : {kClient, other})
        QVERIFY2(QTest::qWaitFor([&] { return b.leg(peer).value(QLatin1String("connectionState")) == "connected"; },
                                 test::deadline(15000)),
                 qPrintable(QStringLiteral("user %1's leg to %2 never connected: ").arg(id).arg(peer) + b.diagnostics()));
      QVERIFY2(QTest::qWaitFor([&] { return legValue(kClient, "video", "framesDecoded") > 5; }, test::deadline(15000)),
               qPrintable(QStringLiteral("user %1 decoded no video of the client: ").arg(id) + b.diagnostics()));
      QVERIFY2(QTest::qWaitFor([&] { return legValue(kClient, "audio", "totalSamplesReceived") > 0; }, test::deadline(15000)),
               qPrintable(QStringLiteral("user %1 decoded no audio of the client: ").arg(id) + b.diagnostics()));
    }
    QCOMPARE(client.calls->countText(), QStringLiteral("3 в звонке"));
    local_service::group_calls::setRoom(*_service, group, {});
  }
};

int main(int argc, char** argv) {
  if (browser_peer::chromium().isEmpty()) {
    std::printf("SKIP: no chromium on PATH; the browser calls need one (apt-get install chromium)\n");
    return kSkipExitCode;
  }
  if (!enterLoopbackOnlyNetwork()) return kSkipExitCode;
  QGuiApplication app(argc, argv);
  TestWebRtcBrowserCalls test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_webrtc_browser_calls.moc"
