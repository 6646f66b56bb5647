#include "features/groups/presentation/creation_support.h"

#include <QQuickItem>
#include <QVariant>

#include "core/widgets/overlays/overlays.h"
#include "features/chats/application/chats_controller.h"
#include "features/groups/data/groups_repository.h"

namespace zelvo {

GroupPageDeps GroupPageDeps::from(ProviderContainer& container) {
  GroupPageDeps deps;
  deps.groups = container.readShared(groupsRepositoryProvider);
  // Weak: a request that ends after sign-out reloads no list of the next session.
  std::weak_ptr<ChatsController> chats = container.readShared(chatsControllerProvider);
  deps.refreshChats = [chats] {
    if (auto c = chats.lock()) c->startRefresh();
  };
  deps.snack = [](const QString& text) {
    if (Overlays* overlays = Overlays::instance()) overlays->showSnackBar(text);
  };
  return deps;
}

void PageBoundState::attach(QQuickItem* page) {
  // Once the modal or sheet the page lies in starts closing, the page counts
  // as gone, though its closing transition still draws it.
  ModalScope* scope = page ? ModalScope::nearest(page) : nullptr;
  OverlayEntry* entry = scope ? scope->entry() : nullptr;
  if (!entry) return;
  if (entry->closing()) {
    close();
    return;
  }
  connect(entry, &OverlayEntry::closingChanged, this, [this, entry] {
    if (entry->closing()) close();
  });
}

QVariant conversationValue(const Conversation& c) { return QVariant::fromValue(c); }

}  // namespace zelvo
