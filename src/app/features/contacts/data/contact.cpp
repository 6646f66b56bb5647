#include "features/contacts/data/contact.h"

#include <QJsonArray>

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<Contact> Contact::fromJson(const QJsonObject& json) {
  static const json::KeyTable keys{"id", "name", "display_name", "source", "phone", "user"};
  json::FieldReader r(json, keys);
  Contact c;
  r.checkInt("id");
  r.checkOptionalString("name");
  c.displayName = r.stringOr("display_name");
  c.source = r.stringOr("source", QStringLiteral("manual"));
  c.phone = r.optionalString("phone");
  const QJsonValue user = r.value("user");
  if (user.isObject()) {
    c.user = User::fromJson(user.toObject());
    if (!c.user) r.fail();
  }
  if (!r.ok()) return std::nullopt;
  return c;
}

std::optional<QList<Contact>> Contact::listFromReply(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QLatin1String("data"));
  if (!data.isArray()) return std::nullopt;
  return json::recordsFromJson<Contact>(data.toArray());
}

}  // namespace zelvo
