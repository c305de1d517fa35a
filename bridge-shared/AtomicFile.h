#pragma once
// Replacing a file so that readers and crashes see the old content or the
// whole new content, never a mix, and never a moment of wider permissions.

#include <filesystem>
#include <string_view>

namespace AtomicFile {

// Writes every byte; a short write is continued. Returns 0 or the errno.
int writeAll(int fd, std::string_view bytes);

// Writes `bytes` to a private (0600) temporary file beside `path`, flushes it
// to disk, then renames it over `path` and flushes the folder. On failure the
// temporary file is removed, `path` is untouched and the errno is returned.
int replace(const std::filesystem::path& path, std::string_view bytes);

// Flushes the folder's entries to disk, so that a file just created or
// renamed in it is found after a crash. Returns 0 or the errno; a file
// system that cannot flush a folder (EINVAL) counts as done.
int syncFolder(const std::filesystem::path& folder);

// Removes the temporary files that `replace` calls for `path` left behind
// when their process was killed: regular files of this user beside `path`
// with exactly that name pattern and that no process holds (a running
// `replace` holds its own), so any process may call it at any time.
void removeStaleTemporaries(const std::filesystem::path& path);

}  // namespace AtomicFile
