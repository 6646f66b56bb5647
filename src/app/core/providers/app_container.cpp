#include "core/providers/app_container.h"

#include <optional>

namespace zelvo {

namespace {
// Held as a handle: a container that goes reads as none.
std::optional<ProviderContainer::Ref> g_container;
}  // namespace

ProviderContainer* appContainer() { return g_container ? g_container->get() : nullptr; }

void setAppContainer(ProviderContainer* container) {
  if (container) g_container = container->ref();
  else g_container.reset();
}

}  // namespace zelvo
