#pragma once
// The folder picker of "connect a project": modal, folders only.

#include <filesystem>
#include <optional>

namespace CodexProjectPicker {

inline constexpr const char* title = "Connect your coding workspace";
inline constexpr const char* message =
    "Tovik adds its own project-scoped hooks and tools. Review the new hooks in Codex before using them.";

// The chosen folder; nothing when the user cancelled.
std::optional<std::filesystem::path> choose();

}  // namespace CodexProjectPicker
