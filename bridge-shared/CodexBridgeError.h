#pragma once
// The one error of the bridge and the helper: a sentence meant for the user
// or for the lead Codex session, shown unchanged.

#include <string>

#include "UserFacingError.h"

class CodexBridgeError : public UserFacingError {
 public:
  static CodexBridgeError invalid(const std::string& message) { return CodexBridgeError(message); }

 private:
  explicit CodexBridgeError(const std::string& message) : UserFacingError(message) {}
};
