// The `hook` operation over the real bridge socket, as the helper sends it:
// one new connection, one request frame, one reply frame per event, served by
// the bridge server and the hub with a thread standing in for the main thread
// that applies every published snapshot. Codex gives a hook one second.

#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "CodexBridgeServer.h"
#include "BenchTurns.h"
#include "CodexHub.h"
#include "CodexSocketIO.h"

namespace {

namespace fs = std::filesystem;

// Applies snapshots in order on its own thread, like the main thread.
class SnapshotApplier {
 public:
  SnapshotApplier() : thread_([this] { run(); }) {}
  ~SnapshotApplier() {
    {
      std::lock_guard guard(mutex_);
      quitting_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  CodexHub::OnChange binding() {
    return [this](const CodexSnapshot& snapshot) {
      std::promise<void> applied;
      auto future = applied.get_future();
      {
        std::lock_guard guard(mutex_);
        queue_.emplace_back(snapshot, std::move(applied));
      }
      changed_.notify_all();
      return future;
    };
  }

 private:
  void run() {
    std::unique_lock guard(mutex_);
    for (;;) {
      changed_.wait(guard, [&] { return quitting_ || !queue_.empty(); });
      if (quitting_) return;
      auto item = std::move(queue_.front());
      queue_.pop_front();
      last_ = std::move(item.first);
      item.second.set_value();
    }
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<CodexSnapshot, std::promise<void>>> queue_;
  CodexSnapshot last_;
  bool quitting_ = false;
  std::thread thread_;
};

fs::path makeHome() {
  char name[] = "/tmp/tovik-bench-XXXXXX";
  if (!::mkdtemp(name)) std::abort();
  fs::create_directories(fs::path(name) / "project");
  return name;
}

struct Bridge {
  fs::path home = makeHome();
  std::string project = (home / "project").string();
  SnapshotApplier main;
  CodexHub hub{project, CodexBridgePaths::forHome(home).metadata()};
  CodexBridgeServer server{CodexBridgePaths::forHome(home),
                           [this](const CodexBridgeRequest& r) { return hub.handle(r.operation, r.payload); }};

  Bridge() {
    hub.setOnChange(main.binding()).get();
    hub.publish(true).get().wait();
  }
  ~Bridge() {
    server.stop();
    std::error_code ec;
    fs::remove_all(home, ec);
  }

  CodexJSON event(const std::string& name, const std::string& session, const std::string& turn) const {
    return CodexJSON{{"hook_event_name", name}, {"session_id", session}, {"turn_id", turn}, {"cwd", project},
                     {"model", "gpt-5-codex"}};
  }

  // One exchange as the helper makes it.
  CodexJSON hook(const CodexJSON& payload) const {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, server.paths().socket().c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      throw std::runtime_error("connect failed");
    }
    CodexSocketIO::send(CodexJSON{{"operation", "hook"}, {"token", server.token()}, {"payload", payload}}, fd, 2);
    CodexJSON reply = CodexSocketIO::receive(fd, 2);
    ::close(fd);
    if (reply["ok"] != CodexJSON(true)) throw std::runtime_error("hook refused: " + reply.encode());
    return reply;
  }
};

Bridge& bridge() {
  static Bridge shared;
  return shared;
}

// A permission-review completion of the lead session: traced and recorded,
// but the published snapshot stays the same.
CodexJSON completion(const std::string& session, const std::string& turn) {
  CodexJSON payload = bridge().event("PostToolUse", session, turn);
  auto& object = *payload.objectValue();
  object["tool_name"] = "Bash";
  object["review_key"] = std::string(64, 'a');
  object["_trace_usable"] = true;
  return payload;
}

void reportLatencies(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[std::min(micros.size() - 1, static_cast<size_t>(q * micros.size()))]; };
  // With several threads: the mean of the threads' own figures.
  state.counters["p50_us"] = benchmark::Counter(at(0.50), benchmark::Counter::kAvgThreads);
  state.counters["p99_us"] = benchmark::Counter(at(0.99), benchmark::Counter::kAvgThreads);
  state.counters["max_us"] = benchmark::Counter(micros.back(), benchmark::Counter::kAvgThreads);
}

// Hook events of one lead session whose turn is already known, so each
// reply changes nothing that is published.
void timeUnchangedHooks(benchmark::State& state, const std::string& session, uint64_t turnMillis) {
  Bridge& b = bridge();
  const std::string turn = turnAt(turnMillis);
  b.hook(b.event("UserPromptSubmit", session, turn));
  const CodexJSON payload = completion(session, turn);
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(b.hook(payload));
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  reportLatencies(state, micros);
  state.SetItemsProcessed(state.iterations());
}

// One client; every event changes nothing that is published.
void BM_HookRoundTrip_Unchanged(benchmark::State& state) {
  timeUnchangedHooks(state, "bench-unchanged", 1'750'000'000'000);
}
BENCHMARK(BM_HookRoundTrip_Unchanged)->UseRealTime();

// One client; every event is a new prompt, so every reply waits until the
// main thread has applied a new snapshot.
void BM_HookRoundTrip_NewTurn(benchmark::State& state) {
  Bridge& b = bridge();
  static uint64_t clock = 1'760'000'000'000;
  const std::string session = "bench-prompts";
  std::vector<double> micros;
  for (auto _ : state) {
    CodexJSON payload = b.event("UserPromptSubmit", session, turnAt(++clock));
    auto start = std::chrono::steady_clock::now();
    CodexJSON reply = b.hook(payload);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    if (reply["payload"]["capability"].isNull()) state.SkipWithError("no context");
  }
  reportLatencies(state, micros);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HookRoundTrip_NewTurn)->UseRealTime();

// The yardstick: the same exchange with a server whose handler does nothing,
// so the difference to the runs above is the hub's share.
void BM_BridgeRoundTrip_EmptyHandler(benchmark::State& state) {
  fs::path home = makeHome();
  CodexBridgeServer server(CodexBridgePaths::forHome(home), [](const CodexBridgeRequest&) { return CodexJSON(); });
  const std::string socketPath = server.paths().socket();
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) std::abort();
    CodexSocketIO::send(CodexJSON{{"operation", "hook"}, {"token", server.token()}, {"payload", nullptr}}, fd, 2);
    benchmark::DoNotOptimize(CodexSocketIO::receive(fd, 2));
    ::close(fd);
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  reportLatencies(state, micros);
  server.stop();
  std::error_code ec;
  fs::remove_all(home, ec);
}
BENCHMARK(BM_BridgeRoundTrip_EmptyHandler)->UseRealTime();

// Sixteen concurrent clients, each its own lead session, as many hook
// processes at once; items per second is the bridge's throughput.
void BM_HookThroughput(benchmark::State& state) {
  timeUnchangedHooks(state, "bench-concurrent-" + std::to_string(state.thread_index()), 1'770'000'000'000);
}
BENCHMARK(BM_HookThroughput)->Threads(1)->Threads(16)->UseRealTime();

}  // namespace
