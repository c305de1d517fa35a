#pragma once
// Finds the Codex executable a worker starts, in this order: the absolute
// path in TOVIK_CODEX; the Codex process that started the helper; `codex` on
// PATH; ~/.local/bin, /usr/local/bin, /usr/bin. The first executable file wins.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace CodexExecutable {

inline constexpr const char* unavailableMessage = "Supported Codex executable is unavailable";

// Where to look, in order; `current()` reads them from this process.
struct Search {
  std::optional<std::string> configured;                 // TOVIK_CODEX
  std::optional<std::filesystem::path> startedBy;        // the Codex that started the helper
  std::optional<std::string> pathVariable;               // PATH
  std::vector<std::filesystem::path> installLocations;   // fixed locations of `codex`

  static Search current();
};

// The first candidate that is an executable file, or throws CodexBridgeError.
std::filesystem::path resolve(const Search& search = Search::current());

// The candidates of `search`, in order, before any is checked.
std::vector<std::filesystem::path> candidates(const Search& search);

// A regular file (after links) that this user may execute.
bool isExecutableFile(const std::filesystem::path& path);

// The executable of process `pid` when it is Codex (named `codex`, or
// `codex-` and a platform suffix as the npm package ships it).
std::optional<std::filesystem::path> codexProcessExecutable(pid_t pid);

}  // namespace CodexExecutable
