#pragma once

#include <QJsonObject>
#include <QList>
#include <optional>

#include "core/models/message.h"

namespace zelvo {

// One page of a conversation's messages, newest first, as the service sent it.
struct MessagePage {
  QList<Message> messages;
  bool hasMore = false;                // "has_more"; false when absent or unreadable
  std::optional<qint64> nextBefore;    // "next_before": the `before` of the next older page

  // Empty only when "data" is not an array; messages without a readable id
  // are left out.
  static std::optional<MessagePage> fromJson(const QJsonObject& reply);
};

}  // namespace zelvo
