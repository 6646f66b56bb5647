/*
 * Reads group call participants from JSON, singly or as a list, with defaults for everything but
 * the id.
 */
#include "features/calls/data/group_call_peer.h"

#include <QJsonArray>

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<GroupCallPeer> GroupCallPeer::fromJson(const QJsonObject& json) {
  // The id is settled first: without a whole number there is no peer, whatever the other keys
  // hold.
  const std::optional<qint64> id = json::asWholeNumber(json.value(QLatin1String("id")));
  if (!id) return std::nullopt;
  GroupCallPeer peer;
  peer.id = *id;
  json::FieldReader r(json);
  peer.name = r.stringOr("name");
  peer.avatar = r.optionalString("avatar");
  return peer;
}

QList<GroupCallPeer> GroupCallPeer::listFromJson(const QJsonValue& participants) {
  if (!participants.isArray()) return QList<GroupCallPeer>();
  return json::recordsFromJson<GroupCallPeer>(participants.toArray());
}

}  // namespace zelvo
