#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace zelvo {

// One participant of a group call.
struct GroupCallPeer {
  qint64 id = 0;
  QString name;  // empty when absent
  std::optional<QString> avatar;

  // "id" must be a number; none otherwise. Other keys take their defaults.
  static std::optional<GroupCallPeer> fromJson(const QJsonObject& json);
  // The entries that read; empty when it is not a list.
  static QList<GroupCallPeer> listFromJson(const QJsonValue& participants);
  bool operator==(const GroupCallPeer&) const = default;
};

}  // namespace zelvo
