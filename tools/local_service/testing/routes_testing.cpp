/*
 * Registers routes that show a caller what the service received and hand out predictable data. One
 * echoes a request's method, path, query and body size, one returns a single path segment, and one
 * serves computable bytes, whole or in pieces. The handlers capture nothing and keep no state, so
 * each reply follows from its request alone.
 */
#include <QJsonArray>

#include "local_service/local_service.h"

namespace local_service {

namespace {

constexpr int kMaxBlobBytes = 16 * 1024 * 1024;

// What arrived, answered back, for checks from outside the process.
HttpResponse echo(const HttpRequest& request) {
  QJsonObject query;
  // A repeated key keeps its last value: ?a=1&a=2 is answered as "a": "2".
  for (const auto& item : request.query.queryItems(QUrl::FullyDecoded)) query.insert(item.first, item.second);
  return HttpResponse::json(200, QJsonObject{{"ok", true},
                                             {"method", QString::fromLatin1(request.method)},
                                             {"path", request.path},
                                             {"query", query},
                                             {"body_bytes", request.body.size()}});
}

// Deterministic bytes, so a test can check what it received.
QByteArray blob(int size) {
  QByteArray bytes(size, Qt::Uninitialized);
  // The period of 251 is out of step with powers of two: byte 250 is 250, byte 251 is 0 and byte
  // 256 is 5, so a piece lost or shifted by 256 bytes shows up.
  for (int i = 0; i < size; ++i) bytes[i] = char(i % 251);
  return bytes;
}

}  // namespace

ZELVO_LOCAL_ROUTES(installTestingRoutes) {
  for (const QByteArray method : {"GET", "POST", "PUT", "PATCH", "DELETE"})
    service.route(method, "/api/v1/testing/echo", [](HttpRequest& request) { return echo(request); });

  service.route("GET", "/api/v1/testing/segment/{text}", [](HttpRequest& request) {
    return HttpResponse::json(200, QJsonObject{{"segment", request.params.value(0)}});
  });

  // "size" bytes; with "chunk" and "interval" (ms) sent slowly in pieces.
  service.route("GET", "/files/testing/blob", [](HttpRequest& request) {
    // A size that is no number counts as 0 and gives an empty body.
    const int size = qBound(0, request.queryValue("size").toInt(), kMaxBlobBytes);
    HttpResponse response = HttpResponse::raw(200, blob(size), "application/octet-stream");
    const int chunk = request.queryValue("chunk").toInt();
    const int interval = request.queryValue("interval").toInt();
    // Both values must be positive, otherwise the blob is sent the ordinary way.
    if (chunk > 0 && interval > 0) {
      response.streamChunkBytes = chunk;
      response.streamIntervalMs = qMin(interval, 10000);
    }
    return response;
  });
}

}  // namespace local_service
