#pragma once
// Runs the built helper as Codex does: arguments, a home folder of the
// test's own, the event written to its standard input, its standard output
// and error collected.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "HelperEnvironment.h"
#include "MonotonicClock.h"

class HelperProcess {
 public:
  struct Result {
    std::string out;
    std::string err;
    int status = -1;  // as waitpid reports it
    double seconds = 0;
    bool exitedZero() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
  };

  // Starts `HELPER_PATH arguments...` with HOME set to `home` and the
  // variables of `environment` (an empty value removes a variable).
  HelperProcess(const std::vector<std::string>& arguments, const std::string& home,
                const std::map<std::string, std::string>& environment = {}) {
    ::signal(SIGPIPE, SIG_IGN);  // the helper may stop reading before we stop writing
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) {
      throw std::runtime_error("pipe2 failed");
    }
    std::vector<std::string> argv{HELPER_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::map<std::string, std::string> env = helperEnvironment(home);
    for (const auto& [k, v] : environment) {
      if (v.empty()) env.erase(k);
      else env[k] = v;
    }
    std::vector<std::string> envStrings = environmentStrings(env);

    std::vector<char*> argp, envp;
    for (auto& a : argv) argp.push_back(a.data());
    argp.push_back(nullptr);
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // Codex starts hooks with the default signal actions, whatever ours are.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, s);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    started_ = MonotonicClock::now();
    int r = ::posix_spawn(&pid_, HELPER_PATH, &actions, &attributes, argp.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (r != 0) throw std::runtime_error("posix_spawn failed");
    input_ = in[1];
    output_ = out[0];
    error_ = err[0];
  }

  ~HelperProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    closeInput();
    if (output_ >= 0) ::close(output_);
    if (error_ >= 0) ::close(error_);
  }
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  pid_t pid() const { return pid_; }

  void write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(input_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return;  // the helper stopped reading
      done += static_cast<size_t>(n);
    }
  }

  // Waits until the helper has read everything written to it so far.
  bool waitUntilInputRead(double seconds = 20) {
    const double deadline = MonotonicClock::now() + seconds;
    for (int unread = 0; ::ioctl(input_, FIONREAD, &unread) == 0;) {
      if (unread == 0) return true;
      if (MonotonicClock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;  // no pipe to ask
  }

  void closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
  }

  // Leaves the helper's standard output without a reader.
  void closeOutput() {
    if (output_ >= 0) ::close(output_);
    output_ = -1;
  }

  // Collects both outputs until the helper closes them, then its status.
  Result finish() {
    Result result;
    pollfd p[2] = {{output_, POLLIN, 0}, {error_, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = output_ >= 0 ? 2 : 1;
    while (open > 0) {
      if (::poll(p, 2, -1) < 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (p[i].fd < 0 || !p[i].revents) continue;
        char buffer[4096];
        ssize_t n = ::read(p[i].fd, buffer, sizeof buffer);
        if (n > 0) {
          sinks[i]->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
          p[i].fd = -1;
          --open;
        }
      }
    }
    ::waitpid(pid_, &result.status, 0);
    result.seconds = MonotonicClock::now() - started_;
    pid_ = -1;
    return result;
  }

  // One whole run: the input written at once and closed.
  static Result run(const std::vector<std::string>& arguments, const std::string& home, const std::string& input,
                    const std::map<std::string, std::string>& environment = {}) {
    HelperProcess process(arguments, home, environment);
    process.write(input);
    process.closeInput();
    return process.finish();
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1, error_ = -1;
  double started_ = 0;
};
