#pragma once

#include <QtGlobal>

#include <algorithm>
#include <coroutine>
#include <vector>

namespace zelvo {

// Coroutines waiting until their owner has reached a numbered step (a load
// applied, a sync round done). Each is resumed once a step numbered as it
// asked for or later is reached, or when the owner ends the list on its way
// out; co_await gives true for the former, false for the latter, and then the
// caller must touch nothing of the owner. A wait on the owner's own signal
// would instead stay suspended for ever once the owner is gone.
class SequenceWaits {
 public:
  class Wait {
   public:
    Wait(SequenceWaits& list, quint64 wanted) : _list(&list), _wanted(wanted) {}
    // A copy waits for the same step on its own (gcc copies an awaiter given
    // as an lvalue); only one that suspended is on the list.
    Wait(const Wait& other) : _list(other._list), _wanted(other._wanted) {}
    Wait& operator=(const Wait&) = delete;
    ~Wait() {
      if (_listed) std::erase(_list->_waits, this);
    }

    bool await_ready() noexcept {
      _reached = !_list->_ended && _list->_reached >= _wanted;
      return _reached || _list->_ended;
    }
    void await_suspend(std::coroutine_handle<> caller) {
      _caller = caller;
      _listed = true;
      _list->_waits.push_back(this);
    }
    bool await_resume() const noexcept { return _reached; }

   private:
    friend class SequenceWaits;
    SequenceWaits* _list;
    quint64 _wanted;
    std::coroutine_handle<> _caller;
    bool _listed = false;
    bool _reached = false;
  };

  SequenceWaits() = default;
  SequenceWaits(const SequenceWaits&) = delete;
  SequenceWaits& operator=(const SequenceWaits&) = delete;
  ~SequenceWaits() { end(); }

  // co_await waits.until(n): true once step n is reached, false if the list ended first.
  Wait until(quint64 step) { return Wait(*this, step); }

  // Resumes, in the order they began, those waiting for `step` or an earlier one.
  void reach(quint64 step) {
    _reached = std::max(_reached, step);
    resume(false);
  }
  // Resumes every waiter with false; later waits end at once. Call first
  // thing in the owner's destructor.
  void end() {
    _ended = true;
    resume(true);
  }
  bool ended() const { return _ended; }

 private:
  void resume(bool all) {
    std::vector<std::coroutine_handle<>> ready;
    std::erase_if(_waits, [&](Wait* wait) {
      if (!all && wait->_wanted > _reached) return false;
      wait->_reached = !all;
      wait->_listed = false;
      ready.push_back(wait->_caller);
      return true;
    });
    // A resumed caller may wait again or end the owner (and this list):
    // nothing of this is read from here on.
    for (std::coroutine_handle<> caller : ready) caller.resume();
  }

  std::vector<Wait*> _waits;
  quint64 _reached = 0;
  bool _ended = false;
};

}  // namespace zelvo
