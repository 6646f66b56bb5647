#pragma once

#include <QtGlobal>

#include <qcoro/qcorotask.h>

#include "core/models/conversation.h"
#include "core/providers/provider_container.h"

namespace zelvo {

// The private chat with a user, for features below the chat list (search)
// that open one: the chat list's repository answers, and its feature defines
// the provider.
class PrivateChats {
 public:
  virtual ~PrivateChats() = default;
  // POST "/conversations/private" {"user_id"}: the chat, made when there is
  // none. Throws what the request threw.
  virtual QCoro::Task<Conversation> openPrivate(qint64 userId) = 0;
};

extern const Provider<PrivateChats> privateChatsProvider;

}  // namespace zelvo
