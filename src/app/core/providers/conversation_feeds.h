#pragma once

#include <QtGlobal>

#include "core/providers/provider_container.h"

namespace zelvo {

// What the chat list asks of the conversation feeds without standing on the
// feature that shows them: that feature defines the provider, so the list
// only includes this.
class ConversationFeeds {
 public:
  virtual ~ConversationFeeds() = default;
  // The user's copy of the conversation went on the service (history
  // cleared, chat deleted, group left): what the client holds of it (feed,
  // pinned list, reply and edit selections, record) is dropped or fetched
  // afresh. Creates nothing that was not there.
  virtual void forget(qint64 conversationId) = 0;
};

extern const Provider<ConversationFeeds> conversationFeedsProvider;

}  // namespace zelvo
