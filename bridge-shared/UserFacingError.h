#pragma once
// The base of each component's failure: one sentence meant for the user (or
// the lead Codex session), shown unchanged.

#include <stdexcept>
#include <string>

class UserFacingError : public std::runtime_error {
 public:
  explicit UserFacingError(std::string message) : std::runtime_error(message), message_(std::move(message)) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};
