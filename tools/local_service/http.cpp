/*
 * Reads what handlers need from a request (token, JSON body, query values, multipart fields) and
 * builds the responses they return. The readers leave the request unchanged and answer absent or
 * malformed input with empty or partial results instead of an error.
 */
#include "local_service/http.h"

#include <QJsonDocument>
#include <optional>

namespace local_service {

namespace {

// A parameter of a Content-Disposition line; quoted values may escape '"'
// and '\\' with a backslash, as the client writes them.
std::optional<QString> dispositionParameter(const QString& line, const QString& key) {
  qsizetype at = 0;
  while ((at = line.indexOf(key + QLatin1String("=\""), at)) >= 0) {
    // Searching for name=" also hits the tail of filename="; the character before that hit is an
    // "e", so it is skipped.
    const bool standalone = at == 0 || line.at(at - 1) == QLatin1Char(' ') || line.at(at - 1) == QLatin1Char(';');
    qsizetype i = at + key.size() + 2;
    if (!standalone) {
      at = i;
      continue;
    }
    QString value;
    for (; i < line.size() && line.at(i) != QLatin1Char('"'); ++i) {
      // Steps onto the escaped character, so an escaped quote joins the value instead of ending
      // it.
      if (line.at(i) == QLatin1Char('\\') && i + 1 < line.size()) ++i;
      value += line.at(i);
    }
    return value;
  }
  return std::nullopt;
}

}  // namespace

QString HttpRequest::bearerToken() const {
  const QByteArray auth = header("authorization");
  if (!auth.startsWith("Bearer ")) return {};
  return QString::fromUtf8(auth.mid(7)).trimmed();
}

QJsonObject HttpRequest::json() const {
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  return doc.isObject() ? doc.object() : QJsonObject();
}

QString HttpRequest::queryValue(const QString& key) const {
  // QUrlQuery would turn nothing into spaces, but decode "+" as-is: keep it literal.
  return query.queryItemValue(key, QUrl::FullyDecoded);
}

// Walks from delimiter to delimiter and takes what lies between. A part without a blank line or a
// following delimiter ends the walk, and the parts gathered so far are returned.
QList<HttpRequest::Part> HttpRequest::multipart() const {
  QList<Part> parts;
  const QByteArray type = header("content-type");
  const int b = type.indexOf("boundary=");
  if (b < 0) return parts;
  QByteArray boundary = type.mid(b + 9);
  // The closing quote's index less one is the length: in "ab" with its quotes it sits at 3, giving
  // 2 characters.
  if (boundary.startsWith('"')) boundary = boundary.mid(1, boundary.indexOf('"', 1) - 1);
  const QByteArray delimiter = "--" + boundary;
  qsizetype pos = body.indexOf(delimiter);
  while (pos >= 0) {
    pos += delimiter.size();
    // Two dashes after a delimiter mark the end of the whole body.
    if (body.mid(pos, 2) == "--") break;
    pos += 2;  // CRLF
    const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
    if (headerEnd < 0) break;
    const QByteArray head = body.mid(pos, headerEnd - pos);
    const qsizetype next = body.indexOf(delimiter, headerEnd + 4);
    if (next < 0) break;
    Part part;
    // The line break before the next delimiter is not part of the data; without the - 2 each file
    // would grow by two bytes.
    part.data = body.mid(headerEnd + 4, next - (headerEnd + 4) - 2);
    for (const QByteArray& line : head.split('\n')) {
      const QByteArray l = line.trimmed();
      // Only the comparison uses lower case, so names and file names keep theirs.
      if (l.toLower().startsWith("content-disposition:")) {
        const QString s = QString::fromUtf8(l);
        if (auto v = dispositionParameter(s, QStringLiteral("filename"))) part.fileName = *v;
        if (auto v = dispositionParameter(s, QStringLiteral("name"))) part.name = *v;
      } else if (l.toLower().startsWith("content-type:")) {
        part.contentType = l.mid(13).trimmed();
      }
    }
    parts.append(part);
    pos = next;
  }
  return parts;
}

HttpResponse HttpResponse::json(int status, const QJsonObject& object) {
  HttpResponse r;
  r.status = status;
  r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
  return r;
}

HttpResponse HttpResponse::data(const QJsonValue& value, int status) {
  return json(status, QJsonObject{{"data", value}});
}

HttpResponse HttpResponse::ok() { return json(200, QJsonObject{{"ok", true}}); }

HttpResponse HttpResponse::error(int status, const QString& message, const QJsonObject& errors) {
  QJsonObject o{{"message", message}};
  if (!errors.isEmpty()) o["errors"] = errors;
  return json(status, o);
}

HttpResponse HttpResponse::raw(int status, QByteArray body, QByteArray contentType) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

}  // namespace local_service
