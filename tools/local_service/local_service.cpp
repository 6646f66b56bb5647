/*
 * Runs a small HTTP server on the loopback address. onReadyRead() collects bytes per socket and
 * cuts complete requests out of them; dispatch() logs each one, then applies the oldest queued
 * fault that fits its path or calls the matching route. A fault serves one request and is gone.
 * Delayed, trickled and slow answers run on timers, so the event loop has to be running and a
 * socket may end before its answer does.
 */
#include "local_service/local_service.h"

#include <QJsonDocument>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace local_service {

namespace {

// A function-local static exists from its first use, so registration objects that are globals can
// append to it whatever the order in which globals are initialised.
QList<RouteInstaller>& installers() {
  static QList<RouteInstaller> list;
  return list;
}

// Compared with the whole buffer of a connection, so headers and requests queued behind the first
// count too.
constexpr qsizetype kMaxRequestBytes = 64 * 1024 * 1024;

// A code not listed still gives a well-formed status line, with "Status" as its phrase.
QByteArray reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

RouteInstallerRegistration::RouteInstallerRegistration(RouteInstaller installer) { installers().append(installer); }

LocalService::LocalService(QObject* parent) : QObject(parent) {
  connect(&_server, &QTcpServer::newConnection, this, &LocalService::onNewConnection);
  // Runs once for each instance, so an installer registered later does not reach a service that
  // already exists.
  for (RouteInstaller install : installers()) install(*this);
}

LocalService::~LocalService() { stop(); }

// Port 0 lets the system choose a free port, which port() then reports.
bool LocalService::start(quint16 port) { return _server.listen(QHostAddress::LocalHost, port); }

void LocalService::stop() {
  _server.close();
  // Aborting emits disconnected, whose handler edits _buffers: take the
  // sockets out first, and stop listening to them, so neither the loop nor a
  // socket destroyed later with the server touches the map.
  const QList<QTcpSocket*> sockets = _buffers.keys();
  _buffers.clear();
  for (QTcpSocket* socket : sockets) {
    socket->disconnect(this);
    socket->abort();
    // The disconnected handler that would otherwise do this has just been cut off.
    socket->deleteLater();
  }
}

quint16 LocalService::port() const { return _server.serverPort(); }

QString LocalService::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

// Empty parts are dropped, so "/a/{id}/" and "a/{id}" are the same route. handle() takes the first
// route that fits, so for one method a literal segment must be added before a {…} segment in the
// same place.
void LocalService::route(const QByteArray& method, const QString& pattern, Handler handler) {
  _routes.append(Route{method, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), std::move(handler)});
}

// An absent token and an unknown one both give none, so callers cannot tell them apart.
std::optional<qint64> LocalService::userFor(const HttpRequest& request) const {
  const QString token = request.bearerToken();
  if (token.isEmpty()) return std::nullopt;
  auto it = _state.tokens.constFind(token);
  if (it == _state.tokens.constEnd()) return std::nullopt;
  return it.value();
}

// Like its siblings below, only queues the fault; takeFault() picks it up when a request arrives.
// An empty prefix fits every path.
void LocalService::failNext(int status, const QJsonObject& body, const QString& pathPrefix) {
  _faults.append(Fault{Fault::Fail, pathPrefix, status, QJsonDocument(body).toJson(QJsonDocument::Compact),
                       "application/json", 0});
}

void LocalService::failNextRaw(int status, const QByteArray& body, const QByteArray& contentType,
                               const QString& pathPrefix) {
  _faults.append(Fault{Fault::Raw, pathPrefix, status, body, contentType, 0});
}

void LocalService::delayNext(int milliseconds, const QString& pathPrefix) {
  _faults.append(Fault{Fault::Delay, pathPrefix, 0, {}, {}, milliseconds});
}

void LocalService::hangNext(const QString& pathPrefix) { _faults.append(Fault{Fault::Hang, pathPrefix, 0, {}, {}, 0}); }

