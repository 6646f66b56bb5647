/*
 * Brings one conversation on view in the form the window's width calls for. Both entry points
 * dismiss the overlays before they navigate, then work through the shared router and the shared
 * selection. At 900 logical pixels or more the conversation is a selection over "/chats" alone;
 * below that it is a page pushed above it.
 */
#include "features/chats/application/open_conversation.h"

#include "core/navigation/router.h"
#include "core/widgets/overlays/overlays.h"
#include "features/chats/application/chats_providers.h"

namespace zelvo {

namespace {

QString chatsPath() { return QStringLiteral("/chats"); }

// The size counts as much as the path: "/chats" with "/chats/7" above it starts with the same
// entry but holds two, so it fails.
bool onlyChatsShown(const Router& router) {
  const QList<Location> stack = router.stack();
  return stack.size() == 1 && stack.first().path == chatsPath();
}

}  // namespace

void openConversationById(ProviderContainer& container, qint64 conversationId, double windowWidth) {
  if (Overlays* overlays = Overlays::instance()) overlays->dismissAll();
  Router& router = container.read(routerProvider);
  if (isTwoColumnWidth(windowWidth)) {
    // The selection shows only beside the list: get there first.
    if (!onlyChatsShown(router)) router.go(chatsPath());
    container.read(selectedConversationProvider).set(conversationId);
    return;
  }
  if (!onlyChatsShown(router)) router.go(chatsPath());
  router.push(chatsPath() + QLatin1Char('/') + QString::number(conversationId));
}

bool settleForWidth(ProviderContainer& container, double windowWidth) {
  // Asking exists() first means a width change never reads the router before there is one.
  if (!isTwoColumnWidth(windowWidth) || !container.exists(routerProvider)) return false;
  Router& router = container.read(routerProvider);
  const QList<Location> stack = router.stack();
  if (stack.isEmpty() || stack.last().page != QLatin1String("ConversationScreen") || stack.last().id <= 0)
    return false;
  const qint64 id = stack.last().id;
  if (Overlays* overlays = Overlays::instance()) overlays->dismissAll();
  container.read(selectedConversationProvider).set(id);
  router.go(chatsPath());
  return true;
}

}  // namespace zelvo
