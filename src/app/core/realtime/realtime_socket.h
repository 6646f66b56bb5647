#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QTcpSocket;

namespace zelvo {

// One WebSocket connection as the realtime client uses it: text messages in
// and out, and one signal for its end (an error, a close or a dropped
// connection; it may come more than once).
//
// make() picks the transport by scheme. Qt's QWebSocket reads the default TLS
// configuration when it is made, which loads the TLS back end and OpenSSL,
// tens of milliseconds on the UI thread; a plain ws:// address needs neither,
// so it gets our own RFC 6455 client over a TCP socket, and only wss:// gets
// QWebSocket.
class RealtimeSocket : public QObject {
  Q_OBJECT
 public:
  // A message longer than maxMessageBytes closes the socket (1009) and ends it.
  static RealtimeSocket* make(const QUrl& url, quint64 maxMessageBytes, QObject* parent = nullptr);

  using QObject::QObject;

  virtual void open(const QUrl& url) = 0;
  // Open, and the handshake done.
  virtual bool isConnected() const = 0;
  virtual void sendText(const QString& text) = 0;
  // With a close frame (1000).
  virtual void close() = 0;
  virtual void abort() = 0;

 signals:
  void textReceived(const QString& text);
  void binaryReceived();
  void ended();
};

// The ws:// transport: the client's half of RFC 6455 (handshake, masked
// frames, fragments, ping and close) on a QTcpSocket.
class PlainWebSocket final : public RealtimeSocket {
  Q_OBJECT
 public:
  explicit PlainWebSocket(quint64 maxMessageBytes, QObject* parent = nullptr);

  void open(const QUrl& url) override;
  bool isConnected() const override;
  void sendText(const QString& text) override;
  void close() override;
  void abort() override;

 private:
  enum class Phase { Idle, Connecting, Handshake, Open, Closing, Ended };
  enum Opcode : quint8 { Continuation = 0x0, Text = 0x1, Binary = 0x2, Close = 0x8, Ping = 0x9, Pong = 0xA };

  void onConnected();
  void onReadyRead();
  bool takeHandshake();
  // False once the connection was failed or closed.
  bool takeFrame();
  void sendFrame(quint8 opcode, const QByteArray& payload);
  void fail(quint16 closeCode);
  void end();

  const quint64 _maxMessageBytes;
  QTcpSocket* _tcp = nullptr;
  Phase _phase = Phase::Idle;
  QByteArray _key;
  QByteArray _buffer;
  QByteArray _message;
  quint8 _messageOpcode = 0;
  bool _inMessage = false;
};

}  // namespace zelvo
