#pragma once

#include "core/providers/provider_container.h"

namespace zelvo {

// The application's container, for objects that QML creates and so cannot be
// handed one. The composition root sets it at start; it reads null before
// that, once the container has gone, and in programs that compose none.
ProviderContainer* appContainer();
void setAppContainer(ProviderContainer* container);

}  // namespace zelvo
