/*
 * Finds, creates and sweeps a private folder below the user's cache directory. Creation checks
 * each level after making it, so a folder that was already there passes the same test as a new
 * one. The sweep works on a folder given by the caller and does not create it.
 */
#include "UserTemporaryFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace UserTemporaryFolder {

namespace fs = std::filesystem;

namespace {

// A real folder of this user, not a link; tightened to 0700.
bool isOwnFolder(const fs::path& folder) {
  struct stat st {};
  // lstat describes the link itself, so a link to a folder fails S_ISDIR here.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  // A folder found with 0755 is tightened; if chmod fails, the folder is refused.
  return (st.st_mode & 0777) == 0700 || ::chmod(folder.c_str(), 0700) == 0;
}

fs::path cacheHome(const fs::path& home) {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // An unset, empty or relative value falls through to ~/.cache.
  if (xdg && *xdg == '/') return xdg;
  return home / ".cache";
}

}  // namespace

fs::path path(const fs::path& home) { return cacheHome(home) / "Tovik" / "tmp"; }

std::optional<fs::path> make(const fs::path& home) {
  const fs::path tovik = cacheHome(home) / "Tovik";
  const fs::path folder = tovik / "tmp";
  std::error_code error;
  fs::create_directories(cacheHome(home), error);
  // Parent first: "Tovik" must pass before "tmp" is made inside it.
  for (const fs::path& step : {tovik, folder}) {
    if (::mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    if (!isOwnFolder(step)) return std::nullopt;
  }
  return folder;
}

void removeLeftovers(const fs::path& folder, std::string_view prefix) {
  std::error_code error;
  // A missing folder sets the error at once, so the loop body does not run.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path entry = it->path();
    if (!entry.filename().string().starts_with(prefix)) continue;
    struct stat st {};
    if (::lstat(entry.c_str(), &st) != 0 || st.st_uid != ::getuid()) continue;
    std::error_code ignored;
    if (S_ISDIR(st.st_mode))
      fs::remove_all(entry, ignored);  // links inside are removed, not followed
    else
      ::unlink(entry.c_str());
  }
}

}  // namespace UserTemporaryFolder
