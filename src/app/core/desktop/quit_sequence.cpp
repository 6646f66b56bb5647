#include "core/desktop/quit_sequence.h"

#include <memory>

#include <qcoro/qcorosignal.h>

namespace zelvo::desktop {

namespace {

struct StepState {
  bool finished = false;
  detail::StepNotifier notifier;
};

// Owns the step while it runs, so a step that outlives its wait keeps what it captured.
QCoro::Task<void> runStep(QuitStep step, std::shared_ptr<StepState> state) {
  try {
    co_await step();
  } catch (...) {
  }
  state->finished = true;
  emit state->notifier.finished();
}

}  // namespace

QCoro::Task<void> runQuitSteps(std::vector<QuitStep> steps, std::chrono::milliseconds limit) {
  for (QuitStep& step : steps) {
    auto state = std::make_shared<StepState>();
    runStep(std::move(step), state);
    if (!state->finished) co_await qCoro(&state->notifier, &detail::StepNotifier::finished, limit);
  }
}

}  // namespace zelvo::desktop
