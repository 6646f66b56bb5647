/*
 * Supplies the app-wide story clock, which reads time as milliseconds since its own construction
 * and takes its timers from the event loop timer factory.
 */
#include "features/stories/application/story_clock.h"

#include <QElapsedTimer>

namespace zelvo {

namespace {

class EventLoopStoryClock final : public StoryClock {
 public:
  // The elapsed timer must run before now() is called, because reading an unstarted QElapsedTimer
  // is undefined.
  EventLoopStoryClock() : _timers(eventLoopTimers()) { _elapsed.start(); }
  std::chrono::milliseconds now() const override { return std::chrono::milliseconds(_elapsed.elapsed()); }
  std::unique_ptr<OneShotTimer> createTimer() override { return _timers->createTimer(); }

 private:
  std::shared_ptr<TimerFactory> _timers;
  QElapsedTimer _elapsed;
};

}  // namespace

std::shared_ptr<StoryClock> eventLoopStoryClock() { return std::make_shared<EventLoopStoryClock>(); }

const Provider<StoryClock> storyClockProvider{"storyClockProvider", ProviderScope::App,
                                              [](ProviderContainer&) { return eventLoopStoryClock(); }};

}  // namespace zelvo
