#pragma once
// The phase of one worker. The raw value is the phase word on the bridge and
// in the state file; the declaration order is the phases' index.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

enum class CodexWorkerPhase : uint8_t {
  queued,
  working,
  thinking,
  searching,
  approval,
  ready,
  failed,
  cancelled,
  disconnected,
};

inline constexpr std::array<CodexWorkerPhase, 9> codexWorkerPhaseAllCases{
    CodexWorkerPhase::queued,    CodexWorkerPhase::working, CodexWorkerPhase::thinking,
    CodexWorkerPhase::searching, CodexWorkerPhase::approval, CodexWorkerPhase::ready,
    CodexWorkerPhase::failed,    CodexWorkerPhase::cancelled, CodexWorkerPhase::disconnected,
};

// Queued, working, thinking, searching and approval: the worker has not ended.
constexpr bool isActive(CodexWorkerPhase phase) { return static_cast<uint8_t>(phase) < 5; }

std::string_view rawValue(CodexWorkerPhase phase);

// The phase of a phase word; nothing for any other text.
std::optional<CodexWorkerPhase> codexWorkerPhase(std::string_view raw);
