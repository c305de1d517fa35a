#pragma once
// The exit code of a check that runs several cases in one CTest test.

#include <gtest/gtest.h>

#include <cstdio>

#include "SkipExitCode.h"

// Runs the cases. A failure fails the check; otherwise a case that skipped
// (a peer missing) makes the whole check report Skipped, so a missing player
// or mock service never shows as a pass.
inline int runAllCases() {
  const int result = RUN_ALL_TESTS();
  const auto& tests = *::testing::UnitTest::GetInstance();
  if (result != 0 || tests.skipped_test_count() == 0) return result;
  std::fprintf(stderr, "%d of %d cases skipped: reporting the check as skipped.\n", tests.skipped_test_count(),
               tests.test_to_run_count());
  return skipExitCode;
}
