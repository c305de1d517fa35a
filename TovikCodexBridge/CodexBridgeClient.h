#pragma once
// The helper's only way to the running app: one fresh connection to the
// bridge socket per request, authenticated by the token the app wrote at its
// start, one request frame and one reply frame, all within one budget.

#include <string>

#include "CodexBridgePaths.h"
#include "CodexJSON.h"

class CodexBridgeClient {
 public:
  // The whole budget of one request: token, connect, send and receive.
  static constexpr double requestBudgetSeconds = 2.0;
  static constexpr size_t maxTokenBytes = 256;

  explicit CodexBridgeClient(CodexBridgePaths paths) : paths_(std::move(paths)) {}

  const CodexBridgePaths& paths() const { return paths_; }

  // Sends {operation, token, payload} and returns the reply's payload (null
  // when absent). Throws CodexBridgeError, or CodexJSONError for a reply that
  // is not JSON. Keeps no state between calls: safe on several threads.
  CodexJSON request(const std::string& operation, const CodexJSON& payload) const;

  // The trimmed token of the bridge directory; throws CodexBridgeError.
  std::string readToken() const;

 private:
  CodexBridgePaths paths_;
};
