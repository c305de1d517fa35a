#pragma once
// What a headless run shows instead of the island: each new agent-team
// message, one line on standard output, written at once.

#include <cstdio>
#include <optional>
#include <string>

#include "Published.h"

class CodexCoordinator;

class HeadlessReporter {
 public:
  explicit HeadlessReporter(CodexCoordinator& coordinator, std::FILE* out = stdout);

 private:
  std::FILE* out_;
  std::optional<std::string> last_;
  Subscription subscription_;
};
