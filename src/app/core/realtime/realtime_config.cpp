/*
 * Turns the service's realtime configuration reply into a typed value and builds the socket URL
 * from it. Parsing goes through a small reader that notes a wrong type in one shared flag instead
 * of stopping, so the fields are read first and the flag is checked once at the end. Optional
 * fields that were absent stay empty until the URL is built, and only then take their values from
 * the base URL.
 */
#include "core/realtime/realtime_config.h"

#include <QJsonValue>
#include <QUrl>

#include "core/models/json_fields.h"

namespace zelvo {

namespace {

// A missing or null key gives its default; any other type fails the read.
struct Reader {
  // A reference, so the object must outlive the reader.
  const QJsonObject& json;
  bool failed = false;

  std::optional<QString> text(const char* name) {
    const QJsonValue v = json.value(QLatin1String(name));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) {
      failed = true;
      return std::nullopt;
    }
    return v.toString();
  }
  std::optional<int> integer(const char* name) {
    const QJsonValue v = json.value(QLatin1String(name));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    // 65535 is the highest TCP port, and any value up to it fits the int returned below.
    const std::optional<qint64> port = json::asId(v, 65535);
    if (!port) {
      failed = true;
      return std::nullopt;
    }
    return int(*port);
  }
  bool boolean(const char* name) {
    const QJsonValue v = json.value(QLatin1String(name));
    if (v.isUndefined() || v.isNull()) return false;
    // toBool() gives false for a non-boolean, so the flag is what tells a wrong type from a real
    // false.
    if (!v.isBool()) failed = true;
    return v.toBool();
  }
};

}  // namespace

std::optional<RealtimeConfig> RealtimeConfig::fromJson(const QJsonObject& json) {
  Reader r{json};
  RealtimeConfig c;
  c.enabled = r.boolean("enabled");
  c.key = r.text("key");
  c.host = r.text("host");
  c.port = r.integer("port");
  c.scheme = r.text("scheme");
  // Assigned only when present: a missing path keeps the "/app" default, while an empty string
  // replaces it.
  if (auto path = r.text("path")) c.path = *path;
  if (r.failed) return std::nullopt;
  // A socket URL that could never open would only be retried for ever.
  if (c.scheme && *c.scheme != QLatin1String("ws") && *c.scheme != QLatin1String("wss")) return std::nullopt;
  return c;
}

QString RealtimeConfig::socketUrl(const QString& baseUrl) const {
  const QUrl base(baseUrl);
  // With no scheme or port configured, an https base gives wss and port 443, any other base ws and
  // port 80; a port written in the base URL comes before those two.
  const bool https = base.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
  QUrl url;
  url.setScheme(scheme.value_or(https ? QStringLiteral("wss") : QStringLiteral("ws")));
  url.setHost(host.value_or(base.host()));
  url.setPort(port.value_or(base.port(https ? 443 : 80)));
  // The key is one segment whatever it holds.
  const QString prefix = path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path;
  // A slash in the key is escaped, so key "a/b" under the default path gives "/app/a%2Fb".
  // Tolerant mode keeps that escape, where decoded mode would turn its percent sign into "%25".
  url.setPath(prefix + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(key.value_or(QString()))),
              QUrl::TolerantMode);
  url.setQuery(QStringLiteral("protocol=7&client=zelvo&version=1.0"));
  return url.toString(QUrl::FullyEncoded);
}

}  // namespace zelvo
