/*
 * Maps the first command-line argument to a mode and builds only what that mode needs around one
 * bridge client. The hook and mcp modes also receive a flag read from the environment. In mcp mode
 * the tool loop and the worker runtime reach the app through the same request function, and
 * messages go out through a single output object.
 */
#include "BridgeEntry.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "BridgeOutput.h"
#include "CodexBridgeClient.h"
#include "CodexHookCommand.h"
#include "CodexMCPMode.h"
#include "CodexProcessWatchdog.h"
#include "CodexWorkerRuntime.h"

namespace BridgeEntry {

Mode modeFor(const std::vector<std::string>& arguments) {
  // Has to come first: front() on an empty vector is undefined.
  if (arguments.empty()) return Mode::usage;
  const std::string& first = arguments.front();
  if (first == "watchdog") return Mode::watchdog;
  if (first == "hook") return Mode::hook;
  if (first == "mcp") return Mode::mcp;
  return Mode::usage;
}

bool managedWorker(const char* value) { return value && std::strcmp(value, "1") == 0; }

int run(const std::vector<std::string>& arguments) {
  // Nothing is looked at on disk yet: a missing bridge directory only shows
  // when the first request fails.
  const CodexBridgeClient client(CodexBridgePaths::forCurrentUser());
  switch (modeFor(arguments)) {
    case Mode::watchdog:
      return CodexProcessWatchdog::runMode();
    case Mode::hook:
      return CodexHookCommand::run(client, arguments, managedWorker(std::getenv(managedWorkerVariable)));
    case Mode::mcp: {
      // All live until the mode ends the process.
      BridgeOutput output;
      // Holds the client by reference, so it must not outlive this call. Each request opens its
      // own connection, so concurrent callers share no socket.
      const auto request = [&client](const std::string& operation, const CodexJSON& payload) {
        return client.request(operation, payload);
      };
      const CodexWorkerRuntime runtime(request);
      CodexMCPMode::run(request, managedWorker(std::getenv(managedWorkerVariable)),
                        [&output](const CodexJSON& message) { output.emit(message); },
                        [&runtime](const CodexJSON& reservation, const std::string& assignment,
                                   CodexCancellation& cancellation) {
                          return runtime.run(reservation, assignment, cancellation);
                        });
    }
    case Mode::usage: {
      // Usage goes to standard error, leaving standard output empty, and a failed write does not
      // change the exit status of 0.
      [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, usageText, std::strlen(usageText));
      return 0;
    }
  }
  return 0;
}

}  // namespace BridgeEntry
