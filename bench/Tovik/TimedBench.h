#pragma once
// Times each run of a benchmark body on the monotonic clock and reports the
// median and 99th percentile in microseconds beside Google Benchmark's mean.
// Register the benchmark with UseManualTime().

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

inline void reportPercentiles(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<size_t>(q * micros.size()))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

template <typename Body>
void timed(benchmark::State& state, Body body) {
  std::vector<double> micros;
  micros.reserve(1 << 16);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body();
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(us / 1e6);
    if (micros.size() < micros.capacity()) micros.push_back(us);
  }
  reportPercentiles(state, micros);
}
