/*
 * Signals a group through kill() with a negated id, and finds its members by scanning /proc for
 * processes whose status names that group. The scan is a snapshot, so a process may start or end
 * while it runs.
 */
#include "CodexProcessGroup.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "ProcessStatus.h"

namespace CodexProcessGroup {
namespace {

bool signallable(pid_t group) { return group > 1 && group != ::getpgrp(); }

// Calls `visit` for every running member; false when /proc cannot be read.
template <typename Visit>
bool forEachMember(pid_t group, Visit visit) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return false;
  while (const dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    // Skips entries that are not process ids, such as "self".
    if (pid <= 0 || *end != '\0') continue;
    auto status = processStatus(static_cast<pid_t>(pid));
    if (!status || status->group != group || status->state == 'Z' || status->state == 'X') continue;
    if (!visit(static_cast<pid_t>(pid))) break;
  }
  ::closedir(proc);
  return true;
}

}  // namespace

bool signal(pid_t group, int signal) {
  if (!signallable(group)) return false;
  return ::kill(-group, signal) == 0;
}

std::vector<pid_t> members(pid_t group) {
  std::vector<pid_t> found;
  if (group <= 0) return found;
  forEachMember(group, [&](pid_t pid) {
    found.push_back(pid);
    return true;
  });
  return found;
}

bool hasMembers(pid_t group, pid_t except) {
  if (group <= 1) return false;
  // Signal 0 delivers nothing and only tests existence, a cheap way out for an empty group.
  // Zombies still count here, so the scan has the last word.
  if (::kill(-group, 0) != 0 && errno == ESRCH) return false;
  bool found = false;
  bool readable = forEachMember(group, [&](pid_t pid) {
    found = pid != except;
    return !found;
  });
  return readable ? found : true;
}

}  // namespace CodexProcessGroup
