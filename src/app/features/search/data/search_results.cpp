/*
 * Turns a search reply into typed lists or into nothing, so a caller can tell an unusable reply
 * from a search that matched nobody, which gives two empty lists.
 */
#include "features/search/data/search_results.h"

#include <QJsonArray>

#include "core/models/json_fields.h"

namespace zelvo {

std::optional<SearchResults> SearchResults::fromJson(const QJsonObject& reply) {
  const QJsonValue users = reply.value(QLatin1String("users"));
  const QJsonValue conversations = reply.value(QLatin1String("conversations"));
  if (!users.isArray() || !conversations.isArray()) return std::nullopt;
  return SearchResults{json::recordsFromJson<User>(users.toArray()),
                       json::recordsFromJson<Conversation>(conversations.toArray())};
}

}  // namespace zelvo
