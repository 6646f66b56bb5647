#pragma once

#include <QJsonObject>
#include <QList>
#include <optional>

#include "core/models/message.h"

namespace zelvo {

// One page of a conversation's messages, newest first, as the service sent it.
struct MessagePage {
  QList<Message> messages;
  bool hasMore = false;                // "has_more"; false when absent or null
  std::optional<qint64> nextBefore;    // "next_before": the `before` of the next older page

  // Empty when "data" is not an array, an item does not parse, or a present
  // "has_more" / "next_before" has the wrong type.
  static std::optional<MessagePage> fromJson(const QJsonObject& reply);
};

}  // namespace zelvo
