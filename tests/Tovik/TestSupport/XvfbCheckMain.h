#pragma once
// The main of an X11 check whose tests reach a private Xvfb through their
// own connections while Qt itself stays off the X server.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "CheckOutcome.h"
#include "QtTestSupport.h"
#include "XvfbServer.h"

// Starts the server (or skips the `check`), stores its display and runs the tests.
inline int runChecksOnOwnXvfb(const char* check, std::string& display, int argc, char** argv) {
  int exitCode = 0;
  const auto x = XvfbServer::startForCheck(check, exitCode);
  if (!x) return exitCode;
  display = x->display();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testApplication();
  ::testing::InitGoogleTest(&argc, argv);
  return runAllCases();
}
