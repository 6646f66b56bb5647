/*
 * Reads report reasons from JSON, with the list reader passing each object element to the single
 * reader and keeping the ones that parse.
 */
#include "features/reports/data/report_reason.h"

namespace zelvo {

std::optional<ReportReason> ReportReason::fromJson(const QJsonObject& json) {
  const QJsonValue value = json.value(QLatin1String("value"));
  const QJsonValue label = json.value(QLatin1String("label"));
  // Only the JSON type is tested: a missing key fails, an empty string passes.
  if (!value.isString() || !label.isString()) return std::nullopt;
  return ReportReason{value.toString(), label.toString()};
}

QList<ReportReason> ReportReason::listFromJson(const QJsonArray& array) {
  // The reasons that read; one odd entry costs only itself.
  QList<ReportReason> out;
  out.reserve(array.size());
  for (const QJsonValue& v : array)
    if (std::optional<ReportReason> reason = v.isObject() ? fromJson(v.toObject()) : std::nullopt)
      out.append(std::move(*reason));
  return out;
}

}  // namespace zelvo
