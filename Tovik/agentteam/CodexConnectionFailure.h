#pragma once
// The one error of connecting a project to Codex: a sentence shown to the
// user unchanged.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace CodexConnection {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message) : std::runtime_error(message), message(message) {}
  std::string message;
};

// A mistake in the text of a file the person may have edited. Its message
// is what is wrong ("is not valid TOML at line 3, column 1"); `inFile`
// makes the sentence that names the file.
class FileMistake : public Failure {
 public:
  using Failure::Failure;
};

// Runs `read`, naming `file` in a mistake it finds.
template <class Read>
auto inFile(const std::filesystem::path& file, Read&& read) {
  try {
    return read();
  } catch (const FileMistake& mistake) {
    throw Failure("Codex configuration " + file.string() + " " + mistake.message +
                  ". Correct it there and try again; it was not changed.");
  }
}

}  // namespace CodexConnection
