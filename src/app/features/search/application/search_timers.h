#pragma once

#include "core/providers/provider_container.h"
#include "core/realtime/realtime_timers.h"

namespace zelvo {

// The timers that debounce typing in the search fields: the event loop's,
// or a manual clock in tests.
extern const Provider<TimerFactory> searchTimersProvider;

}  // namespace zelvo
