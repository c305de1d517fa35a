#pragma once
// The main of an X11 check whose tests reach a private Xvfb through their
// own connections while Qt itself stays off the X server.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "CheckOutcome.h"
#include "QtTestSupport.h"
#include "WindowManagerProcess.h"
#include "XvfbServer.h"

// Starts the server (or skips the `check`), stores its display and runs the
// tests; with `windowManager` named ("openbox"), under that window manager,
// itself a client of the server.
inline int runChecksOnOwnXvfb(const char* check, std::string& display, int argc, char** argv,
                              const std::string& windowManager = {}) {
  int exitCode = 0;
  const auto x = XvfbServer::startForCheck(check, exitCode);
  if (!x) return exitCode;
  display = x->display();
  std::unique_ptr<WindowManagerProcess> wm;
  if (!windowManager.empty()) {
    ::setenv("DISPLAY", display.c_str(), 1);
    wm = WindowManagerProcess::startForCheck(windowManager, check, exitCode);
    if (exitCode != 0) return exitCode;
  }
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testApplication();
  ::testing::InitGoogleTest(&argc, argv);
  return runAllCases();
}
