#pragma once

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>

namespace zelvo {

// co_await nextSignal(sender, &Sender::signal): resumes once, on the next
// emission, through a queued call. QCoro's own signal wait queues a
// resumption for every emission until the first is delivered, so a signal
// emitted twice in one go resumes the waiter a second time, into a frame
// that may have ended. Here the connection is dropped as the signal is
// emitted, and a waiter that goes first takes its queued call with it.
// A sender that is already gone does not suspend.
template <class Sender, class Signal>
class NextSignal {
 public:
  NextSignal(Sender* sender, Signal signal) : _sender(sender), _signal(signal) {}
  // Moved into the waiting frame before it suspends; never copied.
  NextSignal(NextSignal&&) noexcept = default;
  NextSignal(const NextSignal&) = delete;
  NextSignal& operator=(const NextSignal&) = delete;

  bool await_ready() const noexcept { return _sender.isNull(); }
  void await_suspend(std::coroutine_handle<> caller) {
    _context = std::make_unique<QObject>();
    QObject::connect(
        _sender.data(), _signal, _context.get(), [caller] { caller.resume(); },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
  }
  void await_resume() const noexcept {}

 private:
  QPointer<Sender> _sender;
  Signal _signal;
  std::unique_ptr<QObject> _context;
};

template <class Sender, class Signal>
NextSignal<Sender, Signal> nextSignal(Sender* sender, Signal signal) {
  return NextSignal<Sender, Signal>(sender, signal);
}

}  // namespace zelvo