void LocalService::malformedNext(const QString& pathPrefix) {
  // The text stops inside the array but is sent with its true length, so the client receives a
  // complete response whose JSON does not parse.
  _faults.append(Fault{Fault::Malformed, pathPrefix, 200, "{\"data\": [1, 2", "application/json", 0});
}

void LocalService::redirectNext(int status, const QString& location, const QString& pathPrefix) {
  Fault fault{Fault::Redirect, pathPrefix, status, R"({"message":"Moved elsewhere."})", "application/json", 0};
  fault.location = location.toUtf8();
  _faults.append(fault);
}

void LocalService::failNextWithMessage(int status, qint64 messageBytes, const QString& pathPrefix) {
  Fault fault{Fault::Generated, pathPrefix, status, R"({"message":")", "application/json", 0};
  // Sizes the message, not the body: the JSON around it adds 12 + 2 bytes, so 100 asked for gives
  // a body of 114.
  fault.fillBytes = qMax<qint64>(0, messageBytes);
  fault.suffix = R"("})";
  _faults.append(fault);
}

void LocalService::largeBodyNext(int status, qint64 bodyBytes, const QString& pathPrefix, bool announceLength) {
  Fault fault{Fault::Generated, pathPrefix, status, R"({"data":")", "application/json", 0};
  fault.announceLength = announceLength;
  fault.suffix = R"("})";
  // Here the whole body has the asked size: the JSON around the filler takes 9 + 2 bytes, so 1000
  // leaves 989 to fill. Anything under 11 still gives 11.
  fault.fillBytes = qMax<qint64>(0, bodyBytes - fault.body.size() - fault.suffix.size());
  _faults.append(fault);
}

void LocalService::trickleNext(int intervalMs, const QString& pathPrefix) {
  _faults.append(Fault{Fault::Trickle, pathPrefix, 0, {}, {}, qMax(1, intervalMs)});
}

void LocalService::cutNext(const QString& pathPrefix) { _faults.append(Fault{Fault::Cut, pathPrefix, 0, {}, {}, 0}); }

// Two fields change their meaning for this kind: fillBytes carries the announced length, negative
// for none, and status the chunk size. writeSlow() reads them back that way, so the two must
// change together.
void LocalService::slowBodyNext(qint64 announcedBytes, int chunkBytes, int intervalMs, const QString& pathPrefix) {
  Fault fault{Fault::Slow, pathPrefix, 200, {}, "image/png", qMax(1, intervalMs)};
  fault.fillBytes = announcedBytes;
  fault.status = qMax(1, chunkBytes);
  _faults.append(fault);
}

void LocalService::clearFaults() { _faults.clear(); }

std::optional<HttpRequest> LocalService::lastRequest(const QString& pathPrefix) const {
  for (auto it = _log.crbegin(); it != _log.crend(); ++it)
    if (it->path.startsWith(pathPrefix)) return *it;
  return std::nullopt;
}

int LocalService::requestCount(const QString& pathPrefix) const {
  int n = 0;
  for (const auto& r : _log)
    if (r.path.startsWith(pathPrefix)) ++n;
  return n;
}

// Removes the oldest fault that fits and leaves the others in order: with "/a" and "/b" queued, a
// request for "/b" takes the second and the first goes on waiting.
std::optional<LocalService::Fault> LocalService::takeFault(const QString& path) {
  for (int i = 0; i < _faults.size(); ++i) {
    if (path.startsWith(_faults[i].pathPrefix)) return _faults.takeAt(i);
  }
  return std::nullopt;
}

void LocalService::onNewConnection() {
  // One signal may stand for several waiting connections, so the queue is emptied each time.
  while (QTcpSocket* socket = _server.nextPendingConnection()) {
    _buffers.insert(socket, {});
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
      _buffers.remove(socket);
      // Deferred, because this runs inside a signal of that same socket.
      socket->deleteLater();
    });
  }
}

