#pragma once

#include <chrono>
#include <memory>

#include "core/providers/provider_container.h"
#include "core/realtime/realtime_timers.h"

namespace zelvo {

// The time the story player measures its six seconds on; tests move a manual
// one by hand.
class StoryClock {
 public:
  virtual ~StoryClock() = default;
  virtual std::chrono::milliseconds now() const = 0;
  virtual std::unique_ptr<OneShotTimer> createTimer() = 0;
};

// The event loop's timers and a monotonic clock.
std::shared_ptr<StoryClock> eventLoopStoryClock();

extern const Provider<StoryClock> storyClockProvider;

}  // namespace zelvo
