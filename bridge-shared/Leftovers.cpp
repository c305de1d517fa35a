/*
 * Finds and removes abandoned temporary items, and makes new folders that such a sweep leaves
 * alone. Whoever holds the flock on an item owns it: makers lock what they have just created,
 * while the sweep lists a folder, filters by name, and takes an entry only if its lock is free.
 * Each side checks again after locking, because an entry can vanish or be replaced between opening
 * and locking.
 */
#include "Leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>

namespace Leftovers {

namespace {

// The names in the folder open on `folderFd`, read before anything in it
// changes.
std::vector<std::string> names(int folderFd) {
  std::vector<std::string> out;
  // closedir also closes the descriptor it reads from, so a duplicate is handed over and the
  // caller's stays open. Both share one read position, hence the rewind before listing.
  const int copy = ::dup(folderFd);
  if (copy < 0) return out;
  DIR* dir = ::fdopendir(copy);
  if (!dir) {
    ::close(copy);
    return out;
  }
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") out.emplace_back(name);
  }
  ::closedir(dir);
  return out;
}

// The matching entry, opened as itself (a link is refused) and locked when
// it is a leftover; invalid otherwise. It is still the entry under `name`.
UniqueFd openStale(int folderFd, const std::string& name, Kind kind) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that happens to bear a matching name; isStale
  // then refuses it by type.
  UniqueFd item(::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!item.valid() || !isStale(item.get(), kind)) return UniqueFd();
  struct stat opened{}, named{};
  // The name may have been given to a new item since the open. Removal goes by name, so the locked
  // item and the named one must have the same device and inode.
  if (::fstat(item.get(), &opened) != 0 || ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
    return UniqueFd();
  return item;
}

}  // namespace

bool claim(int fd) {
  // This waits while a sweep holds the lock. The lock is granted even on an item that has since
  // been removed, so the link count afterwards tells whether it still exists.
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return false;
  struct stat st{};
  if (::fstat(fd, &st) != 0) return false;
  if (st.st_nlink == 0) {
    errno = ENOENT;
    return false;
  }
  return true;
}

UniqueFd makeFolder(int parentFd, const std::function<std::string()>& name, std::string* made) {
  // Bounded, so a `name` that keeps returning taken names ends in EEXIST rather than an endless
  // loop.
  for (int attempt = 0; attempt < 64; ++attempt) {
    const std::string candidate = name();
    if (::mkdirat(parentFd, candidate.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return UniqueFd();
    }
    UniqueFd folder(::openat(parentFd, candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid() || !claim(folder.get())) {
      if (errno == ENOENT) continue;  // taken for a leftover before we held it
      return UniqueFd();
    }
    if (made) *made = candidate;
    return folder;
  }
  errno = EEXIST;
  return UniqueFd();
}

bool isStale(int fd, Kind kind) {
  struct stat st{};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) return false;
  if (kind == Kind::file ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) return false;
  // On success the lock stays with the open descriptor, so the caller holds the item until it
  // closes `fd`. A lock held elsewhere gives false at once.
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

bool removeTree(int folderFd, const char* name) {
  // Without AT_REMOVEDIR this removes files and links themselves; a folder fails with EISDIR or
  // EPERM, which leads to the steps below.
  if (::unlinkat(folderFd, name, 0) == 0 || errno == ENOENT) return true;
  if (errno != EISDIR && errno != EPERM) return false;
  UniqueFd folder(::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder.valid()) return false;
  // A read-only folder of an unpacked tree must let its entries go.
  (void)::fchmod(folder.get(), S_IRWXU);
  // Results of the children are not checked here: one that stays makes the final removal fail, and
  // so the whole call returns false.
  for (const std::string& child : names(folder.get())) removeTree(folder.get(), child.c_str());
  return ::unlinkat(folderFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT;
}

int removeStale(int folderFd, Kind kind, const std::function<bool(std::string_view)>& matches) {
  int removed = 0;
  for (const std::string& name : names(folderFd)) {
    if (!matches(name)) continue;
    // The lock stays held while the entry goes.
    const UniqueFd held = openStale(folderFd, name, kind);
    if (held.valid() && removeTree(folderFd, name.c_str())) ++removed;
  }
  return removed;
}

int removeStale(const std::filesystem::path& folder, Kind kind,
                const std::function<bool(std::string_view)>& matches) {
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.valid() ? removeStale(fd.get(), kind, matches) : 0;
}

std::vector<std::filesystem::path> findStale(const std::filesystem::path& folder, Kind kind,
                                             const std::function<bool(std::string_view)>& matches) {
  std::vector<std::filesystem::path> found;
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return found;
  // Each lock is released before the path is added, so the list is a snapshot and an entry may
  // change afterwards.
  for (const std::string& name : names(fd.get()))
    if (matches(name) && openStale(fd.get(), name, kind).valid()) found.push_back(folder / name);
  return found;
}

bool hasPattern(std::string_view name, std::string_view prefix, size_t length, bool (*accept)(char)) {
  // The exact size is tested first, which keeps the start of the tail in range. Prefix "ab-" with
  // length 2 takes "ab-x1" but not "ab-x12".
  return name.size() == prefix.size() + length && name.starts_with(prefix) &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), accept);
}

// isalnum is undefined for negative values, which a plain char above 127 can have.
bool isAlphanumeric(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Judges single characters only: dashes pass at any position, and lowercase hex digits are
// refused.
bool isUpperUUIDCharacter(char c) { return c == '-' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

}  // namespace Leftovers