void LocalService::onReadyRead(QTcpSocket* socket) {
  QByteArray& buffer = _buffers[socket];
  buffer += socket->readAll();
  if (buffer.size() > kMaxRequestBytes) {
    write(socket, HttpResponse::error(413, "Слишком большой запрос."), false);
    return;
  }
  // A read may bring several requests or a fraction of one. Each turn takes one complete request;
  // an incomplete one stays in the buffer and is parsed again from its start when more arrives.
  for (;;) {
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    HttpRequest request;
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() < 2) {
      write(socket, HttpResponse::error(400, "Bad request"), false);
      return;
    }
    request.method = requestLine[0];
    const QByteArray target = requestLine[1];
    const qsizetype q = target.indexOf('?');
    request.rawPath = q >= 0 ? target.left(q) : target;
    request.path = QUrl::fromPercentEncoding(request.rawPath);
    if (q >= 0) request.query = QUrlQuery(QString::fromUtf8(target.mid(q + 1)));
    for (int i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      // Lower-cased because header() looks names up that way. When a header is repeated, the last
      // value stays.
      if (colon > 0) request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // An absent or unreadable length becomes 0, so the request then ends at the blank line.
    const qsizetype length = request.header("content-length").toLongLong();
    if (buffer.size() < headerEnd + 4 + length) return;  // wait for the body
    request.body = buffer.mid(headerEnd + 4, length);
    // Taken out before dispatching, so the next turn starts at the following request.
    buffer.remove(0, headerEnd + 4 + length);
    dispatch(socket, std::move(request));
    // Answering may close the connection, and its handler then removes the map entry that buffer
    // refers to; another turn would read a dead reference.
    if (!_buffers.contains(socket)) return;
  }
}

// A request is logged and uses up at most one fault before its route runs. Hang and Delay return
// without emitting requestHandled; the other ways out emit it.
void LocalService::dispatch(QTcpSocket* socket, HttpRequest request) {
  // This copy is made before routing, so params is empty in the log.
  _log.append(request);
  const bool keepAlive = request.header("connection").toLower() != "close";
  std::optional<Fault> fault = takeFault(request.path);
  // Becomes null when the socket is destroyed, which the Delay timer has to check because it fires
  // after this call has returned.
  QPointer<QTcpSocket> guard(socket);
  if (fault) {
    switch (fault->kind) {
      case Fault::Hang:
        // Nothing is written and the socket stays open, so the client waits until it gives up or
        // the service stops.
        return;
      case Fault::Fail:
      case Fault::Raw:
      case Fault::Malformed: {
        HttpResponse r = HttpResponse::raw(fault->status, fault->body, fault->contentType);
        write(socket, r, keepAlive);
        emit requestHandled(QString::fromLatin1(request.method), request.path, r.status);
        return;
      }
      case Fault::Redirect: {
        HttpResponse r = HttpResponse::raw(fault->status, fault->body, fault->contentType);
        r.headers.append({"Location", fault->location});
        // The redirected request comes on a fresh connection, as from most
        // servers that redirect.
        write(socket, r, false);
        emit requestHandled(QString::fromLatin1(request.method), request.path, r.status);
        return;
      }
      case Fault::Generated:
        writeGenerated(socket, *fault, keepAlive);
        emit requestHandled(QString::fromLatin1(request.method), request.path, fault->status);
        return;
      case Fault::Trickle: {
        // The real answer, one byte at a time: 100 bytes at 50 ms take about 5 seconds, as the
        // first goes out at once.
        HttpResponse r = handle(request);
        r.streamChunkBytes = 1;
        r.streamIntervalMs = fault->delayMs;
        write(socket, r, keepAlive);
        emit requestHandled(QString::fromLatin1(request.method), request.path, r.status);
        return;
      }
      case Fault::Cut: {
        const HttpResponse r = handle(request);
        // Announces the full length but sends half, rounded down, before closing: a body of 101
        // bytes breaks off after 50.
        socket->write(head(r.status, r.contentType, r.headers, r.body.size(), false) + r.body.left(r.body.size() / 2));
        socket->disconnectFromHost();
        emit requestHandled(QString::fromLatin1(request.method), request.path, r.status);
        return;
      }
      case Fault::Slow:
        writeSlow(socket, *fault);
        // A literal 200, because the fault's status holds the chunk size here.
        emit requestHandled(QString::fromLatin1(request.method), request.path, 200);
        return;
      case Fault::Delay: {
        // The handler runs now and only its answer waits, so changes it makes to the state are
        // visible before the client hears of them.
        HttpResponse r = handle(request);
        QTimer::singleShot(fault->delayMs, this, [this, guard, r, keepAlive] {
          if (guard) write(guard, r, keepAlive);
        });
        return;
      }
    }
  }
  HttpResponse r = handle(request);
  write(socket, r, keepAlive);
  emit requestHandled(QString::fromLatin1(request.method), request.path, r.status);
}

