/*
 * Simulated time for code that takes its timers from a factory: no real time passes, and callbacks
 * run inside advance() on the caller's stack. The clock and its timers share one State, which
 * holds the current time and a list where timers enter and remove themselves.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/realtime/realtime_timers.h"

namespace zelvo::test {

// Timers that run only when the test moves the clock on.
class ManualClock final : public TimerFactory {
 public:
  using ms = std::chrono::milliseconds;

  ManualClock() : _state(std::make_shared<State>()) {}

  std::unique_ptr<OneShotTimer> createTimer() override { return std::make_unique<Timer>(_state); }

  ms now() const { return _state->now; }

  // Runs every timer that falls due on the way, in the order they fall due.
  void advance(ms by) {
    // With timers due at 10 and 30, advance(50) from 0 runs them at now = 10 and 30, then ends at
    // 50. A callback that starts a timer due by 50 gets it run in the same call.
    const ms target = _state->now + by;
    for (;;) {
      // Searched afresh each round, since a callback may start, cancel or destroy timers. On equal
      // due times the one created first wins.
      Timer* next = nullptr;
      for (Timer* t : _state->timers)
        if (t->_active && t->_due <= target && (!next || t->_due < next->_due)) next = t;
      if (!next) break;
      _state->now = next->_due;
      // Disarmed and emptied before the call, so the callback may restart or destroy its own
      // timer.
      next->_active = false;
      auto callback = std::move(next->_callback);
      next->_callback = nullptr;
      if (callback) callback();
    }
    _state->now = target;
  }

  // When the next timer falls due (absolute), none when nothing runs.
  std::optional<ms> nextDue() const {
    std::optional<ms> due;
    for (const Timer* t : _state->timers)
      if (t->_active && (!due || t->_due < *due)) due = t->_due;
    return due;
  }
  std::optional<ms> untilNext() const {
    auto due = nextDue();
    if (!due) return std::nullopt;
    return *due - _state->now;
  }
  int activeCount() const {
    return int(std::count_if(_state->timers.begin(), _state->timers.end(), [](const Timer* t) { return t->_active; }));
  }

 private:
  class Timer;
  struct State {
    ms now{0};
    std::vector<Timer*> timers;
  };
  class Timer final : public OneShotTimer {
   public:
    explicit Timer(std::shared_ptr<State> state) : _state(std::move(state)) { _state->timers.push_back(this); }
    // The list holds raw pointers, so a timer must leave it before it dies.
    ~Timer() override { std::erase(_state->timers, this); }
    void start(ms delay, std::function<void()> onTimeout) override {
      // A negative delay counts as zero, which keeps the clock from running backwards.
      _due = _state->now + std::max(delay, ms(0));
      _callback = std::move(onTimeout);
      _active = true;
    }
    void cancel() override {
      _active = false;
      _callback = nullptr;
    }
    bool isActive() const override { return _active; }

    std::shared_ptr<State> _state;
    ms _due{0};
    bool _active = false;
    std::function<void()> _callback;
  };

  std::shared_ptr<State> _state;
};

}  // namespace zelvo::test
