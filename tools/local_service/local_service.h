#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <functional>
#include <memory>

#include "local_service/http.h"
#include "local_service/state/state.h"

class QTcpSocket;

namespace local_service {

class LocalService;

// Each area of the service adds its routes through one installer, registered
// at load time (see ZELVO_LOCAL_ROUTES).
using RouteInstaller = void (*)(LocalService& service);
struct RouteInstallerRegistration {
  explicit RouteInstallerRegistration(RouteInstaller installer);
};
#define ZELVO_LOCAL_ROUTES(fn) \
  static void fn(::local_service::LocalService&); \
  static const ::local_service::RouteInstallerRegistration fn##_registration(&fn); \
  static void fn(::local_service::LocalService& service)

// A stand-in for the messaging service on loopback: REST under "/api/v1",
// in-memory state seeded with demo data, and fault injection for tests.
class LocalService : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<HttpResponse(HttpRequest& request)>;

  explicit LocalService(QObject* parent = nullptr);
  ~LocalService() override;

  bool start(quint16 port = 0);  // 0: any free port
  void stop();
  quint16 port() const;
  QString baseUrl() const;  // "http://127.0.0.1:<port>"

  // pattern: "/api/v1/conversations/{id}/messages"; {…} matches one segment.
  void route(const QByteArray& method, const QString& pattern, Handler handler);

  State& state() { return _state; }

  // The signed-in user of a request, or none (the handler then answers 401).
  std::optional<qint64> userFor(const HttpRequest& request) const;

  // Fault injection; each applies to the next request only (the path filter,
  // when given, picks the next request whose path starts with it).
  void failNext(int status, const QJsonObject& body = {}, const QString& pathPrefix = {});
  void failNextRaw(int status, const QByteArray& body, const QByteArray& contentType, const QString& pathPrefix = {});
  void delayNext(int milliseconds, const QString& pathPrefix = {});
  void hangNext(const QString& pathPrefix = {});  // accept, read, never answer
  void malformedNext(const QString& pathPrefix = {});  // 200 with a body that is not JSON
  // A redirect (301, 302, 303, 307, 308) to location, with a JSON "message"
  // in its body that a client must not take for the service's reply.
  void redirectNext(int status, const QString& location, const QString& pathPrefix = {});
  // An error reply whose "message" is messageBytes long (ASCII, so bytes and
  // characters agree), generated as it is sent.
  void failNextWithMessage(int status, qint64 messageBytes, const QString& pathPrefix = {});
  // A valid JSON object of exactly bodyBytes bytes, generated as it is sent;
  // without announceLength, sent with no Content-Length until the connection closes.
  void largeBodyNext(int status, qint64 bodyBytes, const QString& pathPrefix = {}, bool announceLength = true);
  // The route's own answer, one byte every intervalMs.
  void trickleNext(int intervalMs, const QString& pathPrefix = {});
  // The route's own answer with its full Content-Length, but the connection
  // closes after half of the body.
  void cutNext(const QString& pathPrefix = {});
  // A picture that never ends: 200 "image/png" with announcedBytes as its
  // Content-Length (none when negative), then chunkBytes every intervalMs
  // (never past the announced length) until the client closes the connection.
  void slowBodyNext(qint64 announcedBytes, int chunkBytes, int intervalMs, const QString& pathPrefix = {});
  // Slow bodies being sent now, and those ended by the client closing.
  int slowBodiesOpen() const { return _slowOpen; }
  int slowBodiesClosed() const { return _slowClosed; }
  void clearFaults();

  // What arrived, for assertions.
  QList<HttpRequest> requests() const { return _log; }
  std::optional<HttpRequest> lastRequest(const QString& pathPrefix = {}) const;
  int requestCount(const QString& pathPrefix = {}) const;
  // Client connections still open: once none is, whatever the clients had
  // sent has been read and logged.
  int openConnections() const { return int(_buffers.size()); }
  void clearLog() { _log.clear(); }

 signals:
  void requestHandled(const QString& method, const QString& path, int status);

 private:
  struct Route {
    QByteArray method;
    QStringList segments;
    Handler handler;
  };
  struct Fault {
    enum Kind { Fail, Raw, Delay, Hang, Malformed, Redirect, Generated, Trickle, Cut, Slow } kind;
    QString pathPrefix;
    int status = 0;
    QByteArray body;  // Generated: the text before the filler
    QByteArray contentType;
    int delayMs = 0;
    QByteArray location;
    qint64 fillBytes = 0;  // Generated: filler bytes between body and suffix
    QByteArray suffix;
    bool announceLength = true;
  };

  void onNewConnection();
  void onReadyRead(QTcpSocket* socket);
  void dispatch(QTcpSocket* socket, HttpRequest request);
  HttpResponse handle(HttpRequest& request);
  void write(QTcpSocket* socket, const HttpResponse& response, bool keepAlive);
  void stream(QTcpSocket* socket, QByteArray rest, int chunkBytes, int intervalMs, bool keepAlive);
  void writeGenerated(QTcpSocket* socket, const Fault& fault, bool keepAlive);
  void writeSlow(QTcpSocket* socket, const Fault& fault);
  static QByteArray head(int status, const QByteArray& contentType, const QList<QPair<QByteArray, QByteArray>>& headers,
                         qint64 length, bool keepAlive);
  std::optional<Fault> takeFault(const QString& path);

  QTcpServer _server;
  QList<Route> _routes;
  QList<Fault> _faults;
  QList<HttpRequest> _log;
  QHash<QTcpSocket*, QByteArray> _buffers;
  int _slowOpen = 0;
  int _slowClosed = 0;
  State _state;
};

}  // namespace local_service
