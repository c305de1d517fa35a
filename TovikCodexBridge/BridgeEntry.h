#pragma once
// The helper's entry: chooses the mode from the first argument.

#include <string>
#include <vector>

namespace BridgeEntry {

inline constexpr const char* usageText = "Usage: TovikCodexBridge hook|mcp\n";

enum class Mode { watchdog, hook, mcp, usage };

// Exact, case-sensitive match of the first argument only.
Mode modeFor(const std::vector<std::string>& arguments);

// Runs the helper; returns the process's exit status.
int run(const std::vector<std::string>& arguments);

}  // namespace BridgeEntry
