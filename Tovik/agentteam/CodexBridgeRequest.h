#pragma once
// One request frame of the bridge: the operation, the token from
// bridge.token and the operation's payload (any JSON value, null included).

#include <optional>
#include <string>

#include "CodexJSON.h"

struct CodexBridgeRequest {
  std::string operation;
  std::string token;
  CodexJSON payload;

  // All three keys are required: `operation` and `token` as strings, `payload`
  // present with any value. Other members are ignored. Nothing when the value
  // does not fit.
  static std::optional<CodexBridgeRequest> decode(const CodexJSON& value);
  CodexJSON json() const;

  bool operator==(const CodexBridgeRequest&) const = default;
};
