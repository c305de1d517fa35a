#pragma once
// What the kernel says of a process in /proc/<pid>/stat: its state letter
// ('R', 'S', 'Z' for a zombie, ...) and its process group. Read without
// exceptions: a process reaped between opening and reading reads as gone.

#include <sys/types.h>

#include <optional>

struct ProcessStatus {
  char state;
  pid_t group;
};

// None when the process is gone or its status cannot be read.
std::optional<ProcessStatus> processStatus(pid_t pid);
