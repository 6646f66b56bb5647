#pragma once

#include <QtGlobal>

namespace zelvo {

class ProviderContainer;

// The home screen shows the list and the conversation side by side from
// this window width on (logical pixels), the list in a column of its own.
constexpr double kTwoColumnMinWidth = 900;
constexpr double kListColumnWidth = 320;

inline bool isTwoColumnWidth(double windowWidth) { return windowWidth >= kTwoColumnMinWidth; }

// The one way to open a conversation from anywhere. Closes every modal,
// sheet and popover; on a wide window makes sure "/chats" alone is shown
// (going there when another page is on top) and selects the conversation
// beside the list; on a narrow one shows "/chats" with "/chats/{id}" pushed
// above it, so back returns to the list.
void openConversationById(ProviderContainer& container, qint64 conversationId, double windowWidth);

// A window widened to two columns while a conversation page lies on top:
// "/chats" alone with that conversation selected beside the list. Returns
// whether it moved.
bool settleForWidth(ProviderContainer& container, double windowWidth);

}  // namespace zelvo
