#pragma once
// The one error of the bridge and the helper: a sentence meant for the user
// or for the lead Codex session, shown unchanged.

#include <stdexcept>
#include <string>

class CodexBridgeError : public std::runtime_error {
 public:
  static CodexBridgeError invalid(const std::string& message) { return CodexBridgeError(message); }
  const std::string& message() const { return message_; }

 private:
  explicit CodexBridgeError(const std::string& message) : std::runtime_error(message), message_(message) {}
  std::string message_;
};
