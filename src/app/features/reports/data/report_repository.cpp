/*
 * Fetches the report reasons and posts finished reports through the shared API client. Both calls
 * are coroutines, so a failure reaches whoever awaits them as an exception.
 */
#include "features/reports/data/report_repository.h"

#include <QJsonObject>

#include "core/network/api_client.h"
#include "features/chats/data/chats_repository.h"

namespace zelvo {

const Provider<ReportRepository> reportRepositoryProvider{
    "reportRepositoryProvider", ProviderScope::App,
    [](ProviderContainer& c) { return std::make_shared<ReportRepository>(c.readShared(apiClientProvider)); }};

ReportRepository::ReportRepository(std::shared_ptr<ApiClient> api) : _api(std::move(api)) {}

QCoro::Task<QList<ReportReason>> ReportRepository::reasons() {
  // The coroutine's own reference keeps the client alive if this repository is destroyed during
  // the await.
  auto api = _api;
  const QJsonObject reply = co_await api->get(QString::fromUtf8("/reports/reasons"));
  const QJsonValue data = reply.value(QLatin1String("data"));
  // An empty array passes and yields an empty list; a missing or non-array "data" throws.
  if (!data.isArray()) throw MalformedReplyError("report reasons without a list");
  co_return ReportReason::listFromJson(data.toArray());
}

QCoro::Task<void> ReportRepository::submit(qint64 userId, QString reason, std::optional<qint64> messageId,
                                           std::optional<QString> comment) {
  auto api = _api;
  QJsonObject body;
  body.insert(QString::fromUtf8("user_id"), userId);
  body.insert(QString::fromUtf8("reason"), reason);
  // Presence decides here, not content: a present but empty comment would still be sent.
  if (messageId) body.insert(QString::fromUtf8("message_id"), *messageId);
  if (comment) body.insert(QString::fromUtf8("comment"), *comment);
  co_await api->post(QString::fromUtf8("/reports"), std::move(body));
}

}  // namespace zelvo
