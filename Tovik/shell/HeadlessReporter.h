#pragma once
// What a headless run shows instead of the island: each new agent-team
// message, one line on standard output, written at once; or, for programs
// that follow the team, each changed snapshot whole, as one JSON line.

#include <cstdio>
#include <optional>
#include <string>

#include "Published.h"

class CodexCoordinator;
struct CodexSnapshot;

class HeadlessReporter {
 public:
  enum class Output { messages, snapshots };

  explicit HeadlessReporter(CodexCoordinator& coordinator, std::FILE* out = stdout, Output output = Output::messages);

 private:
  void message(const CodexSnapshot& snapshot);
  void whole(const CodexSnapshot& snapshot);

  std::FILE* out_;
  std::optional<std::string> last_;
  Subscription subscription_;
};