// Takes the first route whose path and method both fit. pathKnown records a path that fits under
// another method, which turns the 404 into a 405.
HttpResponse LocalService::handle(HttpRequest& request) {
  // Split before decoding, so an encoded "/" stays inside its segment.
  QStringList segments;
  for (const QByteArray& raw : request.rawPath.split('/'))
    if (!raw.isEmpty()) segments << QUrl::fromPercentEncoding(raw);
  bool pathKnown = false;
  for (const Route& route : _routes) {
    if (route.segments.size() != segments.size()) continue;
    QStringList params;
    bool match = true;
    for (int i = 0; i < segments.size() && match; ++i) {
      const QString& want = route.segments[i];
      // A segment starting with "{" accepts any text and its name is not used; values are kept by
      // position, so "/a/{x}/b/{y}" on "/a/7/b/9" gives "7", "9".
      if (want.startsWith(QLatin1Char('{'))) params << segments[i];
      else match = want == segments[i];
    }
    if (!match) continue;
    pathKnown = true;
    // The search goes on, since a later route may have the same path with this method.
    if (route.method != request.method) continue;
    request.params = params;
    return route.handler(request);
  }
  return pathKnown ? HttpResponse::error(405, "Method not allowed") : HttpResponse::error(404, "Не найдено.");
}

// A negative length leaves Content-Length out, for bodies that end with the connection. A 204 has
// no body, so it gets no content type and its length is forced to 0.
QByteArray LocalService::head(int status, const QByteArray& contentType,
                              const QList<QPair<QByteArray, QByteArray>>& headers, qint64 length, bool keepAlive) {
  QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
  if (!contentType.isEmpty() && status != 204) out += "Content-Type: " + contentType + "\r\n";
  for (const auto& h : headers) out += h.first + ": " + h.second + "\r\n";
  if (length >= 0) out += "Content-Length: " + QByteArray::number(status == 204 ? 0 : length) + "\r\n";
  out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return out;
}

// The body is made as the socket drains, so a body of any size costs the
// service only a few chunks.
void LocalService::writeGenerated(QTcpSocket* socket, const Fault& fault, bool keepAlive) {
  static constexpr qint64 kChunk = 256 * 1024;
  static const QByteArray filler = [] {
    const QByteArray unit = "Server error. ";
    QByteArray bytes;
    while (bytes.size() < kChunk) bytes += unit;
    return bytes.left(kChunk);
  }();
  const qint64 length = fault.announceLength ? fault.body.size() + fault.fillBytes + fault.suffix.size() : -1;
  // Without a length, the end of the connection ends the body.
  if (!fault.announceLength) keepAlive = false;
  socket->write(head(fault.status, fault.contentType, {}, length, keepAlive) + fault.body);
  // Shared, because the connection keeps its own copy of feed: that copy and the direct call below
  // must count down one number and drop one connection.
  auto left = std::make_shared<qint64>(fault.fillBytes);
  auto connection = std::make_shared<QMetaObject::Connection>();
  const QByteArray suffix = fault.suffix;
  auto feed = [socket, left, connection, suffix, keepAlive] {
    // Stops once about 1 MiB is waiting in the socket; bytesWritten calls feed again as that
    // drains.
    while (*left > 0 && socket->bytesToWrite() < 4 * kChunk) {
      const qint64 n = qMin(*left, kChunk);
      socket->write(filler.constData(), n);
      *left -= n;
    }
    if (*left > 0) return;
    // Dropped before the suffix is written, or the suffix's own bytesWritten would run feed again
    // and send it twice.
    QObject::disconnect(*connection);
    socket->write(suffix);
    if (!keepAlive) socket->disconnectFromHost();
  };
  *connection = connect(socket, &QTcpSocket::bytesWritten, socket, feed);
  // Starts the chain by hand, as bytesWritten comes only after a write. The connection has to be
  // stored first, since a small body is finished within this call.
  feed();
}

