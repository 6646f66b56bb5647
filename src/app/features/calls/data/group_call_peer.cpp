#include "features/calls/data/group_call_peer.h"

#include <QJsonArray>

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<GroupCallPeer> GroupCallPeer::fromJson(const QJsonObject& json) {
  const std::optional<qint64> id = json::asWholeNumber(json.value(QLatin1String("id")));
  if (!id) return std::nullopt;
  GroupCallPeer peer;
  peer.id = *id;
  const QJsonValue name = json.value(QLatin1String("name"));
  if (name.isString()) peer.name = name.toString();
  const QJsonValue avatar = json.value(QLatin1String("avatar"));
  if (avatar.isString()) peer.avatar = avatar.toString();
  return peer;
}

std::optional<QList<GroupCallPeer>> GroupCallPeer::listFromJson(const QJsonValue& participants) {
  QList<GroupCallPeer> out;
  if (!participants.isArray()) return out;
  const QJsonArray list = participants.toArray();
  out.reserve(list.size());
  for (const QJsonValue& v : list) {
    std::optional<GroupCallPeer> peer = v.isObject() ? fromJson(v.toObject()) : std::nullopt;
    if (!peer) return std::nullopt;
    out.append(*peer);
  }
  return out;
}

}  // namespace zelvo
