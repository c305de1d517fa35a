#pragma once
// Where the helper program TovikCodexBridge is, which Codex starts and whose
// absolute path goes into a connected project's Codex configuration. An
// installed Tovik finds it in libexec/tovik beside its own bin folder; the
// Tovik that a build made uses the helper of the same build.

#include <filesystem>
#include <optional>
#include <string_view>

namespace CodexHelperLocation {

inline constexpr std::string_view missingMessage = "Tovik's Codex helper is missing. Reinstall the current app build.";

struct Layout {
  std::filesystem::path ownExecutable;  // this program, links resolved
  std::filesystem::path buildExecutable;  // where the build put this program
  std::filesystem::path buildHelper;      // where the build put the helper
  std::filesystem::path installedHelper;  // the helper's place relative to bin/
};

// This program and the build's and install's places compiled in.
Layout standard();

// The helper this program should use, when one can be named at all.
std::optional<std::filesystem::path> expected(const Layout& layout);

// The helper when it exists as an executable regular file; nothing otherwise,
// for which the user is shown `missingMessage`.
std::optional<std::filesystem::path> find(const Layout& layout = standard());

}  // namespace CodexHelperLocation
