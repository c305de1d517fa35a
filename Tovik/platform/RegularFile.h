#pragma once

#include <cstddef>
#include <string>

// Reads a whole file that must be a regular file, without ever blocking on
// what stands at the path: a pipe nobody writes, a device or a socket in its
// place is refused at once instead of holding the caller. Links are followed.
struct RegularFileRead {
  enum class Outcome {
    Read,        // `bytes` holds the whole file
    Missing,     // nothing at the path (or a parent is not a folder)
    NotRegular,  // a folder, pipe, device or socket
    TooLarge,    // more than the caller's limit
    Failed,      // could not be opened or read: `error` says why
  };
  Outcome outcome = Outcome::Failed;
  std::string bytes;
  int error = 0;  // errno when Failed

  bool ok() const { return outcome == Outcome::Read; }
};

RegularFileRead readRegularFile(const std::string& path, size_t maxBytes);
