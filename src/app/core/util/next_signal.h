#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>

namespace zelvo {

namespace detail {

template <class Signal>
struct SignalArguments;
template <class C, class... Args>
struct SignalArguments<void (C::*)(Args...)> {
  using Tuple = std::tuple<std::remove_cvref_t<Args>...>;
};

}  // namespace detail

// co_await nextSignal(sender, &Sender::signal[, limit]): waits for the
// signal's next emission and gives its arguments as a tuple, or nothing
// (an empty optional) when the sender went first, was gone already, or the
// limit passed. The caller handles nothing: a wait whose sender goes ends,
// it is never left suspended for ever; after that the caller touches
// nothing of the sender.
//
// It resumes once. After an emission or the limit, through a queued call,
// never inside the emission: QCoro's own signal wait queues a resumption for
// every emission until the first is delivered, so a signal emitted twice in
// one go resumes the waiter a second time, into a frame that may have ended.
// Here the first outcome drops the connections and queues the one
// resumption; a waiter that goes first takes that queued call with it.
// After the sender's end, there and then: QCoro's connection goes with the
// sender and nothing resumes its waiter, and a queued call might never be
// delivered either (the sender gone at the program's exit).
template <class Sender, class Signal>
class NextSignal {
 public:
  using Arguments = typename detail::SignalArguments<Signal>::Tuple;
  using Result = std::optional<Arguments>;

  NextSignal(Sender* sender, Signal signal, std::chrono::milliseconds limit)
      : _sender(sender), _signal(signal), _limit(limit) {}
  // Moved into the waiting frame before it suspends; never copied.
  NextSignal(NextSignal&&) noexcept = default;
  NextSignal(const NextSignal&) = delete;
  NextSignal& operator=(const NextSignal&) = delete;

  bool await_ready() const noexcept { return _sender.isNull(); }
  void await_suspend(std::coroutine_handle<> caller) {
    _caller = caller;
    _context = std::make_unique<QObject>();
    _emitted = connectEmission(static_cast<Arguments*>(nullptr));
    _destroyed = QObject::connect(_sender.data(), &QObject::destroyed, _context.get(),
                                  [this] { end(Result(), Qt::DirectConnection); });
    if (_limit.count() >= 0) QTimer::singleShot(_limit, _context.get(), [this] { end(Result()); });
  }
  Result await_resume() noexcept { return std::move(_result); }

 private:
  template <class... Args>
  QMetaObject::Connection connectEmission(std::tuple<Args...>*) {
    return QObject::connect(_sender.data(), _signal, _context.get(),
                            [this](const Args&... args) { end(Result(std::in_place, args...)); });
  }

  void end(Result result, Qt::ConnectionType resumption = Qt::QueuedConnection) {
    if (_ended) return;
    _ended = true;
    _result = std::move(result);
    QObject::disconnect(_emitted);
    QObject::disconnect(_destroyed);
    if (resumption == Qt::DirectConnection) {
      _caller.resume();  // this awaiter may be gone from here on
      return;
    }
    QMetaObject::invokeMethod(
        _context.get(), [caller = _caller] { caller.resume(); }, Qt::QueuedConnection);
  }

  QPointer<Sender> _sender;
  Signal _signal;
  std::chrono::milliseconds _limit;
  std::coroutine_handle<> _caller;
  std::unique_ptr<QObject> _context;
  QMetaObject::Connection _emitted;
  QMetaObject::Connection _destroyed;
  Result _result;
  bool _ended = false;
};

template <class Sender, class Signal>
NextSignal<Sender, Signal> nextSignal(Sender* sender, Signal signal,
                                      std::chrono::milliseconds limit = std::chrono::milliseconds(-1)) {
  return NextSignal<Sender, Signal>(sender, signal, limit);
}

}  // namespace zelvo
