#pragma once
// The lead session's permission requests that the user decides in the island
// instead of in Codex's own prompt. A request lives in a lease that the hook
// renews by polling; a lapsed lease makes Codex ask in its own interface.
// Leases run on system uptime (`now` arguments, seconds), never on the wall
// clock; only the shown `createdAt` is wall-clock time. Confined to the hub's
// executor; nothing here throws.

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CodexDate.h"
#include "CodexJSON.h"
#include "CodexMainApproval.h"
#include "CodexSnapshot.h"

class CodexManualReviewQueue {
 public:
  static constexpr double leaseSeconds = 300;
  static constexpr double heartbeatSeconds = 2;
  static constexpr size_t maxLeases = 8;
  static constexpr size_t maxToolBytes = 128;
  static constexpr size_t reviewKeyCharacters = 64;
  static constexpr size_t maxDetailsBytes = 12000;

  struct Lease {
    CodexMainApproval request;
    std::string secret;  // presented with every poll and end
    double deadline = 0;
    double heartbeat = 0;
    std::optional<std::string> decision;  // "allow" or "deny", set once

    bool operator==(const Lease&) const = default;
  };

  std::map<std::string, Lease> leases;  // by request id
  std::set<std::string> enabledRoots;   // roots switched to review in Tovik
  bool available = false;               // whether the island can show a review now

  // Switches a root of the connected project that is not "Disconnected";
  // switching off drops its leases.
  void setEnabled(const std::string& root, bool enabled, const CodexSnapshot& snapshot);
  // "ready", or the word of the first check that fails.
  std::string readiness(const CodexJSON& payload, const CodexSnapshot& snapshot) const;
  // Opens a lease: {"request", "lease"}; nothing when the request may not be
  // reviewed here.
  std::optional<CodexJSON> begin(const CodexJSON& payload, const CodexSnapshot& snapshot, double now,
                                 CodexDate createdAt);
  // {"status": "pending" | "fallback"} or {"status": "decided", "decision"}.
  CodexJSON poll(const std::string& id, const std::string& lease, const CodexSnapshot& snapshot, double now);
  void end(const std::string& id, const std::string& lease);
  // Drops every lease whose root, turn, switch, availability, deadline or
  // heartbeat no longer holds, and forgets switches of roots that are gone.
  void reconcile(const CodexSnapshot& snapshot, double now);
  // The tool call went ahead in Codex, so its review is void.
  void complete(const std::string& root, const std::string& turn, const std::string& tool, const std::string& key,
                const std::optional<std::string>& inputKey);
  // Records the user's decision on an open, undecided lease; false otherwise.
  bool decide(const std::string& id, bool allow);
  // Becoming unavailable drops every lease at once.
  void setAvailable(bool value);

  // The requests, oldest first, equal times by id.
  std::vector<CodexMainApproval> pending() const;

  bool operator==(const CodexManualReviewQueue&) const = default;
};
