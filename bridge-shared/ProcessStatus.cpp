#include "ProcessStatus.h"

#include <cstdio>
#include <cstring>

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
  if (std::sscanf(close + 1, " %c %d %d", &state, &parent, &group) != 3) return std::nullopt;
  return ProcessStatus{state, static_cast<pid_t>(group)};
}
