/*
 * Starts child processes and supplies the pipe, write and environment helpers around that. A
 * Request is checked first, then turned into file actions, spawn attributes and two
 * null-terminated string lists, and only then given to posix_spawn, so a refused request starts
 * nothing. The child sees standard input and output from the request, a null standard error, and
 * no other descriptor. No state is kept between calls, and failures come back as return values,
 * not exceptions.
 */
#include "CodexSpawn.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

extern char** environ;

namespace CodexSpawn {
namespace {

// Keeps a pipe end away from 0, 1 and 2, so that the child's descriptor
// moves can never overwrite one another.
bool raise(int& fd) {
  if (fd > STDERR_FILENO) return true;
  // F_DUPFD_CLOEXEC takes the lowest free number from 3 up and keeps close-on-exec set. With fd 1
  // and 3 free, the end moves to 3 and 1 is closed. On failure fd is left open and unchanged.
  int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (moved < 0) return false;
  ::close(fd);
  fd = moved;
  return true;
}

// Ties destroy to scope, so that the early returns in spawn release the action list too.
struct FileActions {
  posix_spawn_file_actions_t value;
  FileActions() { posix_spawn_file_actions_init(&value); }
  ~FileActions() { posix_spawn_file_actions_destroy(&value); }
};

struct Attributes {
  posix_spawnattr_t value;
  Attributes() { posix_spawnattr_init(&value); }
  ~Attributes() { posix_spawnattr_destroy(&value); }
};

bool validEnvironmentName(const std::string& name) {
  return !name.empty() && name.find('=') == std::string::npos && name.find('\0') == std::string::npos;
}

bool hasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace

std::optional<Pipe> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
  if (!raise(fds[0]) || !raise(fds[1])) return std::nullopt;
  return pipe;
}

void closeDescriptor(int& fd) {
  // The -1 makes a second call harmless, where closing the same number twice could hit a
  // descriptor opened in between.
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool setNonBlocking(int fd) {
  // The present flags are read first so that setting O_NONBLOCK keeps the others. The flag belongs
  // to the open file description, so duplicates of fd become non-blocking too.
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

int spawn(const Request& request, pid_t& pid) {
  // A name with "=" or a text with a zero byte would reach the child changed.
  for (const auto& [name, value] : request.environment)
    if (!validEnvironmentName(name) || hasNul(value)) return EINVAL;
  for (const auto& argument : request.arguments)
    if (hasNul(argument)) return EINVAL;
  // 0 makes the child lead a new group, and a number above 1 names an existing group to join.
  if (request.processGroup < 0 || request.processGroup == 1) return EINVAL;

  FileActions actions;
  // The actions run in the child in the order added. Input is moved first, so a standardOutput of
  // 0 would already be overwritten; callers pass descriptors above 2.
  int rc = posix_spawn_file_actions_adddup2(&actions.value, request.standardInput, STDIN_FILENO);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions.value, request.standardOutput, STDOUT_FILENO);
  if (rc == 0) rc = posix_spawn_file_actions_addopen(&actions.value, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The directory changes before the program is executed, so a relative executable path is
  // resolved from the new directory.
  if (rc == 0 && request.directory)
    rc = posix_spawn_file_actions_addchdir_np(&actions.value, request.directory->c_str());
  // Must stay last: it closes everything from 3 up, including the originals of the two descriptors
  // just duplicated.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions.value, STDERR_FILENO + 1);
  if (rc != 0) return rc;

  Attributes attributes;
  // An exec keeps the blocked mask and ignored signals of the parent. Without this reset the child
  // could start deaf to a signal such as SIGTERM.
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigfillset(&defaults);
  // The actions of these two signals cannot be changed, so they are left out of the set.
  sigdelset(&defaults, SIGKILL);
  sigdelset(&defaults, SIGSTOP);
  rc = posix_spawnattr_setflags(&attributes.value,
                                POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attributes.value, &none);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attributes.value, &defaults);
  if (rc == 0) rc = posix_spawnattr_setpgroup(&attributes.value, request.processGroup);
  if (rc != 0) return rc;

  std::vector<std::string> argumentTexts;
  argumentTexts.reserve(request.arguments.size() + 1);
  argumentTexts.push_back(request.executable.native());
  argumentTexts.insert(argumentTexts.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once the texts are complete, since a growing vector would move the
  // strings. The vectors must live until posix_spawn returns.
  for (auto& text : argumentTexts) argv.push_back(text.data());
  argv.push_back(nullptr);

  std::vector<std::string> environmentTexts;
  environmentTexts.reserve(request.environment.size());
  for (const auto& [name, value] : request.environment) environmentTexts.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& text : environmentTexts) envp.push_back(text.data());
  envp.push_back(nullptr);

  return posix_spawn(&pid, request.executable.c_str(), &actions.value, &attributes.value, argv.data(),
                     envp.data());
}

ssize_t writeWithoutSignal(int fd, const void* bytes, size_t count) {
  // SIGPIPE of a pipe write goes to the writing thread: block it there, and
  // take back the one this write raised, unless one was pending already.
  sigset_t pipeSet, previous, pending;
  sigemptyset(&pipeSet);
  sigaddset(&pipeSet, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSet, &previous);
  sigpending(&pending);
  const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
  ssize_t n = ::write(fd, bytes, count);
  // The calls below may change errno, so the write's own error is kept and put back at the end.
  const int error = errno;
  if (n < 0 && error == EPIPE && !wasPending) {
    const timespec zero{};
    // The zero timeout makes this a poll: it takes the pending signal or gives up at once, and
    // only an interruption repeats it.
    while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  // Unblocking comes after the signal is taken, or SIGPIPE would be delivered right here.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return n;
}

Environment currentEnvironment() {
  Environment environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    const char* text = *entry;
    const char* equals = std::strchr(text, '=');
    // Entries without a name are skipped. Only the first equals sign splits, so "A=b=c" gives the
    // name A and the value "b=c".
    if (!equals || equals == text) continue;
    environment.emplace(std::string(text, equals), std::string(equals + 1));
  }
  return environment;
}

}  // namespace CodexSpawn
