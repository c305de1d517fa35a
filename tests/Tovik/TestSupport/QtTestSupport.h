#pragma once
// The Qt application of a test process and waiting for the event loop.

#include <QApplication>
#include <QCoreApplication>
#include <functional>

#include "MonotonicClock.h"

// Created once per process, headless unless the test chose a platform.
inline QApplication& testApplication() {
  static int argc = 1;
  static char name[] = "tovik-test";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* app = new QApplication(argc, argv);
  return *app;
}

// Runs everything already queued on the event loop.
inline void drainEvents() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

// Runs the event loop until the condition holds or the deadline passes.
inline bool waitUntil(const std::function<bool()>& condition, double timeoutSeconds = 20) {
  const double deadline = MonotonicClock::now() + timeoutSeconds;
  while (!condition()) {
    if (MonotonicClock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}
