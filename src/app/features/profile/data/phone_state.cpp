#include "features/profile/data/phone_state.h"

#include <QJsonValue>

namespace zelvo {

namespace {

bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

}  // namespace

std::optional<PhoneState> PhoneState::fromJson(const QJsonObject& json) {
  PhoneState state;
  auto text = [&json](const char* key, std::optional<QString>& out) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isString()) out = v.toString();
    else if (!absent(v)) return false;
    return true;
  };
  auto flag = [&json](const char* key, bool& out) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isBool()) out = v.toBool();
    else if (!absent(v)) return false;
    return true;
  };
  if (!text("phone", state.phone) || !text("phone_formatted", state.phoneFormatted) ||
      !text("phone_national", state.phoneNational) || !flag("verified", state.verified) ||
      !flag("available", state.available))
    return std::nullopt;
  return state;
}

}  // namespace zelvo
