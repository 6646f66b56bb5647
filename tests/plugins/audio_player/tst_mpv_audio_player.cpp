/*
 * Tests the audio player plug-in with generated tones, watching a playback's signals until a
 * deadline. initTestCase() loads one player that the tests share, except for the missing-library
 * test, and each test makes its own playback. For request headers a small HTTP server runs in the
 * test's own thread, so it answers while the test waits in the event loop.
 */
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include "support/audio_plugin.h"
#include "support/wav_tone.h"
#include "zelvo/platform/platform_error.h"

using zelvo::platform::AudioPlayback;
using zelvo::platform::AudioPlayer;

namespace {

// Serves one body to every GET and remembers the request lines.
class TinyHttpServer : public QObject {
 public:
  QByteArray body;
  // Each entry is the text received up to the end of the headers, so a test can search it for
  // header lines.
  QList<QByteArray> requests;

  // Listening without a port number lets the system pick a free one, which url() then reads back.
  explicit TinyHttpServer(QByteArray payload) : body(std::move(payload)) {
    _server.listen(QHostAddress::LocalHost);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          // A request may arrive in several pieces, so bytes are kept per socket until the blank
          // line that ends the headers.
          QByteArray& buffer = _buffers[socket];
          buffer += socket->readAll();
          if (!buffer.contains("\r\n\r\n")) return;
          requests << buffer;
          socket->write("HTTP/1.1 200 OK\r\nContent-Type: audio/wav\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
          socket->disconnectFromHost();
        });
      }
    });
  }
  QString url() const { return QStringLiteral("http://127.0.0.1:%1/voice.wav").arg(_server.serverPort()); }

 private:
  QTcpServer _server;
  QHash<QTcpSocket*, QByteArray> _buffers;
};

}  // namespace

class TestMpvAudioPlayer : public QObject {
  Q_OBJECT

  QTemporaryDir _dir;
  std::shared_ptr<AudioPlayer> _player;
  QString _short;  // 0.3 s
  QString _long;   // 3 s

 private slots:
  // libmpv is looked for on first need, so the variable stays set until then.
  void cleanup() { qunsetenv("LIBMPV_LIBRARY_PATH"); }

  void initTestCase() {
    // Set before the plug-in is loaded, so that it is in place whenever the player reads it.
    qputenv("ZELVO_MPV_AO", "null");
    _short = zelvo::test::writeMediaFile(_dir, "short.wav", zelvo::test::wavTone(0.3));
    _long = zelvo::test::writeMediaFile(_dir, "long.wav", zelvo::test::wavTone(3.0));
    QString error;
    _player = zelvo::test::loadAudioPlayerPlugin(&error);
    QVERIFY2(_player, qPrintable(error));
    // A failure in initTestCase() makes Qt Test skip the test functions, so they can use _player
    // without checking it.
    QVERIFY2(_player->initialize(), qPrintable(_player->lastError()));
  }

  // Needs a second player, because the shared one has already initialised with a working library.
  // cleanup() removes the variable even when a check returns early.
  void missingLibraryFailsEveryPlay() {
    qputenv("LIBMPV_LIBRARY_PATH", _dir.filePath("nowhere/libmpv.so.2").toUtf8());
    auto player = zelvo::test::loadAudioPlayerPlugin();
    QVERIFY(player);
    QVERIFY(!player->initialize());
    QVERIFY2(player->lastError().contains("libmpv could not be loaded"), qPrintable(player->lastError()));

    auto playback = player->createPlayback();
    QVERIFY_THROWS_EXCEPTION(zelvo::platform::PlatformError, playback->play(_short, {}, false, 1.0));
    // Nothing is compared here: without a library these calls must simply not throw or crash.
    playback->setVolume(0.5);
    playback->stop();
  }

  void playsToTheEnd() {
    auto playback = _player->createPlayback();
    QSignalSpy finished(playback.get(), &AudioPlayback::finished);
    QSignalSpy failed(playback.get(), &AudioPlayback::failed);
    playback->play(_short, {}, false, 0.5);
    QVERIFY(finished.wait(zelvo::test::deadline(10000)));
    QCOMPARE(failed.count(), 0);
  }

