/*
 * Reads two facts about a process from /proc: its state and group from the stat line, and its
 * program's path from the exe link. Neither function throws for a process that is gone; they
 * return nothing or an empty path.
 */
#include "ProcessStatus.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

// The command name may hold spaces and parentheses, so the fields are
// counted after the last ')'.
std::optional<ProcessStatus> processStatus(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* file = std::fopen(path, "re");
  if (!file) return std::nullopt;
  char text[1024];
  size_t n = std::fread(text, 1, sizeof text - 1, file);
  std::fclose(file);
  text[n] = '\0';
  const char* close = std::strrchr(text, ')');
  if (!close) return std::nullopt;
  char state = 0;
  int parent = 0, group = 0;
  // For "42 (a) b) S 1 40 ..." the scan starts after the last parenthesis and gets state S, parent
  // 1, group 40. The parent is read only to reach the group.
  if (std::sscanf(close + 1, " %c %d %d", &state, &parent, &group) != 3) return std::nullopt;
  return ProcessStatus{state, static_cast<pid_t>(group)};
}

namespace {

constexpr std::string_view deletedSuffix = " (deleted)";

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::filesystem::path processExecutable(pid_t pid) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/%d/exe", static_cast<int>(pid));
  std::error_code error;
  std::filesystem::path named = std::filesystem::read_symlink(link, error);
  if (error || named.empty()) return {};
  const std::string text = named.string();
  if (!text.ends_with(deletedSuffix)) return named;
  // A program whose own name ends so is still there under that name.
  struct stat running {}, there {};
  // stat through the exe link reaches the running file even after its removal, so a match proves
  // the suffix belongs to the real name.
  if (::stat(link, &running) == 0 && ::stat(text.c_str(), &there) == 0 && sameFile(running, there)) return named;
  return text.substr(0, text.size() - deletedSuffix.size());
}
