#pragma once

#include <memory>

#include "features/stories/application/story_clock.h"
#include "support/manual_clock.h"

namespace zelvo::test {

// The story player's clock, moved by the test.
class ManualStoryClock final : public StoryClock {
 public:
  std::chrono::milliseconds now() const override { return clock.now(); }
  std::unique_ptr<OneShotTimer> createTimer() override { return clock.createTimer(); }
  void advance(std::chrono::milliseconds by) { clock.advance(by); }

  ManualClock clock;
};

}  // namespace zelvo::test
