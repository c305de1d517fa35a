#pragma once
// The bridge directory, ~/.local/share/Tovik/Codex, and the files in it. It
// follows the home folder only, never XDG_DATA_HOME: the helper started by
// Codex and the app started by the desktop must find the same directory.

#include <filesystem>
#include <string>

struct CodexBridgePaths {
  std::filesystem::path directory;

  // The bridge directory of the home folder ($HOME, else the password database).
  static CodexBridgePaths forCurrentUser();
  static CodexBridgePaths forHome(const std::filesystem::path& home);
  static std::filesystem::path homeDirectory();

  std::filesystem::path socket() const { return directory / "bridge.sock"; }
  std::filesystem::path token() const { return directory / "bridge.token"; }
  std::filesystem::path lock() const { return directory / "bridge.lock"; }
  std::filesystem::path metadata() const { return directory / "metadata.json"; }
  std::filesystem::path worktrees() const { return directory / "Worktrees"; }

  // A Unix socket address holds 103 path bytes and the terminating zero.
  static constexpr size_t maxSocketPathBytes = 103;
  bool socketPathFits() const { return socket().native().size() <= maxSocketPathBytes; }

  bool operator==(const CodexBridgePaths&) const = default;
};
