#pragma once
// The helper running as Codex's MCP server: `HELPER_PATH mcp` with its own
// home folder, lines written to its standard input and read from its standard
// output as they come, each wait bounded by a deadline.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "HelperEnvironment.h"
#include "MonotonicClock.h"

class MCPSession {
 public:
  MCPSession(const std::string& helper, const std::string& home,
             const std::map<std::string, std::string>& environment = {}) {
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe2 failed");
    std::map<std::string, std::string> env = helperEnvironment(home);
    for (const auto& [k, v] : environment) env[k] = v;
    std::vector<std::string> envStrings = environmentStrings(env);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = helper, mode = "mcp";
    char* argv[] = {program.data(), mode.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Codex starts its servers with default signal actions and nothing blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGTERM, SIGINT}) sigaddset(&defaults, s);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int r = ::posix_spawn(&pid_, helper.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    if (r != 0) throw std::runtime_error("posix_spawn failed");
  }

  ~MCPSession() {
    closeInput();
    closeOutput();
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  MCPSession(const MCPSession&) = delete;
  MCPSession& operator=(const MCPSession&) = delete;

  pid_t pid() const { return pid_; }

  // Writes `text` whole (add the line feed yourself).
  bool write(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(input_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  // The next line without its line feed; nothing at end of output or when
  // none comes within `seconds`.
  std::optional<std::string> readLine(double seconds = 30) {
    const double deadline = MonotonicClock::now() + seconds;
    for (;;) {
      const size_t newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        return line;
      }
      const double left = deadline - MonotonicClock::now();
      if (left <= 0 || output_ < 0) return std::nullopt;
      pollfd p{output_, POLLIN, 0};
      const int ready = ::poll(&p, 1, std::max(1, static_cast<int>(left * 1000)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return std::nullopt;
      char chunk[65536];
      const ssize_t n = ::read(output_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }
  // Stops reading: later replies hit a closed pipe.
  void closeOutput() {
    if (output_ >= 0) ::close(output_);
    output_ = -1;
  }
  void signal(int number) { ::kill(pid_, number); }

  // The waitpid status once the helper ended, or nothing after `seconds`.
  std::optional<int> wait(double seconds = 30) {
    const double deadline = MonotonicClock::now() + seconds;
    for (;;) {
      int status = 0;
      const pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        waited_ = true;
        return status;
      }
      if (MonotonicClock::now() >= deadline) return std::nullopt;
      ::usleep(2000);
    }
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  bool waited_ = false;
  std::string buffer_;
};
