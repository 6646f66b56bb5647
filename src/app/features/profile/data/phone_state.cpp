/*
 * Reads a phone record from JSON field by field, with false as the fallback for both flags, and
 * returns it only if the reader's ok() holds after the last field.
 */
#include "features/profile/data/phone_state.h"

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<PhoneState> PhoneState::fromJson(const QJsonObject& json) {
  json::FieldReader r(json);
  PhoneState state;
  state.phone = r.optionalString("phone");
  state.phoneFormatted = r.optionalString("phone_formatted");
  state.phoneNational = r.optionalString("phone_national");
  state.verified = r.boolOr("verified", state.verified);
  state.available = r.boolOr("available", state.available);
  if (!r.ok()) return std::nullopt;
  return state;
}

}  // namespace zelvo
