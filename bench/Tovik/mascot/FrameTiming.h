#pragma once
// What the mascot's frame benchmarks share: an offscreen GUI application for
// painting, and the per-frame times reported as median and 99th percentile.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <vector>

#include "../FrameTiming.h"  // the shared percentiles
#include "RasterFills.h"

inline QGuiApplication& benchApplication() {
  static int argc = 1;
  static char name[] = "bench-mascot";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* a = new QGuiApplication(argc, argv);
  RasterFills::fillOnFewThreads();  // as the app draws
  return *a;
}

// Frame times in microseconds, sorted in place.
inline void reportPercentiles(benchmark::State& state, std::vector<double>& micros) {
  frame_timing::report(state, micros, "p50_us", "p99_us");
}
