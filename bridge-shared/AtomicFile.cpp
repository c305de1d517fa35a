#include "AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "Leftovers.h"
#include "UniqueFd.h"

namespace AtomicFile {

namespace {

// mkostemp puts this many letters and digits in place of its XXXXXX.
constexpr size_t kRandomLength = 6;

std::string temporaryPrefix(const std::filesystem::path& path) { return "." + path.filename().string() + "."; }

}  // namespace

int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int replace(const std::filesystem::path& path, std::string_view bytes) {
  const std::filesystem::path folder = path.parent_path();
  // mkostemp creates the file exclusively with mode 0600: private from the
  // first byte, and never an existing file or a link. It is held under its
  // lock while in use, so that another process's clean-up leaves it alone.
  std::string temporary;
  UniqueFd fd;
  do {
    temporary = (folder / (temporaryPrefix(path) + "XXXXXX")).string();
    fd = UniqueFd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid()) return errno;
  } while (!Leftovers::claim(fd.get()) && errno == ENOENT);

  int error = writeAll(fd.get(), bytes);
  // On disk before the rename, so that a crash leaves the old file or the
  // new one whole, never an empty one.
  if (!error && ::fsync(fd.get()) != 0) error = errno;
  // The lock lives on in this copy until the rename is done.
  const UniqueFd held(::dup(fd.get()));
  if (fd.close() != 0 && !error) error = errno;
  if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temporary.c_str());
    return error;
  }
  (void)syncFolder(folder);
  return 0;
}

int syncFolder(const std::filesystem::path& folder) {
  UniqueFd directory(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!directory.valid()) return errno;
  if (::fsync(directory.get()) != 0 && errno != EINVAL) return errno;
  return 0;
}

void removeStaleTemporaries(const std::filesystem::path& path) {
  const std::string prefix = temporaryPrefix(path);
  Leftovers::removeStale(path.parent_path(), Leftovers::Kind::file, [&](std::string_view name) {
    return Leftovers::hasPattern(name, prefix, kRandomLength, Leftovers::isAlphanumeric);
  });
}

}  // namespace AtomicFile
