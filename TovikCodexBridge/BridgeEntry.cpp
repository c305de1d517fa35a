#include "BridgeEntry.h"

#include <unistd.h>

#include <cstring>

#include "CodexProcessWatchdog.h"

namespace BridgeEntry {

Mode modeFor(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return Mode::usage;
  const std::string& first = arguments.front();
  if (first == "watchdog") return Mode::watchdog;
  if (first == "hook") return Mode::hook;
  if (first == "mcp") return Mode::mcp;
  return Mode::usage;
}

int run(const std::vector<std::string>& arguments) {
  switch (modeFor(arguments)) {
    case Mode::hook: {
      // Codex must always be able to carry on: the empty answer.
      static const char empty[] = "{}\n";
      [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, empty, sizeof empty - 1);
      return 0;
    }
    case Mode::watchdog: return CodexProcessWatchdog::runMode();
    case Mode::mcp:
      return 0;
    case Mode::usage: {
      [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, usageText, std::strlen(usageText));
      return 0;
    }
  }
  return 0;
}

}  // namespace BridgeEntry
