#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace zelvo {

// A one-shot timer the realtime client runs its keep-alive and back-off on;
// tests put a manual clock in place of the event loop's timers.
class OneShotTimer {
 public:
  virtual ~OneShotTimer() = default;
  // Replaces a running countdown.
  virtual void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) = 0;
  virtual void cancel() = 0;
  virtual bool isActive() const = 0;
};

class TimerFactory {
 public:
  virtual ~TimerFactory() = default;
  virtual std::unique_ptr<OneShotTimer> createTimer() = 0;
};

// Timers of the UI event loop.
std::shared_ptr<TimerFactory> eventLoopTimers();

}  // namespace zelvo
