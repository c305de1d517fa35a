#include "BridgeEntry.h"

#include <unistd.h>

#include <cstring>
#include <mutex>

#include "CodexBridgeError.h"
#include "CodexMCPMode.h"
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
    case Mode::mcp: {
      // Stand-ins until the bridge client and the shared output writer exist.
      static std::mutex outputLock;
      const char* managed = std::getenv("TOVIK_MANAGED_WORKER");
      CodexMCPMode::run(
          [](const std::string&, const CodexJSON&) -> CodexJSON {
            throw CodexBridgeError::invalid("Tovik is disconnected");
          },
          managed && std::string(managed) == "1",
          [](const CodexJSON& message) {
            std::string line;
            try {
              line = message.encode(CodexJSON::compact) + "\n";
            } catch (const std::exception&) {
              return;
            }
            std::lock_guard<std::mutex> guard(outputLock);
            [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, line.data(), line.size());
          });
    }
    case Mode::watchdog:
      return CodexProcessWatchdog::runMode();
    case Mode::usage: {
      [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, usageText, std::strlen(usageText));
      return 0;
    }
  }
  return 0;
}

}  // namespace BridgeEntry
