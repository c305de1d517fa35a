/*
 * Builds the bridge directory's path from the home folder, taking HOME unless it is unset or
 * empty, then the password database's entry, and "/" as the last resort.
 */
#include "CodexBridgePaths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

std::filesystem::path CodexBridgePaths::homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

CodexBridgePaths CodexBridgePaths::forHome(const std::filesystem::path& home) {
  return CodexBridgePaths{home / ".local" / "share" / "Tovik" / "Codex"};
}

CodexBridgePaths CodexBridgePaths::forCurrentUser() { return forHome(homeDirectory()); }
