#pragma once

// Reading and writing the frames of the Pusher channels protocol (version 7).
// Depends on QtCore only, so the fuzz target can build it on its own.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <optional>

#include "core/realtime/pusher_event.h"

namespace zelvo::pusher {

// "App\Events\MessageSent", ".MessageSent", "conversation.MessageSent" → "MessageSent".
QString shortName(QStringView name);

// A frame's "data": a JSON text holding an object, or an object. Any other
// value (none, empty text, number, list, a text holding a non-object) gives an
// empty map; none is returned only for a text that is not valid JSON.
std::optional<QJsonObject> decodeData(const QJsonValue& data);

struct IncomingFrame {
  enum class Kind {
    Ignored,                // not an object, or dropped as malformed
    ConnectionEstablished,  // socketId set; activityTimeoutSeconds when given and valid
    Ping,
    Protocol,               // other "pusher…" events and frames without an event: nothing to do
    Event,                  // an application event to publish
  };
  Kind kind = Kind::Ignored;
  QString socketId;
  std::optional<int> activityTimeoutSeconds;
  PusherEvent event;
};

IncomingFrame parseFrame(const QByteArray& utf8);
inline IncomingFrame parseFrame(const QString& text) { return parseFrame(text.toUtf8()); }

// Outgoing frames, compact, with "data" always an object.
QByteArray pingFrame();
QByteArray pongFrame();
QByteArray subscribeFrame(const QString& channel, const std::optional<QString>& auth = std::nullopt);
QByteArray unsubscribeFrame(const QString& channel);

// Channels that need an "auth" from the service before subscribing.
bool needsAuthorisation(QStringView channel);

}  // namespace zelvo::pusher
