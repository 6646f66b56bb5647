/*
 * Tests the WebSocket client that RealtimeSocket::make returns against a server built on a bare
 * QTcpServer, so the test chooses the bytes the server sends. RawServer takes the HTTP upgrade
 * request, replies as its Answer says, then turns incoming bytes into ClientFrame entries for the
 * tests to inspect, while frame() and closePayload() build what goes the other way. The server
 * runs on the test's own thread and moves only while a QTRY_ macro spins the event loop. Spies are
 * attached before open(), and frames are sent only after the handshake.
 */
#include <QCryptographicHash>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>
#include <memory>

#include "core/realtime/realtime_socket.h"

using namespace zelvo;

namespace {

constexpr quint64 kMax = 64 * 1024;

// One unmasked server frame.
QByteArray frame(quint8 opcode, const QByteArray& payload, bool fin = true, bool masked = false) {
  QByteArray out;
  out.append(char((fin ? 0x80 : 0) | opcode));
  const quint64 n = quint64(payload.size());
  const char maskBit = masked ? char(0x80) : char(0);
  // The payload size picks the length form: 2 bytes are noted in the second byte itself, 600 bytes
  // give 126 and two big-endian bytes, 65537 give 127 and eight. Without a mask the header is thus
  // 2, 4 or 10 bytes long, which the cut-off rows in badFramesEnd_data rely on.
  if (n < 126) {
    out.append(char(maskBit | char(n)));
  } else if (n <= 0xFFFF) {
    out.append(char(maskBit | 126));
    uchar len[2];
    qToBigEndian<quint16>(quint16(n), len);
    out.append(reinterpret_cast<const char*>(len), 2);
  } else {
    out.append(char(maskBit | 127));
    uchar len[8];
    qToBigEndian<quint64>(n, len);
    out.append(reinterpret_cast<const char*>(len), 8);
  }
  if (masked) out.append(QByteArray(4, '\0'));  // a zero mask leaves the payload as it is
  return out + payload;
}

QByteArray closePayload(quint16 code) {
  uchar bytes[2];
  qToBigEndian<quint16>(code, bytes);
  return QByteArray(reinterpret_cast<const char*>(bytes), 2);
}

// One frame as it came, with fragments not joined. The payload is kept with its mask taken off,
// while masked still tells whether there was one.
struct ClientFrame {
  quint8 opcode = 0;
  bool fin = false;
  bool masked = false;
  QByteArray payload;
};

// The service's end of one connection, written out by hand: it answers the
// handshake as told and reads the client's frames.
class RawServer {
 public:
  // Apart from Accept, each answer spoils one part of a valid reply: WrongAccept the key digest,
  // NotUpgraded the status line, NoUpgradeHeader the Upgrade line. The other parts stay right, so
  // a refusal points to that one.
  enum class Answer { Accept, WrongAccept, NotUpgraded, NoUpgradeHeader };

  // Listens on a free port picked by the system, which url() then reports. A later connection
  // would replace _peer, so each client socket needs its own server.
  explicit RawServer(Answer answer = Answer::Accept) : _answer(answer) {
    QVERIFY(_server.listen(QHostAddress::LocalHost));
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      _peer = _server.nextPendingConnection();
      QObject::connect(_peer, &QTcpSocket::readyRead, [this] { onRead(); });
    });
  }

  QUrl url() const { return QUrl(QStringLiteral("ws://127.0.0.1:%1/app/key?protocol=7").arg(_server.serverPort())); }

  // Needs a connected client, as _peer is null until newConnection has fired; the tests wait for
  // handshaken or isConnected() first.
  void send(const QByteArray& bytes) {
    _peer->write(bytes);
    _peer->flush();
  }

  QByteArray request;
  QList<ClientFrame> frames;
  bool handshaken = false;
  QTcpSocket* _peer = nullptr;

 private:
  // Runs with however many bytes have come, so _buffer gathers them until something whole can be
  // taken from its front. Bytes that follow the request in the same read stay there for the frame
  // loop.
  void onRead() {
    _buffer += _peer->readAll();
    if (!handshaken) {
      const qsizetype end = _buffer.indexOf("\r\n\r\n");
      if (end < 0) return;
      request = _buffer.left(end + 4);
      _buffer.remove(0, end + 4);
      handshaken = true;
      QByteArray key;
      // Splitting at the line feed leaves a carriage return on the line; trimmed() drops it and
      // the blank after the colon, since either would change the digest. The header name with its
      // colon is 18 characters.
      for (const QByteArray& line : request.split('\n'))
        if (line.toLower().startsWith("sec-websocket-key:")) key = line.mid(18).trimmed();
      // A WebSocket server proves that it has read the key by returning the Base64 SHA-1 of the
      // key followed by this fixed GUID, so the text must stay exactly as it is.
      QByteArray accept = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                                   QCryptographicHash::Sha1)
                              .toBase64();
      if (_answer == Answer::WrongAccept) accept = "bm90IHRoZSByaWdodCBvbmU=";
      QByteArray reply = _answer == Answer::NotUpgraded ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 101 Switching Protocols\r\n";
      if (_answer != Answer::NoUpgradeHeader) reply += "Upgrade: websocket\r\n";
      reply += "Connection: Upgrade\r\nSec-WebSocket-Accept: " + accept + "\r\n\r\n";
      send(reply);
    }
    while (_buffer.size() >= 2) {
      const auto* h = reinterpret_cast<const uchar*>(_buffer.constData());
      ClientFrame f;
      f.fin = h[0] & 0x80;
      f.opcode = h[0] & 0x0F;
      f.masked = h[1] & 0x80;
      quint64 n = h[1] & 0x7F;
      qsizetype at = 2;
      if (n == 126) {
        // Leaving before _buffer is changed lets the next readyRead start this frame again from
        // its first byte.
        if (_buffer.size() < 4) return;
        n = qFromBigEndian<quint16>(h + 2);
        at = 4;
      } else if (n == 127) {
        if (_buffer.size() < 10) return;
        n = qFromBigEndian<quint64>(h + 2);
        at = 10;
      }
      // The four mask bytes lie between the length and the payload, so their place is noted before
      // at moves past them. With a 600-byte text, maskAt is 4 and the payload starts at 8.
      const qsizetype maskAt = at;
      if (f.masked) at += 4;
      if (quint64(_buffer.size() - at) < n) return;
      f.payload = _buffer.mid(at, qsizetype(n));
      if (f.masked)
        for (qsizetype i = 0; i < f.payload.size(); ++i) f.payload[i] = char(f.payload[i] ^ _buffer[maskAt + i % 4]);
      _buffer.remove(0, at + qsizetype(n));
      frames.append(f);
    }
  }

  Answer _answer;
  QTcpServer _server;
  QByteArray _buffer;
};

