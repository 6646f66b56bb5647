#pragma once

#include <QObject>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace zelvo::detail {

class WaitNotifier : public QObject {
  Q_OBJECT
 signals:
  void done();
};

template <class T>
struct WaitState {
  using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
  std::optional<Value> value;
  std::exception_ptr error;
  bool finished = false;
  WaitNotifier notifier;
};

template <class T>
QCoro::Task<> runToState(QCoro::Task<T> task, std::shared_ptr<WaitState<T>> state) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      state->value = true;
    } else {
      state->value = co_await task;
    }
  } catch (...) {
    state->error = std::current_exception();
  }
  state->finished = true;
  emit state->notifier.done();
}

// Waits for a task at most `limit`. Nothing (an empty optional) when it did not
// finish in time; the task then runs on and its result is dropped. The task's
// own error is thrown again.
template <class T>
QCoro::Task<std::optional<typename WaitState<T>::Value>> boundedWait(QCoro::Task<T> task,
                                                                    std::chrono::milliseconds limit) {
  auto state = std::make_shared<WaitState<T>>();
  runToState<T>(std::move(task), state);
  if (!state->finished) co_await qCoro(&state->notifier, &WaitNotifier::done, limit);
  if (!state->finished) co_return std::nullopt;
  if (state->error) std::rethrow_exception(state->error);
  co_return std::move(state->value);
}

}  // namespace zelvo::detail
