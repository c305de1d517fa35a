#pragma once
// An editing worker's own detached git worktree at the project's committed
// HEAD, in a new folder named by a UUID under the helper's Worktrees folder.
// The user's uncommitted changes stay behind; the worktree is never removed
// by the helper.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct CodexWorktree {
  using Check = std::function<void()>;

  static constexpr const char* gitExecutable = "/usr/bin/git";
  static constexpr double gitTimeout = 10.0;
  static constexpr double gitStopGrace = 0.5;

  std::filesystem::path path;
  bool dirty = false;  // the project had uncommitted (or untracked) changes

  // Makes the worktree under `directory` (created 0700 when missing). `check`
  // runs while each git command runs; what it throws ends the preparation.
  static CodexWorktree prepare(const std::filesystem::path& project, const std::filesystem::path& directory,
                               const Check& check);
  // The same under the bridge directory's Worktrees folder.
  static CodexWorktree prepare(const std::filesystem::path& project, const Check& check);

  // git's full argument list: no repository hook and no file-system monitor
  // may run for a worker.
  static std::vector<std::string> gitArguments(const std::filesystem::path& project,
                                               const std::vector<std::string>& arguments);

  // Runs one git command in `project`; its output, or throws CodexBridgeError.
  static std::string git(const std::filesystem::path& project, const std::vector<std::string>& arguments,
                         const Check& check);

  // A new random UUID in its standard upper-case text form.
  static std::string newIdentifier();

  // Creates `directory` and its missing parents with mode 0700, or throws.
  static void createPrivateDirectory(const std::filesystem::path& directory);
};
