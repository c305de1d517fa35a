#pragma once
// The one error of connecting a project to Codex: a sentence shown to the
// user unchanged.

#include <stdexcept>
#include <string>

namespace CodexConnection {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& message) : std::runtime_error(message), message(message) {}
  std::string message;
};

}  // namespace CodexConnection
