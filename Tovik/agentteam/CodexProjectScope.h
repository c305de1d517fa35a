#pragma once
// Whether a working directory belongs to the connected project: the same
// directory, or a checkout of the same git repository (the main checkout and
// its linked worktrees share one common git directory). A subfolder of the
// project is not part of it. Reads only the file system and keeps no state;
// every unreadable or inconsistent file simply makes the answer false.

#include <string>

namespace CodexProjectScope {

// Both paths must be absolute and shorter than 4,096 bytes.
bool accepts(const std::string& directory, const std::string& connectedProject);

// The path with symbolic links resolved and "." and ".." removed; the parts
// that do not exist are kept as written.
std::string canonical(const std::string& path);

}  // namespace CodexProjectScope
