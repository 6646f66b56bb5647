/*
 * Carries messages over a WebSocket, through QWebSocket or through a client written directly on a
 * TCP socket. The plain client moves from idle through connecting, handshake and open to closing
 * and ended, and a failure jumps straight to ended. Received bytes collect in one buffer, from
 * which the handshake reply and then whole frames are cut; fragments are joined before a message
 * is signalled. Signal handlers may close or delete the socket, so state is settled before a
 * signal is emitted.
 */
#include "core/realtime/realtime_socket.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtEndian>

namespace zelvo {

namespace {

// The wss:// transport: Qt's own, TLS and all.
class TlsWebSocket final : public RealtimeSocket {
 public:
  TlsWebSocket(quint64 maxMessageBytes, QObject* parent)
      : RealtimeSocket(parent), _socket(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this)) {
    // One limit covers a message joined from fragments, the other a single frame, so both get the
    // same bound.
    _socket->setMaxAllowedIncomingMessageSize(maxMessageBytes);
    _socket->setMaxAllowedIncomingFrameSize(maxMessageBytes);
    connect(_socket, &QWebSocket::textMessageReceived, this, &RealtimeSocket::textReceived);
    connect(_socket, &QWebSocket::binaryMessageReceived, this, [this] { emit binaryReceived(); });
    connect(_socket, &QWebSocket::disconnected, this, &RealtimeSocket::ended);
    connect(_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &RealtimeSocket::ended);
  }

  void open(const QUrl& url) override { _socket->open(url); }
  bool isConnected() const override { return _socket->state() == QAbstractSocket::ConnectedState; }
  void sendText(const QString& text) override { _socket->sendTextMessage(text); }
  void close() override { _socket->close(); }
  void abort() override { _socket->abort(); }

 private:
  QWebSocket* _socket;
};

// Bounds how much is buffered while the blank line that ends the reply's headers has not come.
constexpr qsizetype kMaxHandshakeBytes = 64 * 1024;
// Fixed by RFC 6455: the server appends it to the client's key, and the hash of both is its accept
// value.
constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr quint16 kProtocolError = 1002;
constexpr quint16 kTooBig = 1009;

}  // namespace

RealtimeSocket* RealtimeSocket::make(const QUrl& url, quint64 maxMessageBytes, QObject* parent) {
  // QUrl keeps the scheme in lower case, so "WS" matches too.
  if (url.scheme() == QLatin1String("ws")) return new PlainWebSocket(maxMessageBytes, parent);
  return new TlsWebSocket(maxMessageBytes, parent);
}

PlainWebSocket::PlainWebSocket(quint64 maxMessageBytes, QObject* parent)
    : RealtimeSocket(parent), _maxMessageBytes(maxMessageBytes), _tcp(new QTcpSocket(this)) {
  connect(_tcp, &QTcpSocket::connected, this, &PlainWebSocket::onConnected);
  connect(_tcp, &QTcpSocket::readyRead, this, &PlainWebSocket::onReadyRead);
  connect(_tcp, &QTcpSocket::disconnected, this, &PlainWebSocket::end);
  connect(_tcp, &QTcpSocket::errorOccurred, this, &PlainWebSocket::end);
}

// One object serves one connection: only an idle socket can open. A second call, another scheme or
// an empty host ends it instead, with the ended signal unless that was already sent.
void PlainWebSocket::open(const QUrl& url) {
  if (_phase != Phase::Idle || url.scheme() != QLatin1String("ws") || url.host().isEmpty()) {
    end();
    return;
  }
  QString host = url.host(QUrl::FullyEncoded);
  // A colon means an IPv6 address, which needs brackets in the Host header: "::1" becomes "[::1]".
  if (host.contains(QLatin1Char(':'))) host = QLatin1Char('[') + host + QLatin1Char(']');
  const int port = url.port(80);
  QByteArray resource = url.path(QUrl::FullyEncoded).toUtf8();
  if (resource.isEmpty()) resource = "/";
  if (url.hasQuery()) resource += '?' + url.query(QUrl::FullyEncoded).toUtf8();

  QByteArray nonce(16, Qt::Uninitialized);
  // Four 32-bit words overwrite all 16 uninitialised bytes; base64 makes a 24-character key of
  // them.
  QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(nonce.data()), 4);
  _key = nonce.toBase64();
  // The request waits in _buffer until TCP is connected. onConnected() then moves it out, which
  // leaves the buffer empty for received bytes.
  _buffer = "GET " + resource + " HTTP/1.1\r\nHost: " + host.toUtf8() +
            (port == 80 ? QByteArray() : ':' + QByteArray::number(port)) +
            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + _key +
            "\r\nSec-WebSocket-Version: 13\r\n\r\n";
  _phase = Phase::Connecting;
  _tcp->connectToHost(url.host(), quint16(port));
}

