/*
 * Maps phases to words and back by position, so rawValues, the enum and codexWorkerPhaseAllCases
 * must keep the same order; comparison is exact, including letter case.
 */
#include "CodexWorkerPhase.h"

namespace {

constexpr std::array<std::string_view, 9> rawValues{
    "queued", "working", "thinking", "searching", "approval", "ready", "failed", "cancelled", "disconnected",
};

}  // namespace

std::string_view rawValue(CodexWorkerPhase phase) { return rawValues[static_cast<size_t>(phase)]; }

std::optional<CodexWorkerPhase> codexWorkerPhase(std::string_view raw) {
  for (size_t i = 0; i < rawValues.size(); ++i) {
    if (rawValues[i] == raw) return codexWorkerPhaseAllCases[i];
  }
  return std::nullopt;
}
