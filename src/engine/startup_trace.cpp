#include "zelvo/engine/startup_trace.h"

#include <cstdio>
#include <cstdlib>

#ifdef __linux__
#include <time.h>
#include <unistd.h>
#endif

#include <QElapsedTimer>

namespace zelvo::engine {

namespace {

bool enabled() {
  static const bool on = std::getenv("ZELVO_STARTUP_TRACE") != nullptr;
  return on;
}

// Milliseconds the process had already run when the engine was loaded: the
// kernel keeps the start time in clock ticks since boot.
double msBeforeLoad() {
#ifdef __linux__
  std::FILE* f = std::fopen("/proc/self/stat", "r");
  if (!f) return 0;
  char buffer[1024];
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = '\0';
  const char* p = buffer;
  for (const char* q = buffer; *q; ++q)
    if (*q == ')') p = q;  // the command name may hold spaces or brackets
  unsigned long long start = 0;
  // Field 22 (starttime); p points at the ')' closing field 2.
  if (std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu",
                  &start) != 1)
    return 0;
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  const double nowMs = now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
  return nowMs - double(start) * 1000.0 / double(sysconf(_SC_CLK_TCK));
#else
  return 0;
#endif
}

struct Clock {
  QElapsedTimer timer;
  double offset = 0;
  Clock() {
    if (!enabled()) return;
    offset = msBeforeLoad();
    timer.start();
  }
};

Clock& clock() {
  static Clock c;
  return c;
}

// Started when the engine library is loaded, before main.
[[maybe_unused]] const bool g_started = (clock(), true);

}  // namespace

void traceStartup(const char* what) {
  if (!enabled()) return;
  const double ms = clock().offset + double(clock().timer.nsecsElapsed()) / 1e6;
  std::fprintf(stderr, "startup %8.1f ms  %s\n", ms, what);
  std::fflush(stderr);
}

}  // namespace zelvo::engine
