#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>
#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace zelvo {

// Runs work on the global thread pool and resumes the awaiting coroutine on
// the UI thread with its result (or its exception). For what would hold the
// window for more than a frame: decoding a long reply, building its records,
// starting the media stack. The work must touch no object of the UI thread.
template <typename Fn>
class RunAside {
 public:
  using Result = std::invoke_result_t<Fn&>;

  explicit RunAside(Fn fn) : _fn(std::move(fn)) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> resume) {
    QThreadPool::globalInstance()->start([this, resume] {
      try {
        if constexpr (std::is_void_v<Result>) _fn();
        else _result.emplace(_fn());
      } catch (...) {
        _error = std::current_exception();
      }
      QMetaObject::invokeMethod(qApp, [resume] { resume.resume(); }, Qt::QueuedConnection);
    });
  }
  Result await_resume() {
    if (_error) std::rethrow_exception(_error);
    if constexpr (!std::is_void_v<Result>) return std::move(*_result);
  }

 private:
  struct Nothing {};
  Fn _fn;
  std::conditional_t<std::is_void_v<Result>, std::optional<Nothing>, std::optional<Result>> _result;
  std::exception_ptr _error;
};

template <typename Fn>
RunAside<std::decay_t<Fn>> runAside(Fn&& fn) {
  return RunAside<std::decay_t<Fn>>(std::forward<Fn>(fn));
}

}  // namespace zelvo
