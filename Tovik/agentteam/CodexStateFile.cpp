/*
 * Reads and replaces the saved record as raw bytes, with a JSON layer on top. On the way in, load
 * hands the bytes from read to the decoder and then to the record's own checks. On the way out,
 * save finishes encoding before write passes the text to AtomicFile::replace, so an encoding error
 * never touches the disk. Reading reports trouble as nullopt, writing by throwing Failure.
 */
#include "CodexStateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "AtomicFile.h"
#include "UniqueFd.h"

namespace {

CodexStateFile::Failure failure(int error) {
  return CodexStateFile::Failure("Could not save the agent team's state file: " +
                                 std::generic_category().message(error) + ".");
}

}  // namespace

std::optional<std::string> CodexStateFile::read() const {
  // O_NONBLOCK keeps the open from hanging on a FIFO placed at this path, and O_NOFOLLOW refuses a
  // symbolic link as its last component.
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
  if (int error = AtomicFile::replace(path_, bytes)) throw failure(error);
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
