#pragma once
// One worker row: either a worker this system reserved and whose runtime the
// helper drives (owned), or a subagent that Codex manages and that is only
// shown (not owned).

#include <cstdint>
#include <optional>
#include <string>

#include "CodexJSON.h"
#include "CodexWorkerPhase.h"

struct CodexWorker {
  std::string id{};  // owned: an upper-case UUID; Codex-managed: the agent id
  std::string rootID{};
  std::string role{};
  std::string assignment{};
  CodexWorkerPhase phase = CodexWorkerPhase::queued;
  std::string color{};  // "#" and six hexadecimal digits
  std::string progress{};
  std::optional<std::string> result = std::nullopt;
  std::optional<std::string> worktree = std::nullopt;
  int64_t revision = 0;  // the root revision it was reserved under
  bool owned = false;
  // Meaningful only while the phase is approval.
  std::optional<std::string> approvalDescription = std::nullopt;
  std::optional<std::string> approvalID = std::nullopt;

  bool operator==(const CodexWorker&) const = default;

  // The state-file coding, as for CodexRoot; the phase as its phase word.
  CodexJSON toJSON() const;
  static std::optional<CodexWorker> fromJSON(const CodexJSON& json);
};