// A picture's first bytes, then zeros at the fault's pace; a client that
// stops reading holds the pace back rather than the service's memory.
void LocalService::writeSlow(QTcpSocket* socket, const Fault& fault) {
  const int chunk = fault.status;
  const qint64 announced = fault.fillBytes;
  socket->write(head(200, fault.contentType, {}, announced >= 0 ? announced : -1, false));
  auto sent = std::make_shared<qint64>(0);
  // A child of the socket, so it cannot outlive the pointer its handler uses.
  auto* timer = new QTimer(socket);
  ++_slowOpen;
  // Moves this answer from the open to the closed count. The timer is stopped here because the
  // socket is deleted only later and would still get ticks.
  connect(socket, &QTcpSocket::disconnected, this, [this, timer] {
    timer->stop();
    --_slowOpen;
    ++_slowClosed;
  });
  connect(timer, &QTimer::timeout, socket, [socket, timer, sent, chunk, announced] {
    // More than four chunks unsent means the client is not keeping up, so this tick sends nothing.
    if (socket->bytesToWrite() > 4 * chunk) return;
    // The last chunk is cut to what remains: 100 bytes in chunks of 30 go out as 30, 30, 30 and
    // 10, and the next tick finds nothing and stops the timer. A negative length never runs out,
    // so zeros flow until the connection ends.
    QByteArray bytes(announced >= 0 ? qMin<qint64>(chunk, announced - *sent) : chunk, '\0');
    // The signature is cut to the chunk, so a chunk under 8 bytes keeps its size.
    if (*sent == 0) bytes.replace(0, qMin<qsizetype>(8, bytes.size()), QByteArray("\x89PNG\r\n\x1a\n", 8).left(bytes.size()));
    if (bytes.isEmpty()) return timer->stop();
    socket->write(bytes);
    *sent += bytes.size();
  });
  timer->start(fault.delayMs);
}

void LocalService::write(QTcpSocket* socket, const HttpResponse& response, bool keepAlive) {
  QByteArray out = head(response.status, response.contentType, response.headers, response.body.size(), keepAlive);
  // A body longer than one piece sends its first piece with the headers and leaves the rest to
  // stream(); a shorter one goes out whole, whatever the interval.
  if (response.streamChunkBytes > 0 && response.body.size() > response.streamChunkBytes) {
    socket->write(out + response.body.left(response.streamChunkBytes));
    stream(socket, response.body.mid(response.streamChunkBytes), response.streamChunkBytes,
           response.streamIntervalMs, keepAlive);
    return;
  }
  if (response.status != 204) out += response.body;
  socket->write(out);
  // Closes only after the bytes still waiting have been sent.
  if (!keepAlive) socket->disconnectFromHost();
}

// Sends one piece per timer and passes the shrinking rest on: with pieces of 4, a body of 10
// arrives here as 6 and leaves as 4 and 2. The connection closes, if it must, only after the last
// piece.
void LocalService::stream(QTcpSocket* socket, QByteArray rest, int chunkBytes, int intervalMs, bool keepAlive) {
  QPointer<QTcpSocket> guard(socket);
  QTimer::singleShot(intervalMs, this, [this, guard, rest, chunkBytes, intervalMs, keepAlive] {
    // The client may have left between two pieces, which ends the chain.
    if (!guard) return;
    guard->write(rest.left(chunkBytes));
    if (rest.size() > chunkBytes) stream(guard, rest.mid(chunkBytes), chunkBytes, intervalMs, keepAlive);
    else if (!keepAlive) guard->disconnectFromHost();
  });
}

}  // namespace local_service
