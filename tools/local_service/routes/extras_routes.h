#pragma once

// Small helpers shared by the sticker, poll, topic, scheduled and story routes.

#include <optional>

#include "local_service/state/conversation_store.h"
#include "local_service/http.h"
#include "local_service/local_service.h"
#include "local_service/state/state.h"

namespace local_service::extras {

// A decimal path id; none for anything else (also 0 and negatives).
inline std::optional<qint64> pathId(const QString& text) {
  bool ok = false;
  const qint64 id = text.toLongLong(&ok);
  return ok && id > 0 ? std::optional<qint64>(id) : std::nullopt;
}

inline HttpResponse unauthenticated() { return HttpResponse::error(401, "Unauthenticated."); }
inline HttpResponse conversationNotFound() { return HttpResponse::error(404, "Чат не найден."); }

// The conversation of the path's first id when the user may read it.
inline DemoConversation* readableConversation(LocalService& service, const HttpRequest& request, qint64 userId) {
  const auto id = pathId(request.params.value(0));
  if (!id) return nullptr;
  ConversationStore& store = service.state().conversations;
  DemoConversation* c = store.conversation(*id);
  return c && store.canRead(*c, userId) ? c : nullptr;
}

// A JSON integer (no fraction); none for anything else.
inline std::optional<qint64> jsonInt(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double d = value.toDouble();
  const qint64 i = value.toInteger();
  return double(i) == d ? std::optional<qint64>(i) : std::nullopt;
}

}  // namespace local_service::extras
