#pragma once

#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <optional>

#include "core/models/conversation.h"
#include "core/models/user.h"

namespace zelvo {

// People and conversations that matched a search, each in the service's order.
struct SearchResults {
  QList<User> users;
  QList<Conversation> conversations;

  bool isEmpty() const { return users.isEmpty() && conversations.isEmpty(); }

  // From the reply's top level: "users" and "conversations" must both be
  // lists, and every element must parse; anything else gives none.
  static std::optional<SearchResults> fromJson(const QJsonObject& reply);
};

}  // namespace zelvo

Q_DECLARE_METATYPE(zelvo::SearchResults)
