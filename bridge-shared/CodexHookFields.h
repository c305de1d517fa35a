#pragma once
// The limits on the fields of a hook payload, kept by the helper when it
// builds one and by the app when it receives one, so that a peer that skips
// the helper cannot make the app keep what the helper would have refused.

#include <array>
#include <string_view>

namespace CodexHookFields {

// The nine Codex events Tovik hooks, in the order their entries are added.
inline constexpr std::array<std::string_view, 9> events = {
    "SessionStart", "UserPromptSubmit", "SubagentStart", "SubagentStop", "Stop",
    "Interrupt",    "PermissionRequest", "PostToolUse",  "SessionEnd"};

inline constexpr size_t maxIDBytes = 128;
// Longest working directory, in UTF-8 bytes.
inline constexpr size_t maxDirectoryBytes = 4096;

bool isEvent(std::string_view name);

// 1 to 128 bytes, each an ASCII letter, digit, '-', '.', ':' or '_': a
// session, turn, agent, model, agent type or tool name.
bool validID(std::string_view text);

// An absolute path of at most `maxDirectoryBytes`.
bool validDirectory(std::string_view text);

// 64 lower-case hexadecimal digits: a SHA-256 review key.
bool validDigest(std::string_view text);

}  // namespace CodexHookFields
