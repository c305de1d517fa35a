#pragma once
// `TovikCodexBridge hook`: one Codex hook event in, one JSON line out. Codex
// runs it once per event with a short time-out, so it never fails towards
// Codex: every failure prints {}.

#include <optional>
#include <string>
#include <vector>

#include "CodexBridgeClient.h"
#include "CodexJSON.h"

namespace CodexHookCommand {

inline constexpr double inputBudgetSeconds = 1.0;
inline constexpr size_t maxInputBytes = 65'536;

// Reads one JSON value from `fd` within `budgetSeconds`, stopping as soon as
// the bytes so far form a complete object, without waiting for the end of
// input. Nothing on a time-out, end of input, read failure or more than
// `maxInputBytes` bytes.
std::optional<CodexJSON> readEvent(int fd, double budgetSeconds = inputBudgetSeconds);

// What the hook prints for `event`; sends the event (and, with
// --manual-review among `arguments`, the review) to the app. Never throws.
CodexJSON respond(const CodexBridgeClient& client, const CodexJSON& event,
                  const std::vector<std::string>& arguments, bool managedWorker);

// The whole mode: reads standard input, prints one line; returns the exit
// status, always 0.
int run(const CodexBridgeClient& client, const std::vector<std::string>& arguments, bool managedWorker);

}  // namespace CodexHookCommand
