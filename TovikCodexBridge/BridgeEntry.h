#pragma once
// The helper's entry: chooses the mode from the first argument.

#include <string>
#include <vector>

namespace BridgeEntry {

inline constexpr const char* usageText = "Usage: TovikCodexBridge hook|mcp\n";
inline constexpr const char* managedWorkerVariable = "TOVIK_MANAGED_WORKER";

enum class Mode { watchdog, hook, mcp, usage };

// Exact, case-sensitive match of the first argument only.
Mode modeFor(const std::vector<std::string>& arguments);

// Whether a value of TOVIK_MANAGED_WORKER (nullptr when unset) marks a Codex
// process that the worker runtime started: exactly "1".
bool managedWorker(const char* value);

// Runs the helper; returns the process's exit status.
int run(const std::vector<std::string>& arguments);

}  // namespace BridgeEntry
