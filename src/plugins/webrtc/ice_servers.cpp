/*
 * Turns a browser-style list of ICE servers into the URL strings the ICE agent takes. toGstIce
 * splits off the scheme and leaves host, port and query to parseHostPort, then rebuilds the URL in
 * the agent's form. An entry that fails a check is passed over and the loop goes on, so one bad
 * URL doesn't cost the others.
 */
#include "webrtc/ice_servers.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QUrl>

namespace zelvo::webrtc {
namespace {

struct HostPort {
  QString host;  // brackets kept for IPv6
  int port = 0;
  QString query;
};

// "host", "host:port", "[v6]" or "[v6]:port", optionally "?transport=udp|tcp".
std::optional<HostPort> parseHostPort(QString rest, int defaultPort) {
  HostPort out;
  const qsizetype q = rest.indexOf(QLatin1Char('?'));
  if (q >= 0) {
    const QString query = rest.mid(q + 1).toLower();
    rest.truncate(q);
    if (query == QLatin1String("transport=udp") || query == QLatin1String("transport=tcp"))
      out.query = query;
    else if (!query.isEmpty())
      return std::nullopt;
  }
  static const QRegularExpression form(
      QStringLiteral("^(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9](?:[A-Za-z0-9.-]{0,252}))(?::([0-9]{1,5}))?$"));
  const auto m = form.match(rest);
  if (!m.hasMatch()) return std::nullopt;
  out.host = m.captured(1);
  out.port = defaultPort;
  // Without a port in the text the group captures nothing and defaultPort stays.
  if (m.hasCaptured(2) && !m.captured(2).isEmpty()) {
    const int port = m.captured(2).toInt();
    // Five digits can't overflow an int but can exceed the range: 70000 is refused here, and so is
    // 0.
    if (port < 1 || port > 65535) return std::nullopt;
    out.port = port;
  }
  return out;
}

// Keeps ":" and "@" inside credentials from being read as URL separators: "p:q@r" becomes
// "p%3Aq%40r".
QString encoded(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

}  // namespace

GstIceConfig toGstIce(const QList<platform::IceServer>& servers) {
  GstIceConfig config;
  for (const auto& server : servers) {
    for (const QString& raw : server.urls) {
      const QString url = raw.trimmed();
      const qsizetype colon = url.indexOf(QLatin1Char(':'));
      // Skips text with no scheme, and text that starts with the colon.
      if (colon <= 0) continue;
      const QString scheme = url.left(colon).toLower();
      QString rest = url.mid(colon + 1);
      if (rest.startsWith(QLatin1String("//"))) rest.remove(0, 2);
      if (scheme == QLatin1String("stun")) {
        // Tests the result, not the position in the list, so a malformed first URL leaves the
        // place free for a later one.
        if (!config.stunServer.isEmpty()) continue;
        const auto hp = parseHostPort(rest, 3478);
        if (!hp || !hp->query.isEmpty()) continue;
        config.stunServer = QStringLiteral("stun://%1:%2").arg(hp->host).arg(hp->port);
      } else if (scheme == QLatin1String("turn") || scheme == QLatin1String("turns")) {
        const auto hp = parseHostPort(rest, scheme == QLatin1String("turns") ? 5349 : 3478);
        // An empty username drops the entry; an empty credential doesn't.
        if (!hp || server.username.isEmpty()) continue;
        // Concatenated, not arg(): the encoded credentials hold "%" sequences.
        QString out = scheme + QStringLiteral("://") + encoded(server.username) + QLatin1Char(':') +
                      encoded(server.credential) + QLatin1Char('@') + hp->host + QLatin1Char(':') +
                      QString::number(hp->port);
        if (!hp->query.isEmpty()) out += QLatin1Char('?') + hp->query;
        config.turnServers << out;
      }
    }
  }
  return config;
}

}  // namespace zelvo::webrtc
