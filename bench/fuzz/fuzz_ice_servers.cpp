// Arbitrary JSON as the service's ICE server list through the conversion to
// the ICE agent's STUN and TURN settings.
#include <cstddef>
#include <cstdint>

#include <QJsonDocument>

#include "webrtc/ice_servers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
  const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
  const auto config = zelvo::webrtc::toGstIce(zelvo::platform::iceServersFromJson(value));
  for (const QString& url : config.turnServers)
    if (url.contains(QLatin1Char(' '))) __builtin_trap();  // a malformed URL got through
  if (config.stunServer.contains(QLatin1Char('@'))) __builtin_trap();
  return 0;
}
