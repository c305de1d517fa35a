/*
 * Times the helper spawned from HELPER_PATH and spoken to in newline-ended JSON-RPC messages: once
 * per process up to its tool list, and once per team call on a process kept running. Both cases
 * send the same handshake first, and the team call has a scripted bridge peer answering behind the
 * helper. Replies are matched to requests by order alone, so each request needs its own readLine
 * or later checks look at the wrong line.
 */
#include <benchmark/benchmark.h>

#include "CodexJSON.h"
#include "MCPSession.h"
#include "ScriptedBridgePeer.h"

namespace {

// Every bridge request is answered with a team of `workers` workers.
ScriptedBridgePeer::Script teamOf(int workers) {
  CodexJSON::Array list;
  for (int i = 0; i < workers; ++i)
    list.push_back(CodexJSON{{"id", "w-" + std::to_string(i)}, {"role", "tester"}, {"phase", "working"},
                             {"revision", 1}, {"worktree", nullptr}, {"progress", "Running the tests"},
                             {"owned", true}});
  CodexJSON team{{"root", "root-1"}, {"turn", "turn-1"}, {"revision", 1}, {"paused", false}, {"workers", list}};
  return [team](const ScriptedBridgePeer::Request&) { return ScriptedBridgePeer::Reply::ok(team); };
}

const std::string initialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
    "\n"
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
    "\n";

// From spawning the helper to holding its tool list, as Codex starts it.
void BM_StartupToToolsList(benchmark::State& state) {
  TestHome home;
  for (auto _ : state) {
    MCPSession s(HELPER_PATH, home.path());
    s.write(initialize + R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n");
    // The reply to `initialize`; the notification after it gets none, so the next line is the tool
    // list.
    s.readLine();
    auto tools = s.readLine();
    if (!tools || tools->find("tovik_steer") == std::string::npos) state.SkipWithError("no tool list");
    // Closing the input and waiting for the exit stay out of the measured time.
    state.PauseTiming();
    s.closeInput();
    s.wait();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartupToToolsList)->Unit(benchmark::kMillisecond)->UseRealTime();

// One `tovik_team` call on a running server: request line in, bridge
// exchange, result line out.
void BM_TeamCallRoundTrip(benchmark::State& state) {
  TestHome home;
  // Declared before the session, so it exists before the helper starts and is destroyed after it.
  ScriptedBridgePeer bridge(home, teamOf(static_cast<int>(state.range(0))));
  MCPSession s(HELPER_PATH, home.path());
  s.write(initialize);
  s.readLine();
  long id = 10;
  for (auto _ : state) {
    s.write(R"({"jsonrpc":"2.0","id":)" + std::to_string(++id) +
            R"(,"method":"tools/call","params":{"name":"tovik_team","arguments":{"root":"root-1","capability":"c"}}})"
            "\n");
    auto reply = s.readLine();
    if (!reply || reply->find("\"isError\":false") == std::string::npos) state.SkipWithError("team call failed");
  }
  s.closeInput();
  s.wait();
}
// The arguments are team sizes, 2 and 12 workers.
BENCHMARK(BM_TeamCallRoundTrip)->Arg(2)->Arg(12)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