// Searches the list of files mapped into this process, which Linux offers under /proc, for the
// names of TLS libraries. Where the list cannot be opened the answer is false, so it then proves
// nothing.
bool tlsLoaded() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  const QByteArray text = maps.readAll();
  return text.contains("libssl") || text.contains("opensslbackend");
}

}  // namespace

Q_DECLARE_METATYPE(RawServer::Answer)

class TestRealtimeSocket : public QObject {
  Q_OBJECT

 private slots:
  void exchangesMessagesWithoutTls();
  void refusedHandshakeEnds_data();
  void refusedHandshakeEnds();
  void badFramesEnd_data();
  void badFramesEnd();
  void closesWhenTheServerCloses();
  void closesWithItsOwnFrame();
};

// A plain address speaks the protocol by itself: fragments are joined, a ping
// is answered between them, what it sends is masked, and no TLS is loaded.
void TestRealtimeSocket::exchangesMessagesWithoutTls() {
  RawServer server;
  std::unique_ptr<RealtimeSocket> socket(RealtimeSocket::make(server.url(), kMax));
  QVERIFY(qobject_cast<PlainWebSocket*>(socket.get()));
  QSignalSpy texts(socket.get(), &RealtimeSocket::textReceived);
  QSignalSpy binaries(socket.get(), &RealtimeSocket::binaryReceived);
  QSignalSpy ended(socket.get(), &RealtimeSocket::ended);
  socket->open(server.url());
  QTRY_VERIFY_WITH_TIMEOUT(socket->isConnected(), 10000);
  QVERIFY(server.request.startsWith("GET /app/key?protocol=7 HTTP/1.1\r\n"));
  QVERIFY(server.request.contains("\r\nSec-WebSocket-Version: 13\r\n"));
  QVERIFY(server.request.toLower().contains("\r\nupgrade: websocket\r\n"));

  // The text is 20 bytes in UTF-8, and the cuts after bytes 5 and 9 both fall inside a two-byte
  // letter. The pieces decode properly only once they are joined.
  const QByteArray text = QStringLiteral("привет, мир").toUtf8();
  server.send(frame(0x1, text.left(5), false) + frame(0x9, "ping!") + frame(0x0, text.mid(5, 4), false) +
              frame(0x0, text.mid(9)) + frame(0x2, "bin"));
  QTRY_COMPARE_WITH_TIMEOUT(texts.count(), 1, 10000);
  QCOMPARE(texts.first().first().toString(), QStringLiteral("привет, мир"));
  QTRY_COMPARE_WITH_TIMEOUT(binaries.count(), 1, 10000);
  QTRY_COMPARE_WITH_TIMEOUT(server.frames.size(), 1, 10000);
  QCOMPARE(server.frames[0].opcode, quint8(0xA));
  QCOMPARE(server.frames[0].payload, QByteArray("ping!"));

  // Long enough for the 16-bit length.
  const QString sent = QString(300, QChar(u'я'));
  socket->sendText(sent);
  QTRY_COMPARE_WITH_TIMEOUT(server.frames.size(), 2, 10000);
  QVERIFY(server.frames[1].masked);
  QVERIFY(server.frames[1].fin);
  QCOMPARE(server.frames[1].opcode, quint8(0x1));
  QCOMPARE(QString::fromUtf8(server.frames[1].payload), sent);
  QCOMPARE(ended.count(), 0);
  QVERIFY(!tlsLoaded());
}

