#pragma once

#include "zelvo/engine/export.h"

namespace zelvo::engine {

// With ZELVO_STARTUP_TRACE set, prints "startup <ms since exec> <what>" to
// standard error; otherwise does nothing. Used to see where start-up goes.
ZELVO_ENGINE_EXPORT void traceStartup(const char* what);

}  // namespace zelvo::engine
