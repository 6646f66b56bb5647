/*
 * Collects test cases during static initialisation and runs them later in one loop. TEST_CASE adds
 * a body to a shared list, and the check macros add messages to a second list that belongs to the
 * case now running. runAll() therefore has to be called after static initialisation, and its
 * result can serve as the exit code.
 */
#pragma once

// A very small test runner: one line per case, then "N passed, M failed".
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace win32_test {

struct Case {
  std::string name;
  std::function<void()> body;
};

inline std::vector<Case>& cases() {
  // A function-local static is built on first use, so registrations in several source files work
  // whatever order their static objects are initialised in.
  static std::vector<Case> all;
  return all;
}

inline std::vector<std::string>& failures() {
  static std::vector<std::string> current;
  return current;
}

struct Registration {
  Registration(const char* name, std::function<void()> body) { cases().push_back({name, std::move(body)}); }
};

inline void fail(const char* file, int line, const std::string& what) {
  failures().push_back(std::string(file) + ":" + std::to_string(line) + ": " + what);
}

inline int runAll() {
  int passed = 0;
  int failed = 0;
  for (const auto& c : cases()) {
    // Emptied for each case, since a list still empty afterwards is what counts as a pass.
    failures().clear();
    c.body();
    if (failures().empty()) {
      ++passed;
      std::printf("PASS %s\n", c.name.c_str());
    } else {
      ++failed;
      std::printf("FAIL %s\n", c.name.c_str());
      for (const auto& f : failures()) std::printf("    %s\n", f.c_str());
    }
    // Flushed per case so that finished results are not lost if a later case crashes.
    std::fflush(stdout);
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
  return failed == 0 ? 0 : 1;
}

}  // namespace win32_test

#define WT_CONCAT2(a, b) a##b
#define WT_CONCAT(a, b) WT_CONCAT2(a, b)
// Declares the body, registers it, then opens its definition, so the braces after the macro become
// the body.
#define TEST_CASE(name)                                                                       \
  static void WT_CONCAT(test_body_, __LINE__)();                                              \
  static win32_test::Registration WT_CONCAT(test_reg_, __LINE__)(name, WT_CONCAT(test_body_, __LINE__)); \
  static void WT_CONCAT(test_body_, __LINE__)()

// A failed CHECK records the failure and lets the case go on.
#define CHECK(cond)                                                  \
  do {                                                               \
    if (!(cond)) win32_test::fail(__FILE__, __LINE__, "CHECK(" #cond ")"); \
  } while (0)

// Records the failure with a label (for table rows) and leaves the case on a false condition.
#define REQUIRE_MSG(cond, label)                                                                    \
  do {                                                                                              \
    if (!(cond)) {                                                                                  \
      win32_test::fail(__FILE__, __LINE__, std::string("REQUIRE(" #cond ") ") + std::string(label)); \
      return;                                                                                       \
    }                                                                                               \
  } while (0)

// Unlike REQUIRE_MSG this lets the case go on, so several table rows can fail in one run.
#define CHECK_MSG(cond, label)                                                                     \
  do {                                                                                             \
    if (!(cond)) win32_test::fail(__FILE__, __LINE__, std::string("CHECK(" #cond ") ") + std::string(label)); \
  } while (0)
