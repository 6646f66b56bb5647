/*
 * Supplies search with the event loop's timers through an app-scoped provider that can be
 * replaced.
 */
#include "features/search/application/search_timers.h"

namespace zelvo {

const Provider<TimerFactory> searchTimersProvider{"searchTimersProvider", ProviderScope::App,
                                                  [](ProviderContainer&) { return eventLoopTimers(); }};

}  // namespace zelvo
