#pragma once
// What the kernel says of a process in /proc: its state letter ('R', 'S',
// 'Z' for a zombie, ...) and its process group from /proc/<pid>/stat, and
// the program it runs from /proc/<pid>/exe. Read without exceptions: a
// process reaped between opening and reading reads as gone.

#include <sys/types.h>

#include <filesystem>
#include <optional>

struct ProcessStatus {
  char state;
  pid_t group;
};

// None when the process is gone or its status cannot be read.
std::optional<ProcessStatus> processStatus(pid_t pid);

// The path the process `pid` was started from, for its whole life: once
// that file is replaced or removed (an install over a running copy), the
// kernel names it "<path> (deleted)", and the path itself is given. Empty
// when the process is gone or not this user's to read.
std::filesystem::path processExecutable(pid_t pid);
