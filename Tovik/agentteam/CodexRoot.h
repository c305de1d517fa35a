#pragma once
// One lead Codex task, identified by its Codex session id.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "CodexDate.h"
#include "CodexJSON.h"

// The display words of a root's phase.
namespace CodexRootPhase {
inline constexpr std::string_view connected = "Connected";
inline constexpr std::string_view working = "Working";
inline constexpr std::string_view ready = "Ready";
inline constexpr std::string_view interrupted = "Interrupted";
inline constexpr std::string_view disconnected = "Disconnected";
}  // namespace CodexRootPhase

struct CodexRoot {
  std::string id{};       // the Codex session id of the lead task
  std::string project{};  // absolute path of the connected project
  std::string turnID{};   // the current turn; empty until the first prompt
  int64_t revision = 0;  // accepted turns; capabilities and reservations name it
  std::string model{};    // the model Codex last reported; empty when none
  std::string phase{};    // one of the CodexRootPhase words
  CodexDate lastActivity{};
  bool paused = false;  // the lead must reassess its active workers first
  std::optional<std::string> workingDirectory = std::nullopt;

  // The directory this session's events must come from.
  const std::string& directory() const { return workingDirectory ? *workingDirectory : project; }

  bool operator==(const CodexRoot&) const = default;

  // The state-file coding: every field under its own name, an absent
  // optional left out, dates as seconds since 1 January 2001.
  CodexJSON toJSON() const;
  // Nothing when a required key is missing or any key has the wrong type.
  static std::optional<CodexRoot> fromJSON(const CodexJSON& json);
};
