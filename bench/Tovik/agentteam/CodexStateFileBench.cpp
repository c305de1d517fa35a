// The state file metadata.json: its size and the time of one save (encode,
// write, fsync, rename) and of the read at start, for a typical team and at
// the caps. Every changed publication saves it on the hub's executor before
// the reply leaves, so its time adds to the latency of every changing
// bridge operation.
//
// At the caps: 24 idle roots kept by pruning plus 10 roots each with 12
// active workers (120 active workers, the most that pruning never drops),
// and the 80 ended workers pruning keeps: 34 roots and 200 workers. Every
// text at its longest: ids of 128 bytes, project and working directory of
// 4,095 bytes, roles of 40 characters, worktree paths of 4,096 characters,
// and every root switched to manual review. The same counts with ordinary
// texts (paths of a few dozen bytes) show what a full team usually costs.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "CodexHub.h"
#include "CodexState.h"
#include "CodexStateFile.h"
#include "CodexStateMetadata.h"

namespace {

namespace fs = std::filesystem;

struct Team {
  CodexState state;
  std::set<std::string> manualReviewRoots;
};

std::string padded(const std::string& head, size_t bytes, char fill) {
  return head.size() >= bytes ? head.substr(0, bytes) : head + std::string(bytes - head.size(), fill);
}

CodexRoot makeRoot(const std::string& id, const std::string& project, const std::string& directory) {
  return CodexRoot{.id = id,
                   .project = project,
                   .turnID = "019a1f3c-5b7e-7d21-9a43-2f1e0c9b1000",
                   .revision = 7,
                   .model = "gpt-5.1-codex-max",
                   .phase = "Working",
                   .lastActivity = CodexDate{786000000.123456},
                   .paused = false,
                   .workingDirectory = directory};
}

CodexWorker makeWorker(const std::string& id, const std::string& root, CodexWorkerPhase phase,
                       const std::string& worktree, size_t textBytes) {
  return CodexWorker{.id = id,
                     .rootID = root,
                     .role = std::string(40, 'r'),
                     .assignment = std::string(textBytes, 'a'),
                     .phase = phase,
                     .color = "#A8BCFF",
                     .progress = "Running the test suite",
                     .result = std::string(textBytes, 'x'),
                     .worktree = worktree,
                     .revision = 7,
                     .owned = true,
                     .approvalDescription = std::nullopt,
                     .approvalID = std::nullopt};
}

// One lead with three workers, as most sessions are.
Team typicalTeam() {
  const std::string project = "/home/ada/src/app";
  Team team{CodexState(project), {}};
  team.state.roots.push_back(makeRoot("019a1f3c-5b7e-7d21-9a43-2f1e0c9b0001", project, project));
  for (int w = 0; w < 3; ++w) {
    std::string id = "5F0C2B1E-8D3A-4C7B-9E61-00000000000" + std::to_string(w);
    team.state.workers.push_back(makeWorker(id, team.state.roots[0].id, CodexWorkerPhase::working,
                                            "/home/ada/.local/share/Tovik/Codex/Worktrees/" + id, 2000));
  }
  return team;
}

Team teamAtCaps(bool longestTexts = true) {
  auto text = [&](const std::string& head, size_t longest, char fill) {
    return longestTexts ? padded(head, longest, fill) : head;
  };
  const std::string project = text("/home/ada/src/", 4095, 'p') + (longestTexts ? "" : "app");
  Team team{CodexState(project), {}};
  for (int r = 0; r < 34; ++r) {
    const std::string id = text("019a1f3c-5b7e-7d21-9a43-2f1e0c9b" + std::to_string(1000 + r), 128, 'i');
    team.state.roots.push_back(makeRoot(id, project, project));
    team.manualReviewRoots.insert(id);
  }
  int n = 0;
  auto worker = [&](int root, CodexWorkerPhase phase) {
    const std::string id = text("5F0C2B1E-8D3A-4C7B-9E61-" + std::to_string(100000000000 + n++), 128, 'w');
    const std::string worktree = text("/home/ada/.local/share/Tovik/Codex/Worktrees/" + id, 4096, 't');
    team.state.workers.push_back(makeWorker(id, team.state.roots[root].id, phase, worktree, 16000));
  };
  for (int i = 0; i < 80; ++i) worker(i % 24, CodexWorkerPhase::ready);
  for (int r = 24; r < 34; ++r) {
    for (int w = 0; w < 12; ++w) worker(r, CodexWorkerPhase::working);
  }
  return team;
}

fs::path makeFolder() {
  char name[] = "/tmp/tovik-bench-XXXXXX";
  if (::mkdtemp(name) == nullptr) std::abort();
  return name;
}

void reportSize(benchmark::State& state, size_t bytes) {
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Building the record and its JSON text, without the disk.
void encode(benchmark::State& state, const Team& team) {
  size_t bytes = 0;
  for (auto _ : state) {
    std::string text = CodexStateMetadata::of(team.state, team.manualReviewRoots).encode();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  reportSize(state, bytes);
}

// The whole save as the hub does it: encode, write a new private file,
// fsync, rename over the old one.
void save(benchmark::State& state, const Team& team) {
  const fs::path folder = makeFolder();
  CodexStateFile file(folder / "metadata.json");
  const CodexStateMetadata metadata = CodexStateMetadata::of(team.state, team.manualReviewRoots);
  for (auto _ : state) file.save(metadata);
  reportSize(state, fs::file_size(file.path()));
  fs::remove_all(folder);
}

// The read at start: the whole file decoded into the record.
void load(benchmark::State& state, const Team& team) {
  const fs::path folder = makeFolder();
  CodexStateFile file(folder / "metadata.json");
  file.save(CodexStateMetadata::of(team.state, team.manualReviewRoots));
  for (auto _ : state) {
    auto metadata = file.load();
    if (!metadata) state.SkipWithError("the file did not load");
    benchmark::DoNotOptimize(metadata);
  }
  reportSize(state, fs::file_size(file.path()));
  fs::remove_all(folder);
}

void BM_StateFileEncode_Typical(benchmark::State& state) { encode(state, typicalTeam()); }
void BM_StateFileEncode_FullTeam(benchmark::State& state) { encode(state, teamAtCaps(false)); }
void BM_StateFileEncode_AtCaps(benchmark::State& state) { encode(state, teamAtCaps()); }
void BM_StateFileSave_Typical(benchmark::State& state) { save(state, typicalTeam()); }
void BM_StateFileSave_FullTeam(benchmark::State& state) { save(state, teamAtCaps(false)); }
void BM_StateFileSave_AtCaps(benchmark::State& state) { save(state, teamAtCaps()); }
void BM_StateFileLoad_FullTeam(benchmark::State& state) { load(state, teamAtCaps(false)); }
void BM_StateFileLoad_AtCaps(benchmark::State& state) { load(state, teamAtCaps()); }
BENCHMARK(BM_StateFileEncode_Typical);
BENCHMARK(BM_StateFileEncode_FullTeam);
BENCHMARK(BM_StateFileEncode_AtCaps);
BENCHMARK(BM_StateFileSave_Typical)->UseRealTime();
BENCHMARK(BM_StateFileSave_FullTeam)->UseRealTime();
BENCHMARK(BM_StateFileSave_AtCaps)->UseRealTime();
BENCHMARK(BM_StateFileLoad_FullTeam);
BENCHMARK(BM_StateFileLoad_AtCaps);

// A forced publication of a hub restored from a file at the caps: two
// snapshot builds, the reconcile of the review queue, the comparison and the
// save, as every changed bridge operation pays them.
void BM_HubPublication_AtCaps(benchmark::State& state) {
  const fs::path folder = makeFolder();
  const fs::path path = folder / "metadata.json";
  const Team team = teamAtCaps();
  CodexStateFile(path).save(CodexStateMetadata::of(team.state, team.manualReviewRoots));
  CodexHub hub(*team.state.project, path);
  if (hub.inspect([](const CodexHub& h) { return h.state().workers.size(); }).get() != 200) {
    state.SkipWithError("the state did not restore");
  }
  for (auto _ : state) hub.publish(true).get().wait();
  reportSize(state, fs::file_size(path));
  fs::remove_all(folder);
}
BENCHMARK(BM_HubPublication_AtCaps)->UseRealTime();

}  // namespace
