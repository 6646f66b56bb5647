#pragma once

#include <QTemporaryDir>
#include <QtTest>

#include "zelvo/engine/view_controller.h"

namespace zelvo::test {

// The single-instance socket lives in the temporary folder (and the runtime
// folder): each test program keeps both private.
inline void usePrivateTemporaryFolder() {
  static QTemporaryDir tmp;
  qputenv("TMPDIR", tmp.path().toUtf8());
  qputenv("XDG_RUNTIME_DIR", tmp.path().toUtf8());
}

// Runs the test with the QApplication that the engine creates itself, as in
// the program.
template <class Test>
int runWithEngineApplication(int argc, char** argv) {
  Test test;
  zelvo::engine::dpiForPoint(0, 0);
  return QTest::qExec(&test, argc, argv);
}

}  // namespace zelvo::test
