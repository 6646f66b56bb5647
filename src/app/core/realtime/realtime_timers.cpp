/*
 * Implements the one-shot timers on QTimer, each with its own timer and pending callback, and
 * hands them out through one shared factory made on first use.
 */
#include "core/realtime/realtime_timers.h"

#include <QTimer>

namespace zelvo {

namespace {

class QtOneShotTimer final : public OneShotTimer {
 public:
  QtOneShotTimer() {
    _timer.setSingleShot(true);
    // Coarse timing lets Qt move a timeout by up to 5% to group wake-ups.
    _timer.setTimerType(Qt::CoarseTimer);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      // The callback may restart or destroy this timer.
      auto callback = std::move(_callback);
      // A moved-from function has unspecified content, so it is emptied explicitly, and before the
      // call, so that a callback set by a restart is kept.
      _callback = nullptr;
      if (callback) callback();
    });
  }
  void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override {
    _callback = std::move(onTimeout);
    _timer.start(delay);
  }
  void cancel() override {
    _timer.stop();
    _callback = nullptr;
  }
  bool isActive() const override { return _timer.isActive(); }

 private:
  QTimer _timer;
  std::function<void()> _callback;
};

class QtTimerFactory final : public TimerFactory {
 public:
  std::unique_ptr<OneShotTimer> createTimer() override { return std::make_unique<QtOneShotTimer>(); }
};

}  // namespace

std::shared_ptr<TimerFactory> eventLoopTimers() {
  static const auto factory = std::make_shared<QtTimerFactory>();
  return factory;
}

}  // namespace zelvo
