#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace zelvo {

// A reason a report may give, as the service lists them: the value is what
// a report sends, the label what the user reads.
struct ReportReason {
  QString value;
  QString label;

  // None unless both are texts.
  static std::optional<ReportReason> fromJson(const QJsonObject& json);
  // The elements that read, in order.
  static QList<ReportReason> listFromJson(const QJsonArray& array);
  bool operator==(const ReportReason&) const = default;
};

}  // namespace zelvo
