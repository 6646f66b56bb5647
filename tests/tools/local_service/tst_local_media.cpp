// The media the local service makes itself: photos, videos, voice clips and
// sized files under /media/files, with ranges and the media faults.
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QtTest>

#include "local_service/local_service.h"
#include "local_service/demo/media_files.h"

using local_service::LocalService;
namespace media = local_service::media;

namespace {

// The result of one request. The defaults mean "nothing usable arrived": status stays 0 when the
// response never had a complete header block, so a comparison with a real HTTP code fails.
struct Reply {
  int status = 0;
  QMap<QByteArray, QByteArray> headers;  // lower-case names
  QByteArray body;
  // A missing header gives -1, which no body size can equal, so the length check in files() also
  // catches an absent header on the 0-byte file.
  qint64 contentLength() const { return headers.value("content-length", "-1").toLongLong(); }
};

// Reads four little-endian bytes from the highest down: A0 86 01 00 builds 0x01, 0x0186, 0x0186A0
// = 100000. The quint8 cast matters because a signed char such as A0 would otherwise widen to a
// negative number and set the upper bits. The caller must make sure that at + 3 is inside the
// data.
quint32 le32(const QByteArray& data, qsizetype at) {
  quint32 v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | quint8(data.at(at + i));
  return v;
}

}  // namespace

// Qt Test runs init() and cleanup() around each test function and each data row, so every case has
// its own service, and a fault left unused by one case cannot reach the next. The tests talk to
// the service over real sockets through get(), while demoChat() reads its state directly.
class LocalMediaTest : public QObject {
  Q_OBJECT

  std::unique_ptr<LocalService> _service;
  // Belongs to the current _service only; init() replaces it together with the service.
  QString _token;

