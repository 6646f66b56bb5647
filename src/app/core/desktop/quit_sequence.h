#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace zelvo::desktop {

using QuitStep = std::function<QCoro::Task<void>()>;

// Runs the steps in order, each given at most `limit`. A step that fails to
// start, fails or runs over is passed by; an overrunning one goes on by itself.
QCoro::Task<void> runQuitSteps(std::vector<QuitStep> steps, std::chrono::milliseconds limit);

namespace detail {

class StepNotifier : public QObject {
  Q_OBJECT
 signals:
  void finished();
};

}  // namespace detail

}  // namespace zelvo::desktop
