// A stand-in for `codex app-server --stdio` whose script is played by a test:
// it connects to the test's Unix socket (SCRIPTED_APP_SERVER_SOCKET), says who
// it is in a first line, then passes bytes both ways until either side ends.
// When the test hangs up it exits with status 3, as a crashing Codex would.
//   SCRIPTED_APP_SERVER_STUBBORN=1    ignores SIGTERM, SIGINT and SIGHUP
//   SCRIPTED_APP_SERVER_DESCENDANT=1  leaves a stubborn child in its group

#include <poll.h>  // ppoll needs _GNU_SOURCE, which g++ sets
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "CodexJSON.h"

namespace {

bool writeAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

CodexJSON textOrNull(const char* value) { return value ? CodexJSON(value) : CodexJSON(); }

volatile sig_atomic_t terminating = 0;
void onTerminate(int) { terminating = 1; }

// What the worker wrote before it stopped us still reaches the test, as it
// would reach a Codex that reads its input before it exits.
int drainAndExit(int peer) {
  char buffer[65536];
  pollfd p{STDIN_FILENO, POLLIN, 0};
  while (::poll(&p, 1, 0) == 1) {
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0 || !writeAll(peer, buffer, static_cast<size_t>(n))) break;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  struct sigaction action{};
  action.sa_handler = onTerminate;
  ::sigaction(SIGTERM, &action, nullptr);  // no SA_RESTART: poll returns
  if (std::getenv("SCRIPTED_APP_SERVER_STUBBORN")) {
    ::signal(SIGTERM, SIG_IGN);
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
  }
  pid_t descendant = 0;
  if (std::getenv("SCRIPTED_APP_SERVER_DESCENDANT")) {
    descendant = ::fork();
    if (descendant == 0) {
      ::signal(SIGTERM, SIG_IGN);
      ::close(STDIN_FILENO);
      ::close(STDOUT_FILENO);
      for (;;) ::pause();
    }
  }

  const char* path = std::getenv("SCRIPTED_APP_SERVER_SOCKET");
  if (!path) return 2;
  int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path, sizeof address.sun_path - 1);
  if (::connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return 2;

  CodexJSON::Array arguments;
  for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
  std::error_code ignored;
  const CodexJSON hello{{"hello", CodexJSON{{"argv", CodexJSON(arguments)},
                                            {"cwd", std::filesystem::current_path(ignored).native()},
                                            {"pid", static_cast<long long>(::getpid())},
                                            {"pgid", static_cast<long long>(::getpgrp())},
                                            {"descendant", static_cast<long long>(descendant)},
                                            {"managed", textOrNull(std::getenv("TOVIK_MANAGED_WORKER"))}}}};
  const std::string line = hello.encode() + "\n";
  if (!writeAll(peer, line.data(), line.size())) return 2;

  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {peer, POLLIN, 0}};
  char buffer[65536];
  // SIGTERM is let in only while waiting, so that it cannot slip in between
  // the check and the wait.
  sigset_t blocked, waiting;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &blocked, &waiting);
  sigdelset(&waiting, SIGTERM);
  for (;;) {
    if (terminating) return drainAndExit(peer);
    if (::ppoll(fds, 2, nullptr, &waiting) < 0) {
      if (errno == EINTR) continue;
      return 2;
    }
    if (fds[0].revents) {
      ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) return 0;  // the worker closed our input
      if (!writeAll(peer, buffer, static_cast<size_t>(n))) return 3;
    }
    if (fds[1].revents) {
      ssize_t n = ::read(peer, buffer, sizeof buffer);
      if (n <= 0) return 3;  // the test hung up: a crash
      if (!writeAll(STDOUT_FILENO, buffer, static_cast<size_t>(n))) return 0;
    }
  }
}