  // mpv coalesces property changes, so a file that ends before they are read
  // may never show its duration: a longer file does.
  void reportsDurationAndPosition() {
    auto playback = _player->createPlayback();
    double duration = 0;
    double position = 0;
    connect(playback.get(), &AudioPlayback::durationChanged, this, [&](double s) { duration = s; });
    connect(playback.get(), &AudioPlayback::positionChanged, this, [&](double s) { position = s; });
    playback->play(_long, {}, false, 1.0);
    // The macro keeps the event loop running until both conditions hold. A duration between 2.95
    // and 3.05 seconds passes.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(duration - 3.0) < 0.05 && position > 0, 10000);
    playback->stop();
  }

  void missingFileFails() {
    auto playback = _player->createPlayback();
    QSignalSpy finished(playback.get(), &AudioPlayback::finished);
    QSignalSpy failed(playback.get(), &AudioPlayback::failed);
    playback->play(_dir.filePath("absent.wav"), {}, false, 1.0);
    QVERIFY(failed.wait(zelvo::test::deadline(10000)));
    QCOMPARE(finished.count(), 0);
  }

  // Only the newest file's end is reported, never one that was stopped or replaced.
  void onlyTheNewestEndIsReported_data() {
    QTest::addColumn<bool>("stopFirst");
    QTest::newRow("replaced") << false;
    QTest::newRow("stopped") << true;
  }
  // Runs once per row: the long file is either replaced while playing or stopped first. wait()
  // returns at a finished signal, and ends reported for both files by then would make the count 2.
  void onlyTheNewestEndIsReported() {
    QFETCH(bool, stopFirst);
    auto playback = _player->createPlayback();
    QSignalSpy finished(playback.get(), &AudioPlayback::finished);
    QSignalSpy failed(playback.get(), &AudioPlayback::failed);
    playback->play(_long, {}, false, 1.0);
    if (stopFirst) playback->stop();
    playback->play(_short, {}, false, 1.0);
    QVERIFY(finished.wait(zelvo::test::deadline(10000)));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(failed.count(), 0);
  }

  void loopsUntilStopped() {
    auto playback = _player->createPlayback();
    QSignalSpy finished(playback.get(), &AudioPlayback::finished);
    double last = -1;
    bool wrapped = false;
    connect(playback.get(), &AudioPlayback::positionChanged, this, [&](double seconds) {
      // A loop shows as a jump back of more than 0.1 s: going from 0.25 to 0.02, 0.12 is below
      // 0.25. Smaller steps back are ignored, and the start value of -1 keeps the first position
      // from counting.
      if (seconds + 0.1 < last) wrapped = true;
      last = seconds;
    });
    playback->play(_short, {}, true, 1.0);
    QTRY_VERIFY_WITH_TIMEOUT(wrapped, 10000);
    QCOMPARE(finished.count(), 0);
    playback->stop();
  }

  void sendsRequestHeaders() {
    TinyHttpServer server(zelvo::test::wavTone(0.3));
    auto playback = _player->createPlayback();
    QSignalSpy finished(playback.get(), &AudioPlayback::finished);
    QSignalSpy failed(playback.get(), &AudioPlayback::failed);
    // The comma in the second value checks that it is not split into two headers.
    playback->play(server.url(), {{"Authorization", "Bearer abc"}, {"X-Note", "one, two"}}, false, 1.0);
    QVERIFY(finished.wait(zelvo::test::deadline(10000)));
    QCOMPARE(failed.count(), 0);
    QVERIFY(!server.requests.isEmpty());
    const QByteArray request = server.requests.first();
    // The line breaks on both sides make the match cover the whole header line, so a cut or
    // extended value fails.
    QVERIFY2(request.contains("\r\nAuthorization: Bearer abc\r\n"), request.constData());
    QVERIFY2(request.contains("\r\nX-Note: one, two\r\n"), request.constData());
  }

  void destroyedWhilePlaying() {
    auto playback = _player->createPlayback();
    // Looping keeps the file from ending by itself, and the wait for a position makes sure
    // playback is running when the object goes.
    playback->play(_long, {}, true, 1.0);
    QSignalSpy position(playback.get(), &AudioPlayback::positionChanged);
    QVERIFY(position.wait(zelvo::test::deadline(10000)));
    playback.reset();  // no callback may reach it afterwards
    QCoreApplication::processEvents();
  }
};

// Runs with a QCoreApplication, so no display is needed, yet signals and sockets still have an
// event loop.
QTEST_GUILESS_MAIN(TestMpvAudioPlayer)
#include "tst_mpv_audio_player.moc"
