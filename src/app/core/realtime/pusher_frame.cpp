/*
 * Translates between the text frames of the Pusher protocol and typed values, holding no state of
 * its own. parseFrame() checks the outer object, lets decodeData() unwrap the payload, and then
 * sorts the frame by its event name. The builders go the other way and produce compact JSON
 * through encode().
 */
#include "core/realtime/pusher_frame.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "core/models/json_fields.h"

namespace zelvo::pusher {

namespace {

QByteArray encode(const QJsonObject& frame) { return QJsonDocument(frame).toJson(QJsonDocument::Compact); }

// QJsonDocument reads only objects and arrays at the top; a scalar text is
// still valid JSON, so it is tried again as the one element of a list.
std::optional<QJsonValue> parseJsonValue(const QByteArray& text) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  if (error.error == QJsonParseError::NoError) {
    if (doc.isObject()) return QJsonValue(doc.object());
    return QJsonValue(doc.array());
  }
  // The text 5 becomes [5] and yields 5, while 1,2 becomes [1,2]; the size test rejects that, as
  // it was not one value.
  const QJsonDocument wrapped = QJsonDocument::fromJson("[" + text + "]", &error);
  if (error.error != QJsonParseError::NoError || !wrapped.isArray() || wrapped.array().size() != 1)
    return std::nullopt;
  return wrapped.array().at(0);
}

}  // namespace

// Cuts after the rightmost backslash or dot: "App\Events\MessageSent" gives "MessageSent", and a
// name with neither comes back whole.
QString shortName(QStringView name) {
  const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('.')));
  return (cut < 0 ? name : name.mid(cut + 1)).toString();
}

// The payload may be an object or a string that itself contains JSON, so "{\"a\":1}" decodes to an
// object with a = 1. Missing data, an empty string and values that are not objects become an empty
// object; only a non-empty string that is not valid JSON gives nullopt, which makes parseFrame()
// give up on the frame.
std::optional<QJsonObject> decodeData(const QJsonValue& data) {
  if (data.isObject()) return data.toObject();
  if (!data.isString()) return QJsonObject();
  const QString text = data.toString();
  if (text.isEmpty()) return QJsonObject();
  const auto value = parseJsonValue(text.toUtf8());
  if (!value) return std::nullopt;
  return value->isObject() ? value->toObject() : QJsonObject();
}

IncomingFrame parseFrame(const QByteArray& utf8) {
  IncomingFrame out;
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return out;
  const QJsonObject frame = doc.object();

  const QJsonValue eventValue = frame.value(QLatin1String("event"));
  // A missing name is let through and handled below as a protocol frame; a name of another type is
  // not.
  if (!eventValue.isUndefined() && !eventValue.isString()) return out;
  const auto data = decodeData(frame.value(QLatin1String("data")));
  if (!data) return out;

  if (eventValue.isUndefined()) {
    out.kind = IncomingFrame::Kind::Protocol;
    return out;
  }
  const QString event = eventValue.toString();
  if (event == QLatin1String("pusher:connection_established")) {
    const QJsonValue socketId = data->value(QLatin1String("socket_id"));
    if (!socketId.isString() || socketId.toString().isEmpty()) return out;
    out.kind = IncomingFrame::Kind::ConnectionEstablished;
    out.socketId = socketId.toString();
    if (const std::optional<qint64> timeout = json::asId(data->value(QLatin1String("activity_timeout")), 1'000'000'000))
      out.activityTimeoutSeconds = int(*timeout);
    return out;
  }
  if (event == QLatin1String("pusher:ping")) {
    out.kind = IncomingFrame::Kind::Ping;
    return out;
  }
  // Must follow the two exact matches, which share this prefix. Without a colon in the test, names
  // such as "pusher_internal:subscription_succeeded" are kept from the application too.
  if (event.startsWith(QLatin1String("pusher"))) {
    out.kind = IncomingFrame::Kind::Protocol;
    return out;
  }
  const QJsonValue channel = frame.value(QLatin1String("channel"));
  if (!channel.isUndefined() && !channel.isString()) return out;
  out.kind = IncomingFrame::Kind::Event;
  // A frame without a channel gets here as well, and toString() on the undefined value gives the
  // empty name.
  out.event = PusherEvent{shortName(event), channel.toString(), *data};
  return out;
}

QByteArray pingFrame() { return encode({{"event", "pusher:ping"}, {"data", QJsonObject()}}); }

QByteArray pongFrame() { return encode({{"event", "pusher:pong"}, {"data", QJsonObject()}}); }

QByteArray subscribeFrame(const QString& channel, const std::optional<QString>& auth) {
  QJsonObject data{{"channel", channel}};
  // The key is left out entirely for a channel that needs no authorisation.
  if (auth) data.insert(QLatin1String("auth"), *auth);
  return encode({{"event", "pusher:subscribe"}, {"data", data}});
}

QByteArray unsubscribeFrame(const QString& channel) {
  return encode({{"event", "pusher:unsubscribe"}, {"data", QJsonObject{{"channel", channel}}}});
}

// The match is case-sensitive and includes the hyphen, so "private" or "Private-1" counts as
// public and is subscribed without asking the authoriser.
bool needsAuthorisation(QStringView channel) {
  return channel.startsWith(QLatin1String("private-")) || channel.startsWith(QLatin1String("presence-"));
}

}  // namespace zelvo::pusher
