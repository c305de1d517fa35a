#pragma once
// The processes a test starts (buses, daemons, players, the program under
// test) end with the test. Each one leads a process group of its own, so that
// whatever it starts in turn goes with it, and the kernel kills it when the
// thread that started it ends: also when the test crashes or is interrupted
// before any destructor runs. No Qt: PeerProcess.h does the same for QProcess.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace ProcessGroup {

// In a freshly forked child, before exec; `parent` is the test's pid, read
// before the fork. Async-signal-safe.
inline void adopt(pid_t parent) {
  ::setpgid(0, 0);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);  // the test ended before the line above took hold
}

// Ends the group `leader` leads and reaps the leader: SIGTERM to the whole
// group, up to `grace` seconds for the leader to end, then SIGKILL to what is
// left of the group. The leader stays a zombie until then, so its number
// cannot name another group meanwhile.
inline void stop(pid_t leader, double grace = 5) {
  if (leader <= 0) return;
  ::kill(-leader, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(grace);
  siginfo_t info{};
  while (std::chrono::steady_clock::now() < deadline) {
    info.si_pid = 0;
    if (::waitid(P_PID, id_t(leader), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == leader) break;
    ::usleep(20000);
  }
  ::kill(-leader, SIGKILL);
  ::waitpid(leader, nullptr, 0);
}

// Starts `args[0]` (a path) with `env` ("NAME=value"; the test's own when
// null) as an adopted child, after `inChild` (dup2 and the like; only
// async-signal-safe calls) has run in it. The child's pid, or -1.
template <typename InChild>
pid_t spawn(std::vector<std::string> args, std::vector<std::string>* env, InChild inChild) {
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  if (env) {
    for (auto& e : *env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  char** const environment = env ? envp.data() : environ;
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    adopt(parent);
    inChild();
    ::execve(argv[0], argv.data(), environment);
    ::_exit(127);
  }
  return pid;
}

inline pid_t spawn(std::vector<std::string> args, std::vector<std::string>* env = nullptr) {
  return spawn(std::move(args), env, [] {});
}

}  // namespace ProcessGroup
