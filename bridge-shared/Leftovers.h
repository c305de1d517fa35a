#pragma once
// Temporary items that Tovik works in (a staging folder, a half-written
// file) are held under an exclusive flock(2) on their own descriptor for as
// long as a process uses them. The kernel drops the lock when that process
// ends, however it ends, so one of our temporaries whose lock can be taken
// is a leftover of a killed process, and any process may remove it: also
// while other Tovik processes are running and writing their own.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "UniqueFd.h"

namespace Leftovers {

// Locks the freshly made item open on `fd` for this process's use. False
// when another process had already taken it for a leftover and removed it
// (the caller then makes a new one); the errno is then ENOENT.
bool claim(int fd);

// Makes a new folder `name()` in the folder open on `parentFd` (mode 0700),
// claimed; a name that exists, or a folder removed before it could be
// claimed, is tried again with the next `name()`. Invalid with errno set
// when the folder cannot be made.
UniqueFd makeFolder(int parentFd, const std::function<std::string()>& name, std::string* made = nullptr);

// What kind of item a temporary is: a half-written file or a working folder.
enum class Kind { file, folder };

// Whether the item open on `fd` is one of ours of that kind that no process
// holds.
bool isStale(int fd, Kind kind);

// Removes the entries of the folder whose names `matches` accepts and that
// are leftovers: this user's regular files, or folders, as `kind` says (never
// links), whose lock no process holds. A folder goes with all it holds;
// links inside it are removed as links, never followed. Failures are
// ignored. Returns how many entries went.
int removeStale(int folderFd, Kind kind, const std::function<bool(std::string_view)>& matches);
int removeStale(const std::filesystem::path& folder, Kind kind,
                const std::function<bool(std::string_view)>& matches);

// The entries of the folder that `removeStale` would take, without taking
// them (for the self-removal, which moves them to the Trash).
std::vector<std::filesystem::path> findStale(const std::filesystem::path& folder, Kind kind,
                                             const std::function<bool(std::string_view)>& matches);

// Removes `name` in the folder open on `folderFd` and, when it is a folder,
// everything in it, without following a link anywhere. True when it is gone.
bool removeTree(int folderFd, const char* name);

// `name` is `prefix` followed by exactly `length` characters that `accept`s.
bool hasPattern(std::string_view name, std::string_view prefix, size_t length, bool (*accept)(char));
bool isAlphanumeric(char c);
bool isUpperUUIDCharacter(char c);

}  // namespace Leftovers