void TestRealtimeSocket::refusedHandshakeEnds_data() {
  QTest::addColumn<RawServer::Answer>("answer");
  QTest::newRow("wrong accept key") << RawServer::Answer::WrongAccept;
  QTest::newRow("not 101") << RawServer::Answer::NotUpgraded;
  QTest::newRow("no upgrade header") << RawServer::Answer::NoUpgradeHeader;
}

void TestRealtimeSocket::refusedHandshakeEnds() {
  QFETCH(RawServer::Answer, answer);
  RawServer server(answer);
  std::unique_ptr<RealtimeSocket> socket(RealtimeSocket::make(server.url(), kMax));
  QSignalSpy ended(socket.get(), &RealtimeSocket::ended);
  QSignalSpy texts(socket.get(), &RealtimeSocket::textReceived);
  socket->open(server.url());
  QTRY_VERIFY_WITH_TIMEOUT(server.handshaken, 10000);
  // Follows the spoiled reply on the same stream, so a client that went on to read frames would
  // report this text.
  server.send(frame(0x1, "too early"));
  QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 1, 10000);
  QVERIFY(!socket->isConnected());
  QCOMPARE(texts.count(), 0);
}

void TestRealtimeSocket::badFramesEnd_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("closeCode");  // in the close frame the client sends
  // A length over the cap ends the socket on its header, before any of its
  // payload is read (here none follows).
  QTest::newRow("message over the cap") << frame(0x1, QByteArray(int(kMax) + 1, 'x')).left(10) << 1009;
  // The first fragment, 65526 bytes, is within the cap; the second announces 20 more, 65546 in
  // total. Only its two header bytes are sent, so the sum has to be checked before the payload
  // comes.
  QTest::newRow("fragments over the cap") << frame(0x1, QByteArray(int(kMax) - 10, 'x'), false) +
                                                 frame(0x0, QByteArray(20, 'x')).left(2)
                                          << 1009;
  // From here on it is the protocol that is broken, not the size: 1002 means a protocol error,
  // 1009 a message too big.
  QTest::newRow("masked by the server") << frame(0x1, "hi", true, true) << 1002;
  QTest::newRow("continuation without a start") << frame(0x0, "hi") << 1002;
  QTest::newRow("fragmented ping") << frame(0x9, "hi", false) << 1002;
  QTest::newRow("unknown opcode") << frame(0x3, "hi") << 1002;
}

void TestRealtimeSocket::badFramesEnd() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, closeCode);
  RawServer server;
  std::unique_ptr<RealtimeSocket> socket(RealtimeSocket::make(server.url(), kMax));
  QSignalSpy ended(socket.get(), &RealtimeSocket::ended);
  QSignalSpy texts(socket.get(), &RealtimeSocket::textReceived);
  socket->open(server.url());
  QTRY_VERIFY_WITH_TIMEOUT(socket->isConnected(), 10000);
  server.send(bytes);
  QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 1, 10000);
  QVERIFY(!socket->isConnected());
  QCOMPARE(texts.count(), 0);
  QTRY_VERIFY_WITH_TIMEOUT(!server.frames.isEmpty(), 10000);
  QCOMPARE(server.frames.last().opcode, quint8(0x8));
  // The payload has to be the two bytes of the code and nothing more; a reason text after them
  // would fail here.
  QCOMPARE(server.frames.last().payload, closePayload(quint16(closeCode)));
}

void TestRealtimeSocket::closesWhenTheServerCloses() {
  RawServer server;
  std::unique_ptr<RealtimeSocket> socket(RealtimeSocket::make(server.url(), kMax));
  QSignalSpy ended(socket.get(), &RealtimeSocket::ended);
  socket->open(server.url());
  QTRY_VERIFY_WITH_TIMEOUT(socket->isConnected(), 10000);
  server.send(frame(0x8, closePayload(4200)));
  QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 1, 10000);
  // The close is answered with the same code.
  QTRY_VERIFY_WITH_TIMEOUT(!server.frames.isEmpty(), 10000);
  QCOMPARE(server.frames.last().opcode, quint8(0x8));
  QCOMPARE(server.frames.last().payload, closePayload(4200));
}

void TestRealtimeSocket::closesWithItsOwnFrame() {
  RawServer server;
  std::unique_ptr<RealtimeSocket> socket(RealtimeSocket::make(server.url(), kMax));
  QSignalSpy ended(socket.get(), &RealtimeSocket::ended);
  socket->open(server.url());
  QTRY_VERIFY_WITH_TIMEOUT(socket->isConnected(), 10000);
  socket->close();
  // Has to hold at once, before the event loop has run again.
  QVERIFY(!socket->isConnected());
  QTRY_VERIFY_WITH_TIMEOUT(!server.frames.isEmpty(), 10000);
  QCOMPARE(server.frames.last().opcode, quint8(0x8));
  QCOMPARE(server.frames.last().payload, closePayload(1000));
  // RawServer neither answers a close frame nor drops the connection, so the end has to come
  // without its help.
  QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 1, 10000);
}

QTEST_GUILESS_MAIN(TestRealtimeSocket)
#include "tst_realtime_socket.moc"
