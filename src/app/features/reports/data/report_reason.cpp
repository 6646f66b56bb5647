#include "features/reports/data/report_reason.h"

namespace zelvo {

std::optional<ReportReason> ReportReason::fromJson(const QJsonObject& json) {
  const QJsonValue value = json.value(QLatin1String("value"));
  const QJsonValue label = json.value(QLatin1String("label"));
  if (!value.isString() || !label.isString()) return std::nullopt;
  return ReportReason{value.toString(), label.toString()};
}

std::optional<QList<ReportReason>> ReportReason::listFromJson(const QJsonArray& array) {
  QList<ReportReason> out;
  out.reserve(array.size());
  for (const QJsonValue& v : array) {
    if (!v.isObject()) return std::nullopt;
    std::optional<ReportReason> reason = fromJson(v.toObject());
    if (!reason) return std::nullopt;
    out.append(std::move(*reason));
  }
  return out;
}

}  // namespace zelvo
