// Fault injection from outside the process, for trying the client by hand
// against a misbehaving service (the tests call LocalService directly):
//
//   POST   /api/v1/testing/faults    {"kind": …, "path": "/api/v1/auth/login", …}
//     "redirect"  "status" 301|302|303|307|308, "location" (default: the recorder below)
//     "message"   "status", "bytes": an error reply whose "message" is that long
//     "body"      "status", "bytes": a JSON reply body of that size
//     "trickle"   "interval_ms": the route's own answer, one byte per interval
//     "fail"      "status", "body" (a JSON object)
//     "cut"       the route's own answer, closed halfway through its body
//     "delay"     "delay_ms": the route's own answer, that much later
//     "slow"      "bytes" (the stated length; absent: none), "chunk_bytes",
//                 "interval_ms": a picture that never ends, sent slowly
//   DELETE /api/v1/testing/faults    drops every pending fault
//   GET    /api/v1/testing/recorded  what reached the recorder: another
//          loopback origin that answers like a sign-in would, so a client that
//          followed a redirect there would be signed in by it
#include <QJsonArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include "local_service/local_service.h"

namespace local_service {

namespace {

class Recorder : public QTcpServer {
 public:
  explicit Recorder(QObject* parent) : QTcpServer(parent) {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] { take(socket, *buffer); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    listen(QHostAddress::LocalHost);
  }

  QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
  QJsonArray recorded;

 private:
  void take(QTcpSocket* socket, QByteArray& buffer) {
    buffer += socket->readAll();
    if (buffer.size() > 1024 * 1024) return socket->abort();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    qint64 length = 0;
    bool authorization = false;
    for (const QByteArray& line : lines) {
      const QByteArray lower = line.trimmed().toLower();
      if (lower.startsWith("content-length:")) length = lower.mid(15).trimmed().toLongLong();
      if (lower.startsWith("authorization:")) authorization = true;
    }
    if (buffer.size() < end + 4 + length) return;
    const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
    recorded.append(QJsonObject{{"method", QString::fromLatin1(request.value(0))},
                                {"path", QString::fromUtf8(request.value(1))},
                                {"authorization", authorization},
                                {"body_bytes", length}});
    const QByteArray body =
        R"({"token":"1|foreign-origin","user":{"id":999,"name":"Чужой сервер","username":"foreign","email":"foreign@example.org"}})";
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                  QByteArray::number(body.size()) + "\r\n\r\n" + body);
    socket->disconnectFromHost();
  }
};

}  // namespace

ZELVO_LOCAL_ROUTES(installFaultRoutes) {
  // Made on first use, so that tests that never ask open no extra port.
  auto recorder = std::make_shared<QPointer<Recorder>>();
  auto recorderOf = [&service, recorder]() -> Recorder* {
    if (!*recorder) *recorder = new Recorder(&service);
    return *recorder;
  };

  service.route("POST", "/api/v1/testing/faults", [&service, recorderOf](HttpRequest& request) {
    const QJsonObject body = request.json();
    const QString kind = body.value("kind").toString();
    const QString path = body.value("path").toString();
    const int status = body.value("status").toInt();
    const qint64 bytes = qint64(body.value("bytes").toDouble());
    if (kind == "redirect") {
      if (status < 300 || status > 399) return HttpResponse::error(422, "status: 3xx");
      QString location = body.value("location").toString();
      if (location.isEmpty()) location = recorderOf()->origin() + path;
      service.redirectNext(status, location, path);
      return HttpResponse::json(200, QJsonObject{{"ok", true}, {"location", location}});
    }
    if (kind == "message" || kind == "body") {
      if (status < 100 || status > 599 || bytes < 0) return HttpResponse::error(422, "status, bytes");
      if (kind == "message") service.failNextWithMessage(status, bytes, path);
      else service.largeBodyNext(status, bytes, path);
      return HttpResponse::ok();
    }
    if (kind == "trickle") {
      service.trickleNext(qBound(1, body.value("interval_ms").toInt(1000), 60000), path);
      return HttpResponse::ok();
    }
    if (kind == "cut") {
      service.cutNext(path);
      return HttpResponse::ok();
    }
    if (kind == "delay") {
      service.delayNext(qBound(0, body.value("delay_ms").toInt(1000), 60000), path);
      return HttpResponse::ok();
    }
    if (kind == "slow") {
      const qint64 stated = body.contains("bytes") ? qMax<qint64>(0, bytes) : -1;
      service.slowBodyNext(stated, qBound(1, body.value("chunk_bytes").toInt(64 * 1024), 4 * 1024 * 1024),
                           qBound(1, body.value("interval_ms").toInt(100), 60000), path);
      return HttpResponse::ok();
    }
    if (kind == "fail") {
      if (status < 100 || status > 599) return HttpResponse::error(422, "status");
      service.failNext(status, body.value("body").toObject(), path);
      return HttpResponse::ok();
    }
    return HttpResponse::error(422, "kind: redirect, message, body, trickle, fail, cut, delay or slow");
  });

  service.route("DELETE", "/api/v1/testing/faults", [&service](HttpRequest&) {
    service.clearFaults();
    return HttpResponse::ok();
  });

  service.route("GET", "/api/v1/testing/recorded", [recorderOf](HttpRequest&) {
    Recorder* r = recorderOf();
    return HttpResponse::json(200, QJsonObject{{"origin", r->origin()}, {"requests", r->recorded}});
  });
}

}  // namespace local_service
