// How long one hook process takes from spawn to exit, beside /bin/true spawned
// the same way: with no app running, and with a live bridge answering.
//
//   bench_helper_hook                 runs the benchmarks
//   bench_helper_hook --serve HOME    serves HOME's bridge socket until killed
//                                     (the app for hook-startup.sh's hyperfine run)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ScriptedBridgePeer.h"

extern char** environ;

namespace {

const char* promptEvent =
    R"({"hook_event_name":"UserPromptSubmit","session_id":"sess-1","cwd":"/work","turn_id":"turn-1","prompt":"go"})";
const char* toolUseEvent =
    R"({"hook_event_name":"PostToolUse","session_id":"sess-1","cwd":"/work","turn_id":"turn-1","tool_name":"Bash",)"
    R"("tool_input":{"command":"make test","description":"Run the tests"},"tool_use_id":"call_1"})";

ScriptedBridgePeer::Reply answer(const ScriptedBridgePeer::Request& r) {
  if (r.operation == "hook" && r.payload["hook_event_name"] == CodexJSON("UserPromptSubmit")) {
    return ScriptedBridgePeer::Reply::ok(
        CodexJSON{{"context", "Tovik is connected to this Codex task (root sess-1, turn turn-1, revision 1)."},
                  {"capability", "cap"}});
  }
  return ScriptedBridgePeer::Reply::ok(CodexJSON{{"context", ""}, {"capability", nullptr}});
}

// Writes `event` to a file that every spawned process reads as its input.
std::string eventFile(const TestHome& home, const char* event) {
  std::string path = (home.path() / "event.json").native();
  std::ofstream(path) << event << "\n";
  return path;
}

// Spawns `program args` with HOME, the input file and standard output to
// `output`; returns the exit status.
int spawnAndWait(const char* program, std::vector<std::string> arguments, const std::string& home,
                 const std::string& input, const char* output = "/dev/null") {
  std::vector<std::string> environment{"HOME=" + home, "PATH=/usr/bin:/bin"};
  std::vector<char*> argv{const_cast<char*>(program)}, envp;
  for (auto& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid;
  int status = -1;
  if (::posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data()) == 0) ::waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

// The helper's one line for this set-up, to make sure the path measured is
// the one meant.
std::string hookOutput(const TestHome& home, const std::string& input) {
  std::string path = (home.path() / "out.json").native();
  spawnAndWait(HELPER_PATH, {"hook"}, home.path(), input, path.c_str());
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void spawnLoop(benchmark::State& state, const char* program, std::vector<std::string> arguments,
               const TestHome& home, const std::string& input) {
  for (auto _ : state) {
    if (spawnAndWait(program, arguments, home.path(), input) != 0) state.SkipWithError("non-zero exit");
  }
}

void BM_SpawnTrue(benchmark::State& state) {
  TestHome home;
  spawnLoop(state, "/bin/true", {}, home, eventFile(home, promptEvent));
}

void BM_HookNoApp(benchmark::State& state) {
  TestHome home;  // a bridge directory, but no token: the app never ran
  std::string input = eventFile(home, promptEvent);
  if (hookOutput(home, input) != "{}\n") state.SkipWithError("unexpected output");
  spawnLoop(state, HELPER_PATH, {"hook"}, home, input);
}

void BM_HookLiveBridge(benchmark::State& state, const char* event, const char* expected) {
  TestHome home;
  ScriptedBridgePeer peer(home, answer);
  std::string input = eventFile(home, event);
  if (hookOutput(home, input).find(expected) == std::string::npos) state.SkipWithError("unexpected output");
  spawnLoop(state, HELPER_PATH, {"hook"}, home, input);
}

int serve(const char* home) {
  std::filesystem::path bridge = CodexBridgePaths::forHome(home).directory;
  std::filesystem::create_directories(bridge);
  std::filesystem::permissions(bridge, std::filesystem::perms::owner_all);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  ::sigprocmask(SIG_BLOCK, &stop, nullptr);
  ScriptedBridgePeer peer(CodexBridgePaths::forHome(home), answer);
  int signal = 0;
  ::sigwait(&stop, &signal);
  return 0;
}

}  // namespace

BENCHMARK(BM_SpawnTrue)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HookNoApp)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_HookLiveBridge, prompt_with_context, promptEvent, "additionalContext")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_HookLiveBridge, tool_use_with_keys, toolUseEvent, "{}")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

namespace {

// The console report, followed by each hook case's ratio to the bare spawn.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      times_.emplace_back(run.benchmark_name(), run.GetAdjustedRealTime());
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    double spawn = 0;
    for (const auto& [name, time] : times_)
      if (name.starts_with("BM_SpawnTrue")) spawn = time;
    if (spawn <= 0) return;
    for (const auto& [name, time] : times_) {
      if (!name.starts_with("BM_SpawnTrue")) std::printf("%-60s %5.2f x /bin/true\n", name.c_str(), time / spawn);
    }
  }

 private:
  std::vector<std::pair<std::string, double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--serve") == 0) return serve(argv[2]);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
