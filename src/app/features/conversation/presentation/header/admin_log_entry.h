#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace zelvo {

// One admin-log entry of the reply, read directly.
namespace admin_log {
QString actionLabel(const QJsonValue& action);
// "Анна → Олег": the actor's name or "—", then the target's when there is one.
QString subtitle(const QJsonObject& entry);
// Local time by the list's format; empty when absent or not a valid time.
QString timeText(const QJsonObject& entry);
}  // namespace admin_log

}  // namespace zelvo
