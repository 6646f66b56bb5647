/*
 * Loads a conversation's admin log through the repository and reduces each JSON entry to three
 * display strings, so the list needs no knowledge of the reply's format.
 */
#include "features/conversation/presentation/header/admin_log.h"

#include "core/models/json_fields.h"
#include "features/conversation/presentation/header/admin_log_entry.h"

#include "features/conversation/data/conversation_repository.h"

namespace zelvo {

QCoro::Task<std::optional<QVariantList>> AdminLog::fetch(std::shared_ptr<ConversationRepository> repository) {
  const std::optional<qint64> cid = json::asId(_conversationId);
  // An unusable id sends no request and gives no list at all, unlike a log without entries, which
  // gives an empty list.
  if (!cid) co_return std::nullopt;
  const QList<QJsonObject> entries = co_await repository->adminLog(*cid);
  QVariantList rows;
  for (const QJsonObject& e : entries) {
    QVariantMap row;
    row.insert(QStringLiteral("title"), admin_log::actionLabel(e.value(QLatin1String("action"))));
    row.insert(QStringLiteral("subtitle"), admin_log::subtitle(e));
    row.insert(QStringLiteral("time"), admin_log::timeText(e));
    rows.append(row);
  }
  co_return rows;
}

}  // namespace zelvo
