#pragma once
// Times each iteration of a frame benchmark by hand and reports the median
// and the 99th percentile per frame, in microseconds: of the wall clock
// (p50_us, p99_us), and of the processor time of the whole process
// (p50_cpu_us, p99_cpu_us: Qt's raster engine hands large fills to its
// thread pool), which a busy machine that preempts the benchmark does not
// inflate.

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <vector>

namespace frame_timing {

inline double processCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

inline void report(benchmark::State& state, std::vector<double>& micros, const char* p50, const char* p99) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<size_t>(q * micros.size()))]; };
  state.counters[p50] = at(0.50);
  state.counters[p99] = at(0.99);
}

// One timed frame, never inlined: a profiler can collect these calls alone
// (callgrind --toggle-collect='*timedFrame*'), leaving out set-up and the
// untimed work between frames.
template <typename Body>
[[gnu::noinline]] void timedFrame(Body& body) {
  body();
}

}  // namespace frame_timing

// With FRAME_DUMP set to a path, each timed frame's wall and process times
// (microseconds) are written there in order: which frame of a cycle (an
// opening, a change of page) is the slow one.
// `between` runs before each frame, untimed: what the app does between
// frames (a change of state, work prepared for the next frames).
template <typename Between, typename Body>
void timedFrames(benchmark::State& state, Between between, Body body) {
  std::vector<double> micros, cpuMicros;
  micros.reserve(1 << 16);
  cpuMicros.reserve(1 << 16);
  for (auto _ : state) {
    between();
    const double cpuStart = frame_timing::processCpuMicros();
    const auto start = std::chrono::steady_clock::now();
    frame_timing::timedFrame(body);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(us / 1e6);
    if (micros.size() < micros.capacity()) {
      micros.push_back(us);
      cpuMicros.push_back(frame_timing::processCpuMicros() - cpuStart);
    }
  }
  if (const char* dump = getenv("FRAME_DUMP")) {
    FILE* f = fopen(dump, "w");
    if (f) {
      for (size_t i = 0; i < micros.size(); ++i) fprintf(f, "%zu %.1f %.1f\n", i, micros[i], cpuMicros[i]);
      fclose(f);
    }
  }
  frame_timing::report(state, micros, "p50_us", "p99_us");
  frame_timing::report(state, cpuMicros, "p50_cpu_us", "p99_cpu_us");
}

template <typename Body>
void timedFrames(benchmark::State& state, Body body) {
  timedFrames(state, [] {}, body);
}
