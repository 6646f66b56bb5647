#pragma once

#include <exception>
#include <optional>
#include <type_traits>

#include <qcoro/qcorotask.h>

namespace zelvo::test {

// What a task ended with: its value or the error it threw.
template <class T>
struct Outcome {
  using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
  std::optional<Value> value;
  std::exception_ptr error;

  bool ok() const { return !error; }

  // The error as E, or none when it is another kind (or there is none).
  template <class E>
  std::optional<E> errorAs() const {
    if (!error) return std::nullopt;
    try {
      std::rethrow_exception(error);
    } catch (const E& e) {
      return e;
    } catch (...) {
    }
    return std::nullopt;
  }
};

namespace detail {
template <class T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task) {
  Outcome<T> outcome;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      outcome.value = true;
    } else {
      outcome.value = co_await task;
    }
  } catch (...) {
    outcome.error = std::current_exception();
  }
  co_return outcome;
}
}  // namespace detail

// Runs the event loop until the task ends; errors do not escape (QCoro's own
// waitFor would lose them and never return).
template <class T>
Outcome<T> awaitTask(QCoro::Task<T> task) {
  return QCoro::waitFor(detail::capture<T>(std::move(task)));
}

}  // namespace zelvo::test
