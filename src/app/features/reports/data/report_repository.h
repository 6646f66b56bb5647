#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "core/providers/provider_container.h"
#include "features/reports/data/report_reason.h"

namespace zelvo {

class ApiClient;

// Reports to the service's moderators. Failures arrive as the request's
// ApiException, or MalformedReplyError for a reply without the reasons.
class ReportRepository {
 public:
  explicit ReportRepository(std::shared_ptr<ApiClient> api);

  // GET "/reports/reasons": "data", in the order sent.
  QCoro::Task<QList<ReportReason>> reasons();
  // POST "/reports" {"user_id", "reason", "message_id" and "comment" only
  // when given}.
  QCoro::Task<void> submit(qint64 userId, QString reason, std::optional<qint64> messageId,
                           std::optional<QString> comment);

 private:
  std::shared_ptr<ApiClient> _api;
};

extern const Provider<ReportRepository> reportRepositoryProvider;

}  // namespace zelvo