  // One request on its own connection, read until the service closes it.
  Reply get(const QString& path, const QByteArray& extraHeaders = {}, bool withToken = true) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, _service->port());
    QByteArray request = "GET " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (withToken) request += "Authorization: Bearer " + _token.toUtf8() + "\r\n";
    request += extraHeaders + "\r\n";
    // The connection need not be up yet: QTcpSocket buffers the bytes and sends them once it is
    // connected.
    socket.write(request);
    QByteArray raw;
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [&] { raw += socket.readAll(); });
    // QTRY_VERIFY runs the event loop while it waits, which the sockets need. On failure it does a
    // plain return, which does not fit a function returning Reply, hence the void lambda. A
    // timeout therefore marks the test as failed but only leaves the lambda, and get() goes on
    // with what has arrived.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, 20000); }();
    raw += socket.readAll();
    Reply reply;
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0) return reply;
    // Splitting at the line feed leaves a carriage return on the lines; trimmed() removes it from
    // the header values below.
    const QList<QByteArray> lines = raw.left(end).split('\n');
    // "HTTP/1.1 206 Partial Content" gives 206. value() returns an empty array for a missing part,
    // so a malformed status line ends as 0 instead of an out-of-range access.
    reply.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      // Only the first colon separates, so values may contain colons themselves. A repeated header
      // keeps its last value.
      if (colon > 0) reply.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    // Skips the four bytes of the blank-line separator. The rest is taken as it came, without
    // decoding a transfer encoding and without regard to Content-Length, which is what lets
    // cutBody() see a short body.
    reply.body = raw.mid(end + 4);
    return reply;
  }

  // Matches the chat by its exact name, and returns an empty object when there is none; demoChat()
  // checks for that first.
  QJsonObject findDemoChat() const {
    const auto& store = _service->state().conversations;
    for (qint64 id : store.conversationIds()) {
      const auto* c = store.conversation(id);
      if (c->name == QStringLiteral("Медиа и файлы")) return store.conversationJson(*c, 1);
    }
    return {};
  }

 private slots:
  void init() {
    _service = std::make_unique<LocalService>();
    // If this fails, Qt Test skips the test function, so no case runs against a service without a
    // port.
    QVERIFY(_service->start());
    _token = _service->state().issueToken(1);
  }
  void cleanup() { _service.reset(); }

  // A size of -1 turns off the exact size check in files(). The picture is compared only for JPEG
  // and AVI, so the other rows pass an empty QSize.
  void files_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<qint64>("size");  // -1: not fixed
    QTest::addColumn<QSize>("picture");  // of the file, or of a video's first frame
    QTest::newRow("photo") << media::kPhotoLandscape << QByteArray("image/jpeg") << qint64(-1) << QSize(1600, 1200);
    QTest::newRow("photo thumbnail") << media::kPhotoLandscapeThumb << QByteArray("image/jpeg") << qint64(-1)
                                     << QSize(480, 360);
    QTest::newRow("portrait photo") << media::kPhotoPortrait << QByteArray("image/jpeg") << qint64(-1)
                                    << QSize(1080, 1440);
    QTest::newRow("video") << media::kVideo << QByteArray("video/x-msvideo") << qint64(-1) << QSize(320, 240);
    QTest::newRow("video note, square") << media::kVideoNote << QByteArray("video/x-msvideo") << qint64(-1)
                                        << QSize(240, 240);
    QTest::newRow("voice") << media::kVoiceShort << QByteArray("audio/wav") << media::wavBytes(media::kVoiceShortSeconds)
                           << QSize();
    QTest::newRow("voice without duration") << media::kVoiceLong << QByteArray("audio/wav")
                                            << media::wavBytes(media::kVoiceLongSeconds) << QSize();
    QTest::newRow("0 bytes") << media::kEmptyFile << QByteArray("text/plain; charset=utf-8") << qint64(0) << QSize();
    QTest::newRow("1023 bytes") << media::kFile1023 << QByteArray("text/plain; charset=utf-8") << qint64(1023)
                                << QSize();
    QTest::newRow("1536 bytes") << media::kFile1536 << QByteArray("application/json") << qint64(1536) << QSize();
    QTest::newRow("5,347,737 bytes") << media::kFileLarge << QByteArray("application/zip") << qint64(5347737)
                                     << QSize();
  }
  void files() {
    QFETCH(QString, key);
    QFETCH(QByteArray, contentType);
    QFETCH(qint64, size);
    QFETCH(QSize, picture);
    const Reply reply = get(QStringLiteral("/media/files/") + key);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.headers.value("content-type"), contentType);
    QCOMPARE(reply.headers.value("accept-ranges"), QByteArray("bytes"));
    QCOMPARE(reply.contentLength(), qint64(reply.body.size()));
    if (size >= 0) QCOMPARE(qint64(reply.body.size()), size);
    const QByteArray& b = reply.body;
    if (contentType == "image/jpeg") {
      QCOMPARE(QImage::fromData(b, "JPEG").size(), picture);
    } else if (contentType == "video/x-msvideo") {
      // RIFF AVI with 20 frames at 10 a second (2 s), each a JPEG of the size.
      QVERIFY(b.startsWith("RIFF") && b.mid(8, 4) == "AVI ");
      // The RIFF length does not count the 4-byte tag and the 4-byte length field in front of it.
      QCOMPARE(le32(b, 4), quint32(b.size() - 8));
      // The offsets below start 8 bytes after the tag, past the chunk's own length: microseconds
      // per frame at 0 (100000 is 10 frames a second), frame count at 16, width at 32 and height
      // at 36.
      const qsizetype avih = b.indexOf("avih");
      QCOMPARE(le32(b, avih + 8), quint32(100000));
      QCOMPARE(le32(b, avih + 8 + 16), quint32(media::kVideoFrames));
      QCOMPARE(QSize(int(le32(b, avih + 8 + 32)), int(le32(b, avih + 8 + 36))), picture);
      // Counts over the whole file, so the four tag bytes must not turn up by chance inside the
      // JPEG data either.
      QCOMPARE(b.count("00dc"), 2 * media::kVideoFrames);  // each frame, and its index entry
      // The first hit has to be a frame, not an index entry, so this relies on the index coming
      // after the frames. The frame's length is at +4 and its JPEG data at +8.
      const qsizetype frame = b.indexOf("00dc");
      QCOMPARE(QImage::fromData(b.mid(frame + 8, le32(b, frame + 4)), "JPEG").size(), picture);
      QVERIFY(b.contains("idx1"));
    } else if (contentType == "audio/wav") {
      QVERIFY(b.startsWith("RIFF") && b.mid(8, 4) == "WAVE");
      // With a 44-byte header, the length of the samples sits in its last four bytes; a body of
      // 1044 bytes must say 1000.
      QCOMPARE(le32(b, 40), quint32(b.size() - 44));
    }
  }

  void tokenRequiredAndUnknownKeys() {
    // The key exists, so the 401 can only come from the missing token. The two requests below do
    // send one and get as far as the key lookup.
    QCOMPARE(get(QStringLiteral("/media/files/") + media::kPhotoLandscape, {}, false).status, 401);
    QCOMPARE(get(QStringLiteral("/media/files/") + media::kMissingPhoto).status, 404);
    // The path goes out exactly as written, since a raw socket does not normalise it; the encoded
    // slash reaches the service as %2F.
    QCOMPARE(get(QStringLiteral("/media/files/..%2Fstate.h")).status, 404);
  }

  // The expected numbers are written out for a file of 5347737 bytes, whose last index is 5347736:
  // from 5000000 there are 347737 bytes left, and the last 10 start at 5347727. A change to the
  // file's size means changing these rows and the one in files_data().
  void ranges_data() {
    QTest::addColumn<QByteArray>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentRange");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("length");
    const QByteArray total = QByteArray::number(media::kLargeFileBytes);
    QTest::newRow("first bytes") << QByteArray("bytes=0-99") << 206 << "bytes 0-99/" + total << qint64(0) << qint64(100);
    QTest::newRow("from the middle to the end") << QByteArray("bytes=5000000-") << 206
                                                << "bytes 5000000-5347736/" + total << qint64(5000000)
                                                << qint64(347737);
    QTest::newRow("the last bytes") << QByteArray("bytes=-10") << 206 << "bytes 5347727-5347736/" + total
                                    << qint64(5347727) << qint64(10);
    // Expects an empty body, so first and length are 0 and the slice compared in ranges() is empty
    // too.
    QTest::newRow("beyond the end") << QByteArray("bytes=6000000-") << 416 << "bytes */" + total << qint64(0)
                                    << qint64(0);
  }
  void ranges() {
    QFETCH(QByteArray, range);
    QFETCH(int, status);
    QFETCH(QByteArray, contentRange);
    QFETCH(qint64, first);
    QFETCH(qint64, length);
    const Reply whole = get(QStringLiteral("/media/files/") + media::kFileLarge);
    // get() puts the extra headers straight before the closing blank line, so each must bring its
    // own line ending.
    const Reply part = get(QStringLiteral("/media/files/") + media::kFileLarge, "Range: " + range + "\r\n");
    QCOMPARE(part.status, status);
    QCOMPARE(part.headers.value("content-range"), contentRange);
    QCOMPARE(qint64(part.body.size()), length);
    QCOMPARE(part.body, whole.body.mid(first, length));
  }

  // Headers with the whole length, then half the body, then the end of the
  // connection; the request after it is whole again.
  void cutBody() {
    _service->cutNext(QStringLiteral("/media/"));
    const QString path = QStringLiteral("/media/files/") + media::kVoiceShort;
    const Reply cut = get(path);
    QCOMPARE(cut.status, 200);
    QCOMPARE(cut.contentLength(), media::wavBytes(media::kVoiceShortSeconds));
    // Half by integer division, so an odd size rounds down.
    QCOMPARE(qint64(cut.body.size()), media::wavBytes(media::kVoiceShortSeconds) / 2);
    QCOMPARE(qint64(get(path).body.size()), media::wavBytes(media::kVoiceShortSeconds));
  }

  void refusedThenServed() {
    _service->failNext(503, {}, QStringLiteral("/media/"));
    const QString path = QStringLiteral("/media/files/") + media::kVoiceLong;
    // Has to come before the media requests: once the fault is used up, a 200 here would no longer
    // show that the path filter works.
    QCOMPARE(get(QStringLiteral("/api/v1/me")).status, 200);  // other paths pass by
    QCOMPARE(get(path).status, 503);
    QCOMPARE(get(path).status, 200);
  }

  void faultsFromOutside_data() {
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("whole");
    QTest::newRow("cut") << QByteArray(R"({"kind":"cut","path":"/media/"})") << 200 << false;
    QTest::newRow("delay") << QByteArray(R"({"kind":"delay","delay_ms":1,"path":"/media/"})") << 200 << true;
    QTest::newRow("refuse") << QByteArray(R"({"kind":"fail","status":500,"path":"/media/"})") << 500 << false;
  }
  // Sets the fault over HTTP instead of through the service object. get() can only send GET, so
  // the POST is written by hand, and it carries no token.
  void faultsFromOutside() {
    QFETCH(QByteArray, fault);
    QFETCH(int, status);
    QFETCH(bool, whole);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, _service->port());
    socket.write("POST /api/v1/testing/faults HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: "
                 "application/json\r\nContent-Length: " +
                 QByteArray::number(fault.size()) + "\r\n\r\n" + fault);
    QByteArray answer;
    connect(&socket, &QTcpSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
    QTRY_VERIFY(socket.state() == QAbstractSocket::UnconnectedState);
    QVERIFY2(answer.startsWith("HTTP/1.1 200"), answer.constData());
    // The POST itself went to a path outside /media/, so the fault is still waiting for this
    // request.
    const Reply reply = get(QStringLiteral("/media/files/") + media::kFile1536);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.body.size() == 1536, whole);
  }

  // The demo chat holds every kind, in the documented attachment form.
  void demoChat() {
    const QJsonObject chat = findDemoChat();
    QVERIFY(!chat.isEmpty());
    // JSON numbers are doubles, so the id is converted back to look up the stored conversation and
    // its messages.
    const auto* c = _service->state().conversations.conversation(qint64(chat.value("id").toDouble()));
    QStringList seen;
    bool voiceWithout = false, voiceWith = false;
    for (const auto& m : c->messages) {
      const QJsonObject json = _service->state().conversations.messageJson(*m, 1);
      for (const QJsonValue& v : json.value("attachments").toArray()) {
        const QJsonObject a = v.toObject();
        QVERIFY(a.value("id").isDouble() && a.value("url").toString().startsWith(_service->baseUrl() + "/media/"));
        // A missing mime becomes an empty string, so a video without one is recorded as "video:",
        // which the list below asks for.
        seen << a.value("kind").toString() + ":" + a.value("mime").toString();
        // The conditional picks which of the two flags to set; both kinds of voice clip must turn
        // up by the end.
        if (a.value("kind") == "voice") (a.contains("duration") ? voiceWith : voiceWithout) = true;
        if (a.contains("size")) QVERIFY(a.value("size").isDouble());
      }
    }
    for (const char* want : {"image:image/jpeg", "sticker:image/png", "video_note:video/avi", "video:video/avi",
                             "file:video/mp4", "video:", "file:text/plain", "file:application/json",
                             "file:application/zip"})
      QVERIFY2(seen.contains(QString::fromLatin1(want)), want);
    QVERIFY(voiceWith && voiceWithout);
  }
};

// Runs with a QCoreApplication: the sockets need its event loop, and decoding a QImage needs no
// GUI application.
QTEST_GUILESS_MAIN(LocalMediaTest)
#include "tst_local_media.moc"
