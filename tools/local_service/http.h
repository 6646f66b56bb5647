#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <optional>

namespace local_service {

struct HttpRequest {
  QByteArray method;
  QString path;           // percent-decoded
  QByteArray rawPath;     // as sent, without the query
  QUrlQuery query;
  QMap<QByteArray, QByteArray> headers;  // names lower-cased
  QByteArray body;
  QStringList params;     // values of {…} segments of the matched route, decoded

  QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
  // The bearer token, empty when none.
  QString bearerToken() const;
  // The body as a JSON object; empty when it is not one.
  QJsonObject json() const;
  // One query value, "+" kept literally.
  QString queryValue(const QString& key) const;
  // Multipart parts: field name → (file name, content type, bytes).
  struct Part {
    QString name;
    QString fileName;
    QByteArray contentType;
    QByteArray data;
  };
  QList<Part> multipart() const;
};

struct HttpResponse {
  int status = 200;
  QByteArray contentType = "application/json";
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  // When set, the body goes out in pieces of this many bytes: the first at
  // once, then one per interval (a slow stream for the client's inactivity limit).
  int streamChunkBytes = 0;
  int streamIntervalMs = 0;

  static HttpResponse json(int status, const QJsonObject& object);
  static HttpResponse data(const QJsonValue& value, int status = 200);  // {"data": value}
  static HttpResponse ok();                                              // {"ok": true}
  static HttpResponse error(int status, const QString& message, const QJsonObject& errors = {});
  static HttpResponse raw(int status, QByteArray body, QByteArray contentType);
};

}  // namespace local_service
