#pragma once
// The one way the helper starts a child: pipes that are closed on exec from
// birth, posix_spawn with every other descriptor closed in the child, an
// empty signal mask, default signal actions and a chosen process group.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "UniqueFd.h"

namespace CodexSpawn {

using Environment = std::map<std::string, std::string>;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// pipe2(O_CLOEXEC): marking the ends later would race with other threads that
// spawn. Both ends are moved above the standard descriptors. Nothing on failure.
std::optional<Pipe> makePipe();

// Closes `fd` when open and sets it to -1.
void closeDescriptor(int& fd);

bool setNonBlocking(int fd);

struct Request {
  std::filesystem::path executable;
  std::vector<std::string> arguments;  // after the executable's path
  std::optional<std::filesystem::path> directory;
  Environment environment;
  int standardInput = -1;
  int standardOutput = -1;  // standard error goes to the null device
  pid_t processGroup = 0;   // 0: a new group led by the child
};

// Starts the child; returns 0 and sets `pid`, or the error number.
int spawn(const Request& request, pid_t& pid);

// A write that never raises SIGPIPE, also on pipes (where MSG_NOSIGNAL does
// not exist): a broken pipe only gives EPIPE.
ssize_t writeWithoutSignal(int fd, const void* bytes, size_t count);

// This process's environment as a map (the first of duplicate names wins).
Environment currentEnvironment();

}  // namespace CodexSpawn
