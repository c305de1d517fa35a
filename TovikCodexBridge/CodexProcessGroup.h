#pragma once
// Signalling and observing one process group. A group id of 0 or 1, or this
// process's own group, is never signalled: kill() would reach the helper
// itself or every process of the user.

#include <sys/types.h>

#include <vector>

namespace CodexProcessGroup {

// Sends `signal` to every process of `group`; false when refused or failed.
bool signal(pid_t group, int signal);

// The processes of `group` that still run (zombies are dead and not listed).
std::vector<pid_t> members(pid_t group);

// Whether a process of `group` other than `except` still runs. Without a
// readable /proc it answers whether the group exists at all.
bool hasMembers(pid_t group, pid_t except = -1);

}  // namespace CodexProcessGroup
