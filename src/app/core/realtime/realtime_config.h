#pragma once

#include <QJsonObject>
#include <QString>
#include <optional>

namespace zelvo {

// Where the realtime endpoint is, as GET "/realtime/config" says.
struct RealtimeConfig {
  bool enabled = false;
  std::optional<QString> key;
  std::optional<QString> host;
  std::optional<int> port;
  std::optional<QString> scheme;  // "ws" or "wss"
  QString path = QStringLiteral("/app");

  // None when a key is present with the wrong type (or a value no socket
  // could be opened with): that counts as a failed fetch.
  static std::optional<RealtimeConfig> fromJson(const QJsonObject& json);

  // "{scheme}://{host}:{port}{path}/{key}?protocol=7&client=zelvo&version=1.0",
  // the gaps filled from the service's base URL; the port is always written.
  QString socketUrl(const QString& baseUrl) const;

  bool operator==(const RealtimeConfig&) const = default;
};

}  // namespace zelvo
