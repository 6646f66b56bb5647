#include "features/contacts/data/contact.h"

#include <QJsonArray>

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<Contact> Contact::fromJson(const QJsonObject& json) {
  static const json::KeyTable keys{"id", "display_name", "source", "phone", "user"};
  json::FieldReader r(json, keys);
  Contact c;
  r.checkInt("id");
  if (!r.ok()) return std::nullopt;
  c.displayName = r.stringOr("display_name");
  c.source = r.stringOr("source", c.source);
  c.phone = r.optionalString("phone");
  // A user that cannot be read leaves a contact to invite.
  c.user = r.optionalRecord<User>("user");
  return c;
}

std::optional<QList<Contact>> Contact::listFromReply(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QLatin1String("data"));
  if (!data.isArray()) return std::nullopt;
  return json::recordsFromJson<Contact>(data.toArray());  // the ones that read
}

}  // namespace zelvo
