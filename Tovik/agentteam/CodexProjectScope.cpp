/*
 * Decides whether two absolute paths lead to the same git repository. Both are canonicalized
 * first; equal paths match at once, and otherwise each directory is traced through its .git entry
 * to a common git directory and the two results are compared. A failure at any step of the trace
 * comes back as an empty optional, which ends as a false answer. Nothing is cached, so a later
 * call looks at the disk again.
 */
#include "CodexProjectScope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "BridgeText.h"

namespace fs = std::filesystem;

namespace CodexProjectScope {

namespace {

constexpr size_t maxPathBytes = 4096;
constexpr size_t maxFileBytes = 4096;

// Falls back to purely textual normalization when the file system lookup fails, so it returns a
// path either way. Trailing slashes go because "/a/b/" and "/a/b" would otherwise compare as
// different paths; the root "/" keeps its one character.
fs::path canonicalPath(const fs::path& path) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) resolved = path.lexically_normal();
  std::string text = resolved.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The single line of a small regular file. Opened without following a link
// and without blocking, and checked again once open, so that a FIFO swapped
// in after the first look cannot hang the caller.
std::optional<std::string> text(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(maxFileBytes)) {
    return std::nullopt;
  }
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok) {
    // The extra byte exposes a file that grew after the size check: a read that fills all 4,097
    // bytes is over the limit and is refused below.
    char buffer[maxFileBytes + 1];
    size_t done = 0;
    while (done < sizeof buffer) {
      ssize_t n = ::read(fd, buffer + done, sizeof buffer - done);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += static_cast<size_t>(n);
    }
    bytes.assign(buffer, done);
  }
  ::close(fd);
  if (!ok || bytes.size() > maxFileBytes || !BridgeText::isValidUTF8(bytes)) return std::nullopt;

  std::string_view line = BridgeText::trimmingWhitespace(bytes);
  // Line breaks or NUL bytes left after trimming refuse the file. The length 3 is explicit because
  // a plain literal would end at its NUL.
  if (line.empty() || line.find_first_of(std::string_view("\n\r\0", 3)) != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(line);
}

// A path written in one of git's files, relative to `base` unless absolute.
std::optional<fs::path> reference(std::string_view written, const fs::path& base) {
  size_t first = written.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  size_t last = written.find_last_not_of(" \t");
  fs::path path(written.substr(first, last - first + 1));
  return canonicalPath(path.is_absolute() ? path : base / path);
}

// A main checkout has a .git directory, which is itself the common one. A linked worktree has a
// .git file: "gitdir: /repo/.git/worktrees/x" leads to that directory, whose commondir "../.."
// resolves to /repo/.git. A .git that is a symbolic link is neither and gives nothing.
std::optional<fs::path> commonDirectory(const fs::path& directory) {
  const fs::path dotGit = directory / ".git";
  struct stat st {};
  if (::lstat(dotGit.c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) return canonicalPath(dotGit);
  if (!S_ISREG(st.st_mode)) return std::nullopt;

  auto pointer = text(dotGit);
  static constexpr std::string_view prefix = "gitdir:";
  if (!pointer || !pointer->starts_with(prefix)) return std::nullopt;
  auto gitDirectory = reference(std::string_view(*pointer).substr(prefix.size()), directory);
  if (!gitDirectory) return std::nullopt;

  // A checkout without "commondir" (a submodule) shares nothing.
  auto commonText = text(*gitDirectory / "commondir");
  if (!commonText) return std::nullopt;
  auto common = reference(*commonText, *gitDirectory);
  if (!common) return std::nullopt;
  if (gitDirectory->parent_path() != canonicalPath(*common / "worktrees")) return std::nullopt;

  // The checkout's git directory must name this very checkout back.
  auto backText = text(*gitDirectory / "gitdir");
  if (!backText) return std::nullopt;
  auto back = reference(*backText, *gitDirectory);
  // The comparison relies on the caller passing a canonical directory, since the path read back
  // has its links resolved.
  if (!back || *back != dotGit.lexically_normal()) return std::nullopt;
  return common;
}

bool usable(const std::string& path) { return path.starts_with("/") && path.size() < maxPathBytes; }

}  // namespace

std::string canonical(const std::string& path) { return canonicalPath(path).native(); }

bool accepts(const std::string& directory, const std::string& connectedProject) {
  if (!usable(directory) || !usable(connectedProject)) return false;
  const fs::path source = canonicalPath(directory);
  const fs::path project = canonicalPath(connectedProject);
  if (source == project) return true;
  auto projectCommon = commonDirectory(project);
  // Without a repository around the project, only the identical directory is accepted.
  if (!projectCommon) return false;
  auto sourceCommon = commonDirectory(source);
  return sourceCommon && *sourceCommon == *projectCommon;
}

}  // namespace CodexProjectScope
