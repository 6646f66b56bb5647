#pragma once

// The deadlines of the tests. Every wait on a condition gives up after its
// deadline times one scale: 1 in the normal build, larger under the
// sanitizers (ZELVO_TEST_DEADLINE_SCALE, from tests/CMakeLists.txt), and
// whatever ZELVO_DEADLINE_SCALE says in the environment, for a slower
// machine still. A deadline is how long a wait may take on a loaded machine
// before it counts as never, not how fast something must be.
//
// Every test program includes this first (a forced include), so QtTest's
// QTRY_* macros scale theirs with nothing at the call site; waits that take
// a number of their own (QTest::qWaitFor, QSignalSpy::wait) pass deadline(ms).
#include <QtCore/qglobal.h>
#include <QtTest/qtestcase.h>

#include <chrono>

#ifndef ZELVO_TEST_DEADLINE_SCALE
#define ZELVO_TEST_DEADLINE_SCALE 1
#endif

namespace zelvo::test {

inline int deadlineScale() {
  static const int scale = [] {
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("ZELVO_DEADLINE_SCALE", &ok);
    return ok && fromEnvironment >= 1 ? fromEnvironment : ZELVO_TEST_DEADLINE_SCALE;
  }();
  return scale;
}

inline int deadline(int ms) { return ms * deadlineScale(); }
inline std::chrono::milliseconds deadline(std::chrono::milliseconds ms) { return ms * deadlineScale(); }

}  // namespace zelvo::test

// QtTest's own, but with the deadline scaled.
#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout)                                                        \
  const int qt_test_timeoutValue = ::zelvo::test::deadline(int(timeout));              \
  const int qt_test_step = qt_test_timeoutValue < 350 ? qt_test_timeoutValue / 7 + 1 : 50; \
  { QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step) }                          \
  QTRY_TIMEOUT_DEBUG_IMPL(expr, qt_test_timeoutValue, qt_test_step)