bool PlainWebSocket::isConnected() const { return _phase == Phase::Open; }

void PlainWebSocket::onConnected() {
  if (_phase != Phase::Connecting) return;
  // Sends small frames at once instead of letting the system hold them back to merge them.
  _tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
  _tcp->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
  _phase = Phase::Handshake;
  _tcp->write(std::exchange(_buffer, QByteArray()));
}

void PlainWebSocket::onReadyRead() {
  QPointer<PlainWebSocket> self(this);
  _buffer += _tcp->readAll();
  // Frames may arrive in the same read as the handshake reply; they stay in _buffer for the loop
  // below. A refused handshake emits ended, after which this object may be gone, so the return
  // touches no member.
  if (_phase == Phase::Handshake && !takeHandshake()) return;
  // A message handler may close or abort this socket: stop as soon as it has.
  while (self && (_phase == Phase::Open || _phase == Phase::Closing) && takeFrame()) {
  }
}

// True only for a complete and accepted reply. False means that more bytes are needed or that the
// connection was aborted.
bool PlainWebSocket::takeHandshake() {
  const qsizetype end = _buffer.indexOf("\r\n\r\n");
  if (end < 0) {
    if (_buffer.size() > kMaxHandshakeBytes) abort();
    return false;
  }
  // Splitting at the line feed leaves a carriage return on each line, which the trimmed() calls
  // below remove.
  const QList<QByteArray> lines = _buffer.left(end).split('\n');
  _buffer.remove(0, end + 4);
  const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
  bool upgrade = false, connection = false, accepted = false;
  // Hashes the key in its base64 form as sent, not the 16 random bytes behind it.
  const QByteArray expected =
      QCryptographicHash::hash(_key + kAcceptGuid, QCryptographicHash::Sha1).toBase64();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon <= 0) continue;
    const QByteArray name = lines[i].left(colon).trimmed().toLower();
    const QByteArray value = lines[i].mid(colon + 1).trimmed();
    // Upgrade and Connection are compared without regard to case, and Connection is searched
    // because it may be a list such as "keep-alive, Upgrade". The accept value is base64, so its
    // case counts.
    if (name == "upgrade") upgrade = value.toLower() == "websocket";
    else if (name == "connection") connection = value.toLower().contains("upgrade");
    else if (name == "sec-websocket-accept") accepted = value == expected;
  }
  if (status.size() < 2 || !status[0].startsWith("HTTP/1.1") || status[1] != "101" || !upgrade || !connection ||
      !accepted) {
    abort();
    return false;
  }
  _phase = Phase::Open;
  return true;
}

// Takes one whole frame off the buffer. Nothing is removed until header and payload are complete,
// so a partial frame is parsed again from its start at the next read. False therefore also means
// that more bytes are needed.
bool PlainWebSocket::takeFrame() {
  if (_buffer.size() < 2) return false;
  // Points into _buffer, so it must not be used after the buffer is changed below.
  const auto* head = reinterpret_cast<const uchar*>(_buffer.constData());
  const bool fin = head[0] & 0x80;
  const quint8 opcode = head[0] & 0x0F;
  const bool masked = head[1] & 0x80;
  // Up to 125 the value is the length itself; 126 and 127 announce 2 or 8 big-endian length bytes.
  // For a payload of 300 it is 126, followed by 0x01 0x2C, and the payload starts at offset 4 in
  // _buffer.
  quint64 length = head[1] & 0x7F;
  qsizetype at = 2;
  if (length == 126) {
    if (_buffer.size() < 4) return false;
    length = qFromBigEndian<quint16>(head + 2);
    at = 4;
  } else if (length == 127) {
    if (_buffer.size() < 10) return false;
    length = qFromBigEndian<quint64>(head + 2);
    at = 10;
  }
  // Close, Ping and Pong have this bit set; they may not be fragmented or exceed 125 bytes.
  const bool control = opcode & 0x8;
  // A server never masks; extensions (the reserved bits) were not offered.
  if ((head[0] & 0x70) || masked || (control && (!fin || length > 125))) {
    fail(kProtocolError);
    return false;
  }
  // Tested from the header, before the payload is complete, and with earlier fragments counted:
  // under a limit of 1000, 600 bytes held and 500 announced make 1100 and close with 1009.
  if (!control && quint64(_message.size()) + length > _maxMessageBytes) {
    fail(kTooBig);
    return false;
  }
  if (quint64(_buffer.size() - at) < length) return false;
  const QByteArray payload = _buffer.mid(at, qsizetype(length));
  _buffer.remove(0, at + qsizetype(length));

  switch (opcode) {
    case Ping:
      if (_phase == Phase::Open) sendFrame(Pong, payload);
      return true;
    case Pong:
      return true;
    case Close:
      if (_phase == Phase::Open) {
        // Returns the server's two-byte status code without its reason text; an empty close gets
        // an empty answer. disconnectFromHost() still lets the pending bytes go out.
        sendFrame(Close, payload.left(2));
        _phase = Phase::Closing;
        _tcp->disconnectFromHost();
      }
      return false;
    case Text:
    case Binary:
      // A new message may not begin while fragments of another are open. Control frames may come
      // between them, as those return above without touching _message.
      if (_inMessage) {
        fail(kProtocolError);
        return false;
      }
      _inMessage = true;
      // Kept because continuation frames carry opcode 0 and not the type of the message.
      _messageOpcode = opcode;
      _message = payload;
      break;
    case Continuation:
      if (!_inMessage) {
        fail(kProtocolError);
        return false;
      }
      _message += payload;
      break;
    default:
      fail(kProtocolError);
      return false;
  }
  // A text frame "Hel" without the final bit only fills _message; the continuation "lo" with it
  // completes "Hello".
  if (!fin) return true;
  _inMessage = false;
  // The message state is reset before the signal, and no member is touched after it, since the
  // handler may delete this object.
  const QByteArray message = std::exchange(_message, QByteArray());
  // While closing, frames are still consumed but their messages are no longer delivered.
  if (_phase != Phase::Open) return true;
  if (_messageOpcode == Text) emit textReceived(QString::fromUtf8(message));
  else emit binaryReceived();
  return true;
}

