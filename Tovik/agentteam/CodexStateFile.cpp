#include "CodexStateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "CodexUUID.h"
#include "UniqueFd.h"

namespace {

CodexStateFile::Failure failure(int error) {
  return CodexStateFile::Failure("Could not save the agent team's state file: " +
                                 std::generic_category().message(error) + ".");
}

// Writes every byte or reports the error; a short write is retried.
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

}  // namespace

std::optional<std::string> CodexStateFile::read() const {
  UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxBytes) {
    return std::nullopt;
  }
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > maxBytes) return std::nullopt;  // it grew while being read
  }
  return bytes;
}

std::optional<CodexStateMetadata> CodexStateFile::load() const {
  auto bytes = read();
  if (!bytes) return std::nullopt;
  try {
    return CodexStateMetadata::fromJSON(CodexJSON::decode(*bytes));
  } catch (const CodexJSONError&) {
    return std::nullopt;  // cut short or not JSON at all
  }
}

void CodexStateFile::write(std::string_view bytes) const {
  const std::filesystem::path temporary =
      path_.parent_path() / (std::string(temporaryPrefix) + CodexUUID::make() + ".tmp");
  // Private from the first byte: O_EXCL never reuses an existing file or
  // follows a link, and the mode is set before anything is written.
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) throw failure(errno);

  int error = 0;
  // The creation mode passes through the umask; make it exactly 0600.
  if (::fchmod(fd.get(), 0600) != 0) error = errno;
  if (!error) error = writeAll(fd.get(), bytes);
  // On disk before the rename, so that a crash leaves the old file or the
  // new one whole, never an empty one.
  if (!error && ::fsync(fd.get()) != 0) error = errno;
  if (fd.close() != 0 && !error) error = errno;
  if (!error && ::rename(temporary.c_str(), path_.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temporary.c_str());
    throw failure(error);
  }
  // The directory is not flushed: after a crash the old file may come back,
  // which is as good as any earlier publication.
}

void CodexStateFile::save(const CodexStateMetadata& metadata) const {
  std::string bytes;
  try {
    bytes = metadata.encode();
  } catch (const CodexJSONError& e) {
    throw Failure("Could not encode the agent team's state: " + std::string(e.what()));
  }
  write(bytes);
}
