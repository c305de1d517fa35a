#pragma once
// The user's own temporary folder for update downloads. /tmp is shared by
// every user on Linux, so updates use $XDG_CACHE_HOME/Tovik/tmp (by default
// ~/.cache/Tovik/tmp), made 0700 and refused when it is a link or belongs to
// someone else.

#include <filesystem>
#include <optional>

namespace UserTemporaryFolder {

// Where the folder is, made or not.
std::filesystem::path path(const std::filesystem::path& home);

// The folder, made when missing; none when it cannot be had safely.
std::optional<std::filesystem::path> make(const std::filesystem::path& home);

// Removes this user's own entries in `folder` whose names begin with
// `prefix`. A link is removed itself and never followed; folders are removed
// without following the links inside them. Failures are ignored.
void removeLeftovers(const std::filesystem::path& folder, std::string_view prefix);

}  // namespace UserTemporaryFolder
