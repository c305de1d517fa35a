// The hub's memory over a long day: 100,000 lead-session turns spread over
// 1,000 sessions, each turn a prompt that gets its context and capability.
// Only 24 roots are kept, so what the hub holds must stay flat: the heap in
// use after the first tenth and at the end, and the growth per turn between.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchTurns.h"
#include "CodexHub.h"

namespace {

namespace fs = std::filesystem;

size_t heapInUse() { return mallinfo2().uordblks; }

void BM_HubMemoryOverManyTurns(benchmark::State& state) {
  constexpr int sessions = 1000;
  constexpr int turnsPerSession = 100;
  const std::string project = fs::temp_directory_path().string();
  for (auto _ : state) {
    CodexHub hub(project, std::nullopt);
    uint64_t clock = 1'750'000'000'000;
    size_t afterFirstTenth = 0;
    for (int s = 0; s < sessions; ++s) {
      const std::string session = "019a1f3c-5b7e-7d21-9a43-" + std::to_string(100'000'000'000 + s);
      for (int t = 0; t < turnsPerSession; ++t) {
        const CodexJSON payload{{"hook_event_name", "UserPromptSubmit"}, {"session_id", session},
                                {"turn_id", turnAt(++clock)},          {"cwd", project},
                                {"model", "gpt-5-codex"}};
        benchmark::DoNotOptimize(hub.handle("hook", payload));
      }
      if (s + 1 == sessions / 10) afterFirstTenth = heapInUse();
    }
    const size_t atEnd = heapInUse();
    state.counters["heap_after_10k_turns_kb"] = static_cast<double>(afterFirstTenth) / 1024;
    state.counters["heap_after_100k_turns_kb"] = static_cast<double>(atEnd) / 1024;
    state.counters["growth_bytes_per_turn"] =
        (static_cast<double>(atEnd) - static_cast<double>(afterFirstTenth)) / (0.9 * sessions * turnsPerSession);
    state.counters["capabilities"] = static_cast<double>(hub.capabilities().size());
    state.counters["roots_with_seen_turns"] = static_cast<double>(hub.state().seenTurns.size());
  }
}
BENCHMARK(BM_HubMemoryOverManyTurns)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
