#pragma once
// The state file metadata.json in the bridge directory. It is replaced whole
// on every write: the bytes go into a new temporary file beside it, created
// with mode 0600 from the start so that no other user can ever read it, are
// flushed to disk, and the temporary file is renamed over the old one. A
// reader therefore sees the old file or the new one, never a mix, and a
// failed write leaves the old file as it was.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "CodexStateMetadata.h"
#include "UserFacingError.h"

class CodexStateFile {
 public:
  // Why a write failed, as one sentence.
  class Failure : public UserFacingError {
   public:
    using UserFacingError::UserFacingError;
  };

  // A file larger than this is not the state file of this program: even at
  // every cap it stays far below. Reading it whole would only cost memory.
  static constexpr size_t maxBytes = 64 * 1024 * 1024;
  // Temporary files are named with this prefix and a new UUID.

  explicit CodexStateFile(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }

  // The file's bytes; nothing when it is missing, unreadable, not a regular
  // file or larger than `maxBytes`.
  std::optional<std::string> read() const;
  // The record the file holds; nothing when it cannot be read or decoded.
  std::optional<CodexStateMetadata> load() const;

  // Replaces the file with the bytes; throws Failure, leaving the old file
  // untouched and no temporary file behind.
  void write(std::string_view bytes) const;
  // Encodes the record and writes it; throws Failure.
  void save(const CodexStateMetadata& metadata) const;

 private:
  std::filesystem::path path_;
};
