/*
 * Builds an ordered list of places where a Codex binary may be and returns the first one that
 * passes a file check. Search::current() takes a snapshot of the environment and the parent
 * process, candidates() turns it into absolute paths, and resolve() tests those one by one and
 * throws when none passes.
 */
#include "CodexExecutable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "CodexBridgeError.h"
#include "CodexBridgePaths.h"

namespace CodexExecutable {

Search Search::current() {
  Search search;
  if (const char* configured = std::getenv("TOVIK_CODEX"); configured && *configured)
    search.configured = configured;
  search.startedBy = codexProcessExecutable(::getppid());
  if (const char* path = std::getenv("PATH")) search.pathVariable = path;
  search.installLocations = {CodexBridgePaths::homeDirectory() / ".local" / "bin" / "codex",
                             "/usr/local/bin/codex", "/usr/bin/codex"};
  return search;
}

std::vector<std::filesystem::path> candidates(const Search& search) {
  std::vector<std::filesystem::path> found;
  // Only absolute paths: a relative one would depend on the directory
  // Codex happens to run in, which may be the project's own.
  auto add = [&](const std::filesystem::path& path) {
    if (path.is_absolute()) found.push_back(path);
  };
  if (search.configured) add(*search.configured);
  if (search.startedBy) add(*search.startedBy);
  if (search.pathVariable) {
    std::string_view rest = *search.pathVariable;
    // With "/a::b" the loop adds /a/codex, skips the empty entry, and add() drops b/codex because
    // it is relative.
    for (;;) {
      size_t colon = rest.find(':');
      std::string_view entry = rest.substr(0, colon);
      if (!entry.empty()) add(std::filesystem::path(entry) / "codex");
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  for (const auto& location : search.installLocations) add(location);
  return found;
}

bool isExecutableFile(const std::filesystem::path& path) {
  struct stat info{};
  // Directories usually carry the execute bit too, so access() alone would accept them.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::filesystem::path> codexProcessExecutable(pid_t pid) {
  // A process whose parent has ended is usually adopted by pid 1, and getppid() gives 0 for a
  // parent outside the pid namespace; neither is the starter.
  if (pid <= 1) return std::nullopt;
  std::error_code error;
  auto link = std::filesystem::path("/proc") / std::to_string(pid) / "exe";
  std::filesystem::path executable = std::filesystem::read_symlink(link, error);
  if (error) return std::nullopt;
  const std::string name = executable.filename().native();
  // "codex-x" passes, "codexx" does not. Linux appends " (deleted)" to the link of a removed
  // binary, so "codex (deleted)" fails here as well.
  if (name != "codex" && name.rfind("codex-", 0) != 0) return std::nullopt;
  return executable;
}

std::filesystem::path resolve(const Search& search) {
  for (const auto& candidate : candidates(search))
    if (isExecutableFile(candidate)) return candidate;
  throw CodexBridgeError::invalid(unavailableMessage);
}

}  // namespace CodexExecutable
