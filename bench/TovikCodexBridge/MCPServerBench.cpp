#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "CodexBridgePaths.h"
#include "CodexJSON.h"
#include "CodexSocketIO.h"
#include "MCPSession.h"

namespace {

class TemporaryHome {
 public:
  TemporaryHome() {
    char pattern[] = "/tmp/tovik-bench-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TemporaryHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Answers every bridge request with a team of `workers` workers, the way the
// application does: one connection, one frame each way.
class TeamBridge {
 public:
  TeamBridge(const std::string& home, int workers) : paths_(CodexBridgePaths::forHome(home)) {
    std::filesystem::create_directories(paths_.directory);
    std::filesystem::permissions(paths_.directory, std::filesystem::perms::owner_all);
    std::ofstream(paths_.token()) << std::string(64, 'b') << "\n";
    std::filesystem::permissions(paths_.token(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    CodexJSON::Array list;
    for (int i = 0; i < workers; ++i)
      list.push_back(CodexJSON{{"id", "w-" + std::to_string(i)}, {"role", "tester"}, {"phase", "working"},
                               {"revision", 1}, {"worktree", nullptr}, {"progress", "Running the tests"},
                               {"owned", true}});
    answer_ = CodexJSON{{"ok", true},
                        {"payload", CodexJSON{{"root", "root-1"}, {"turn", "turn-1"}, {"revision", 1},
                                              {"paused", false}, {"workers", std::move(list)}}}};
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, paths_.socket().c_str(), sizeof address.sun_path - 1);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0)
      throw std::runtime_error("cannot listen on the bridge socket");
    thread_ = std::thread([this] { serve(); });
  }
  ~TeamBridge() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }

 private:
  CodexBridgePaths paths_;
  CodexJSON answer_;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;

  void serve() {
    while (!stopping_) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      try {
        CodexSocketIO::receive(fd, 2);
        CodexSocketIO::send(answer_, fd, 2);
      } catch (const std::exception&) {
      }
      ::close(fd);
    }
  }
};

const std::string initialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
    "\n"
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
    "\n";

// From spawning the helper to holding its tool list, as Codex starts it.
void BM_StartupToToolsList(benchmark::State& state) {
  TemporaryHome home;
  for (auto _ : state) {
    MCPSession s(HELPER_PATH, home.path());
    s.write(initialize + R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})" "\n");
    s.readLine();
    auto tools = s.readLine();
    if (!tools || tools->find("tovik_steer") == std::string::npos) state.SkipWithError("no tool list");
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
  TemporaryHome home;
  TeamBridge bridge(home.path(), static_cast<int>(state.range(0)));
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
BENCHMARK(BM_TeamCallRoundTrip)->Arg(2)->Arg(12)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
