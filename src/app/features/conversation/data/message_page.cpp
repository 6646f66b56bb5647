#include "features/conversation/data/message_page.h"

#include <QJsonArray>

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<MessagePage> MessagePage::fromJson(const QJsonObject& reply) {
  const QJsonValue data = reply.value(QLatin1String("data"));
  if (!data.isArray()) return std::nullopt;
  std::optional<QList<Message>> messages = json::recordsFromJson<Message>(data.toArray());
  if (!messages) return std::nullopt;
  MessagePage page;
  page.messages = std::move(*messages);

  const QJsonValue more = reply.value(QLatin1String("has_more"));
  if (more.isBool()) page.hasMore = more.toBool();
  else if (!more.isUndefined() && !more.isNull()) return std::nullopt;

  const QJsonValue next = reply.value(QLatin1String("next_before"));
  if (!next.isUndefined() && !next.isNull()) {
    page.nextBefore = json::asInt(next);
    if (!page.nextBefore) return std::nullopt;
  }
  return page;
}

}  // namespace zelvo
