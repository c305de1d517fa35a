#pragma once
// The one Qt core application of a benchmark process that needs an event
// loop but no display.

#include <QCoreApplication>

inline QCoreApplication& benchApplication() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  static auto* app = new QCoreApplication(argc, argv);
  return *app;
}