void PlainWebSocket::sendFrame(quint8 opcode, const QByteArray& payload) {
  QByteArray frame;
  // The longest header is 14 bytes: 2 fixed, 8 of length and 4 of mask.
  frame.reserve(payload.size() + 14);
  frame.append(char(0x80 | opcode));
  const quint64 n = quint64(payload.size());
  if (n < 126) {
    // In this second byte 0x80 is the mask bit. A payload of 200 takes the next branch: 0xFE, then
    // 0x00 0xC8.
    frame.append(char(0x80 | n));
  } else if (n <= 0xFFFF) {
    frame.append(char(0x80 | 126));
    uchar len[2];
    qToBigEndian<quint16>(quint16(n), len);
    frame.append(reinterpret_cast<const char*>(len), 2);
  } else {
    frame.append(char(0x80 | 127));
    uchar len[8];
    qToBigEndian<quint64>(n, len);
    frame.append(reinterpret_cast<const char*>(len), 8);
  }
  // RFC 6455 requires a fresh mask for each client frame. Payload byte 5 is combined with mask
  // byte 1, as 5 % 4 is 1.
  uchar mask[4];
  qToUnaligned(QRandomGenerator::global()->generate(), mask);
  frame.append(reinterpret_cast<const char*>(mask), 4);
  const qsizetype start = frame.size();
  frame.append(payload);
  char* out = frame.data() + start;
  for (qsizetype i = 0; i < payload.size(); ++i) out[i] = char(out[i] ^ mask[i % 4]);
  _tcp->write(frame);
}

void PlainWebSocket::sendText(const QString& text) {
  if (_phase == Phase::Open) sendFrame(Text, text.toUtf8());
}

void PlainWebSocket::fail(quint16 closeCode) {
  if (_phase == Phase::Open) {
    uchar code[2];
    qToBigEndian<quint16>(closeCode, code);
    sendFrame(Close, QByteArray(reinterpret_cast<const char*>(code), 2));
    // abort() discards unsent bytes, so the close frame is pushed out first.
    _tcp->flush();
  }
  abort();
}

void PlainWebSocket::close() {
  // Before the handshake is done there is nothing to close politely, and a second close while
  // closing cuts the connection.
  if (_phase != Phase::Open) {
    abort();
    return;
  }
  uchar code[2];
  qToBigEndian<quint16>(quint16(1000), code);
  sendFrame(Close, QByteArray(reinterpret_cast<const char*>(code), 2));
  // Set before disconnectFromHost(), which may signal the disconnect at once and run end(); the
  // other order would overwrite Ended with Closing.
  _phase = Phase::Closing;
  _tcp->disconnectFromHost();
}

void PlainWebSocket::abort() {
  const bool wasEnded = _phase == Phase::Ended;
  // Set before the TCP abort, whose disconnected signal runs end(): that call then returns early
  // and ended is emitted once, here.
  _phase = Phase::Ended;
  _tcp->abort();
  if (!wasEnded) emit ended();
}

// Both a TCP error and a disconnect lead here, often one after the other; the phase lets only the
// first emit ended.
void PlainWebSocket::end() {
  if (_phase == Phase::Ended) return;
  _phase = Phase::Ended;
  _tcp->abort();
  emit ended();
}

}  // namespace zelvo
