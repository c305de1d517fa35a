// The state machine at its caps (24 roots, 120 workers, 64 open reviews):
// applying one hook event, building the published snapshot, and the
// worker runtime's frequent start-control poll.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "BenchTurns.h"
#include "CodexState.h"

namespace {

const std::string kProject = "/home/ada/src/app";

std::string rootName(int i) { return "019a1f3c-5b7e-7d21-9a43-2f1e0c9b" + std::to_string(1000 + i); }

// Text sizes of the workers: what a lead usually writes and a worker returns,
// or the largest the limits allow.
struct Sizes {
  size_t assignment;
  size_t result;
};
constexpr Sizes kTypical{2000, 4000};
constexpr Sizes kLargest{16000, 64000};

// 24 roots with 5 workers each: per root two working, one queued, two ended
// with a result; 64 open reviews on the first root.
CodexState stateAtCaps(const std::shared_ptr<CodexFakeClock>& clock, Sizes sizes) {
  CodexState state(kProject, clock);
  for (int r = 0; r < 24; ++r) {
    state.hook({.event = "UserPromptSubmit", .root = rootName(r), .turn = turnAt(1000), .project = kProject,
                .model = "gpt-5-codex"});
  }
  const std::string assignment(sizes.assignment, 'a');
  const std::string result(sizes.result, 'r');
  for (int r = 0; r < 24; ++r) {
    for (int w = 0; w < 5; ++w) {
      std::string id = state.reserve(rootName(r), turnAt(1000), 1, "Tester " + std::to_string(w), assignment, false).id;
      if (w == 4) continue;
      state.claim(id);
      state.update(id, {.phase = CodexWorkerPhase::working,
                        .progress = "Running the test suite",
                        .worktree = "/home/ada/.local/share/Tovik/Codex/Worktrees/" + id});
      if (w >= 2) state.update(id, {.phase = CodexWorkerPhase::ready, .result = result});
    }
  }
  for (int i = 0; i < 64; ++i) {
    state.recordReview({.event = "PermissionRequest", .root = rootName(0), .turn = turnAt(1000), .project = kProject,
                        .tool = "Tool" + std::to_string(i), .key = std::string(64, 'a'), .exact = true});
  }
  return state;
}

// A hook event that passes every check and applies to its root's current
// turn: the common path of "Stop", "SubagentStop" and the like.
void BM_HookEventAtCaps(benchmark::State& bench) {
  auto clock = std::make_shared<CodexFakeClock>();
  CodexState state = stateAtCaps(clock, kTypical);
  uint64_t n = 0;
  const std::string root = rootName(12);
  const std::string turn = turnAt(1000);
  for (auto _ : bench) {
    state.hook({.event = "SubagentStop", .root = root, .turn = turn, .project = kProject, .model = "gpt-5-codex",
                .agent = "agent-" + std::to_string(n++)});
  }
  benchmark::DoNotOptimize(state.roots.data());
}
BENCHMARK(BM_HookEventAtCaps);

// A new prompt of a lead at the caps: turn ordering, review clean-up and the
// reassessment pause.
void BM_HookNewTurnAtCaps(benchmark::State& bench) {
  auto clock = std::make_shared<CodexFakeClock>();
  CodexState state = stateAtCaps(clock, kTypical);
  uint64_t time = 2000;
  const std::string root = rootName(12);
  for (auto _ : bench) {
    state.hook({.event = "UserPromptSubmit", .root = root, .turn = turnAt(time++), .project = kProject,
                .model = "gpt-5-codex"});
  }
  benchmark::DoNotOptimize(state.roots.data());
}
BENCHMARK(BM_HookNewTurnAtCaps);

// A new session beyond 24 roots: every event then prunes the roots.
void BM_HookSessionStartPrunes(benchmark::State& bench) {
  auto clock = std::make_shared<CodexFakeClock>();
  CodexState state = stateAtCaps(clock, kTypical);
  uint64_t n = 0;
  for (auto _ : bench) {
    state.hook({.event = "SessionStart", .root = "session-" + std::to_string(n++), .project = kProject,
                .model = "gpt-5-codex"});
  }
  benchmark::DoNotOptimize(state.roots.data());
}
BENCHMARK(BM_HookSessionStartPrunes);

void BM_SnapshotAtCaps(benchmark::State& bench) {
  auto clock = std::make_shared<CodexFakeClock>();
  const CodexState state = stateAtCaps(clock, bench.range(0) == 0 ? kTypical : kLargest);
  for (auto _ : bench) {
    CodexSnapshot snapshot = state.snapshot();
    benchmark::DoNotOptimize(snapshot.workers.data());
  }
  bench.SetLabel(bench.range(0) == 0 ? "typical texts" : "largest texts");
}
BENCHMARK(BM_SnapshotAtCaps)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What a publication without a change costs the hub: two snapshots and one
// comparison with the last one.
void BM_UnchangedPublicationAtCaps(benchmark::State& bench) {
  auto clock = std::make_shared<CodexFakeClock>();
  const CodexState state = stateAtCaps(clock, kTypical);
  const CodexSnapshot published = state.snapshot();
  for (auto _ : bench) {
    CodexSnapshot first = state.snapshot();
    CodexSnapshot second = state.snapshot();
    benchmark::DoNotOptimize(first.workers.data());
    benchmark::DoNotOptimize(second == published);
  }
}
BENCHMARK(BM_UnchangedPublicationAtCaps)->Unit(benchmark::kMicrosecond);

// The worker runtime's start-control poll: Arg(0) a running worker, Arg(1) a
// queued worker that waits because its root runs three.
void BM_ClaimAtCaps(benchmark::State& bench) {
  auto clock = std::make_shared<CodexFakeClock>();
  CodexState state = stateAtCaps(clock, kTypical);
  const std::string queued = state.workers.back().id;  // the last root's queued worker
  state.claim(queued);
  std::string polling = queued;
  if (bench.range(0) == 1) polling = state.reserve(rootName(23), turnAt(1000), 1, "Waiting", "Wait.", false).id;
  for (auto _ : bench) benchmark::DoNotOptimize(state.claim(polling));
  bench.SetLabel(bench.range(0) == 0 ? "running worker" : "waiting worker");
}
BENCHMARK(BM_ClaimAtCaps)->Arg(0)->Arg(1);

void BM_ExpireLeasesAtCaps(benchmark::State& bench) {
  auto clock = std::make_shared<CodexFakeClock>();
  CodexState state = stateAtCaps(clock, kTypical);
  for (auto _ : bench) state.expireLeases();
}
BENCHMARK(BM_ExpireLeasesAtCaps);

}  // namespace
