#pragma once
// Per root and turn, how the lead session's PermissionRequest and PostToolUse
// hook events arrived: manual reviews and attention notices depend on them,
// so the lead can see in the team reply whether Codex delivers them. Kept in
// memory only and read by nothing else.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CodexJSON.h"

struct AttentionHookTrace {
  static constexpr int maxCount = 10000;

  std::string turn{};
  int permissionEvents = 0;
  int usablePermissionEvents = 0;
  int completionEvents = 0;
  std::map<std::string, int> dropped{};  // unusable events by reason word
  double lastReceived = 0;             // wall clock, seconds since 1970
  std::optional<std::string> manualStatus{};  // the last readiness word of this turn

  CodexJSON json() const;
  bool operator==(const AttentionHookTrace&) const = default;
};

// The traces of every root, oldest first; at most 8 turns per root and 24 roots.
class AttentionHookTraces {
 public:
  static constexpr size_t maxTracesPerRoot = 8;
  static constexpr size_t maxRoots = 24;

  // Counts one event of `turn`. `permission` tells a PermissionRequest from
  // a PostToolUse; `reason` names what an unusable event lacked.
  void record(const std::string& root, const std::string& turn, bool permission, bool usable,
              const std::optional<std::string>& reason, double now);
  // Notes the readiness word when the root's last trace is of this turn.
  void setManualStatus(const std::string& root, const std::string& turn, const std::string& word);

  const std::vector<AttentionHookTrace>& of(const std::string& root) const;
  // The root's traces in their JSON form, oldest first; empty when none.
  CodexJSON json(const std::string& root) const;
  size_t rootCount() const { return traces_.size(); }
  void clear() { traces_.clear(); }

 private:
  std::map<std::string, std::vector<AttentionHookTrace>> traces_;
};
