// Files of messages and avatars, served from the service's own origin.
#include "local_service/local_service.h"
#include "local_service/demo/media_files.h"
#include "local_service/state/messaging.h"

namespace local_service {

namespace {

// One "bytes=a-b" range (also "a-" and "-n"); none when absent or not satisfiable.
std::optional<std::pair<qint64, qint64>> byteRange(const QByteArray& header, qint64 size, bool* unsatisfiable) {
  *unsatisfiable = false;
  if (!header.startsWith("bytes=") || header.contains(',')) return std::nullopt;
  const QByteArray range = header.mid(6).trimmed();
  const qsizetype dash = range.indexOf('-');
  if (dash < 0) return std::nullopt;
  bool okFirst = false, okLast = false;
  const QByteArray a = range.left(dash), b = range.mid(dash + 1);
  qint64 first = a.toLongLong(&okFirst);
  qint64 last = b.toLongLong(&okLast);
  if (a.isEmpty()) {  // the last n bytes
    if (!okLast || last <= 0) return std::nullopt;
    first = qMax<qint64>(0, size - last);
    last = size - 1;
  } else {
    if (!okFirst || first < 0) return std::nullopt;
    if (b.isEmpty() || !okLast || last >= size) last = size - 1;
  }
  if (first >= size || first > last) {
    *unsatisfiable = true;
    return std::nullopt;
  }
  return std::make_pair(first, last);
}

HttpResponse serve(const HttpRequest& request, const DemoFile& file) {
  bool unsatisfiable = false;
  const qint64 size = file.data.size();
  const auto range = byteRange(request.header("range"), size, &unsatisfiable);
  if (unsatisfiable) {
    HttpResponse r = HttpResponse::raw(416, {}, file.contentType);
    r.headers.append(qMakePair(QByteArray("Content-Range"), "bytes */" + QByteArray::number(size)));
    return r;
  }
  HttpResponse r = range ? HttpResponse::raw(206, file.data.mid(range->first, range->second - range->first + 1), file.contentType)
                         : HttpResponse::raw(200, file.data, file.contentType);
  r.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
  if (range)
    r.headers.append(qMakePair(QByteArray("Content-Range"), "bytes " + QByteArray::number(range->first) + '-' +
                                                              QByteArray::number(range->second) + '/' +
                                                              QByteArray::number(size)));
  return r;
}

}  // namespace

ZELVO_LOCAL_ROUTES(installMediaRoutes) {
  // With the token, as every media address of the service's origin.
  service.route("GET", "/media/files/{key}", [&service](HttpRequest& request) {
    if (!service.userFor(request)) return messaging::unauthenticated();
    const auto& files = service.state().conversations.files;
    auto it = files.constFind(request.params.value(0));
    if (it != files.constEnd()) return serve(request, *it);
    // The photos, videos, voice clips and sized files it makes on demand.
    if (const std::optional<DemoFile> made = media::file(request.params.value(0))) return serve(request, *made);
    return messaging::notFound();
  });
  // Link-preview pictures: the client loads them without a token.
  service.route("GET", "/media/public/{name}", [&service](HttpRequest& request) {
    const auto& files = service.state().conversations.files;
    auto it = files.constFind(QStringLiteral("public-") + request.params.value(0));
    if (it == files.constEnd()) return messaging::notFound();
    return serve(request, *it);
  });
}

}  // namespace local_service
