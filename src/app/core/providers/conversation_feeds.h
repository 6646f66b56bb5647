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
  // The conversation's history went on the service: its feed loads afresh.
  virtual void reload(qint64 conversationId) = 0;
};

extern const Provider<ConversationFeeds> conversationFeedsProvider;

}  // namespace zelvo
