/*
 * Turns the raw JSON of a log entry into display text, checking each field's type first so that a
 * missing or mistyped one leads to a fallback: a general label, a dash or an empty string.
 */
#include "features/conversation/presentation/header/admin_log_entry.h"

#include <QDateTime>
#include <QHash>

#include "core/util/time_format.h"

namespace zelvo {

namespace admin_log {

QString actionLabel(const QJsonValue& action) {
  if (!action.isString()) return QStringLiteral("Действие");
  const QString a = action.toString();
  static const QHash<QString, QString> labels = {
      {QStringLiteral("title_set"), QStringLiteral("Изменено звание")},
      {QStringLiteral("role_set"), QStringLiteral("Изменена роль")},
      {QStringLiteral("member_added"), QStringLiteral("Добавлен участник")},
      {QStringLiteral("member_removed"), QStringLiteral("Удалён участник")},
      {QStringLiteral("slow_mode_set"), QStringLiteral("Медленный режим")},
      {QStringLiteral("auto_delete_set"), QStringLiteral("Автоудаление")},
      {QStringLiteral("message_pinned"), QStringLiteral("Закреплено сообщение")},
  };
  // An action without a label is shown by its own code, so "foo_set" appears as "foo_set".
  return labels.value(a, a);
}

namespace {
// toObject() gives an empty object for anything that is not one, so a null or absent person ends
// as an empty name.
QString nameOf(const QJsonValue& v) {
  const QJsonValue name = v.toObject().value(QLatin1String("name"));
  return name.isString() ? name.toString() : QString();
}
}  // namespace

QString subtitle(const QJsonObject& entry) {
  QString actor = nameOf(entry.value(QLatin1String("actor")));
  if (actor.isEmpty()) actor = QStringLiteral("—");
  const QJsonValue target = entry.value(QLatin1String("target"));
  // An absent or null target leaves the actor alone, while a target object without a name still
  // gives "Анна → —".
  if (!target.isObject()) return actor;
  QString targetName = nameOf(target);
  if (targetName.isEmpty()) targetName = QStringLiteral("—");
  return actor + QStringLiteral(" → ") + targetName;
}

QString timeText(const QJsonObject& entry) {
  const QJsonValue v = entry.value(QLatin1String("created_at"));
  if (!v.isString()) return {};
  const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
  if (!t.isValid()) return {};
  // Converted before formatting: 10:00 UTC is passed on as 13:00 in a UTC+3 zone.
  return TimeFormat::forList(t.toLocalTime());
}

}  // namespace admin_log

}  // namespace zelvo
