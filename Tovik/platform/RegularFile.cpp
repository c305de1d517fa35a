/*
 * Opens a path once, judges the opened file by its type and size, then reads it in blocks until
 * end of file, reporting each way out as an outcome.
 */
#include "RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

RegularFileRead readRegularFile(const std::string& path, size_t maxBytes) {
  using Outcome = RegularFileRead::Outcome;
  RegularFileRead result;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    result.error = errno;
    result.outcome = (errno == ENOENT || errno == ENOTDIR) ? Outcome::Missing : Outcome::Failed;
    return result;
  }
  struct stat info {};
  // Asks about the descriptor, not the path, so the file checked is the file read even if the path
  // is replaced meanwhile.
  if (::fstat(fd, &info) != 0) {
    result.error = errno;
  } else if (!S_ISREG(info.st_mode)) {
    result.outcome = Outcome::NotRegular;
  } else if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
    result.outcome = Outcome::TooLarge;
  } else {
    // The size is a hint only: the file may grow or shrink while it is read.
    result.bytes.reserve(static_cast<size_t>(info.st_size));
    result.outcome = Outcome::Read;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result.error = errno;
        result.outcome = Outcome::Failed;
        break;
      }
      if (n == 0) break;
      // Checked before appending, so `bytes` never passes the limit; a file of exactly `maxBytes`
      // is still read.
      if (result.bytes.size() + static_cast<size_t>(n) > maxBytes) {
        result.outcome = Outcome::TooLarge;
        break;
      }
      result.bytes.append(buffer, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  // Drops what was read before a failure or an overrun.
  if (!result.ok()) result.bytes.clear();
  return result;
}
