#include "features/conversation/data/message_page.h"

#include <QJsonArray>

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<MessagePage> MessagePage::fromJson(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QLatin1String("data"));
  if (!data.isArray()) return std::nullopt;
  MessagePage page;
  // The messages that read: one odd record must not keep the rest, the
  // newest above all, from the open chat.
  page.messages = json::recordsFromJson<Message>(data.toArray());
  json::FieldReader r(reply);
  page.hasMore = r.boolOr("has_more", false);
  page.nextBefore = r.optionalId("next_before");
  return page;
}

}  // namespace zelvo
