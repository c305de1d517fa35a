#pragma once
// The hook side of a manual permission review: asks the app whether the
// request can be reviewed in the island, opens the review, polls for the
// user's decision and always closes the review it opened.

#include <atomic>

#include "CodexBridgeClient.h"
#include "CodexJSON.h"

struct CodexManualReview {
  // Shorter than Codex's 310-second hook time-out, so the helper always
  // answers before Codex gives up on the hook.
  double windowSeconds = 300.0;
  double pollIntervalSeconds = 0.25;
  // Set (from a signal handler) when the hook must stop waiting; the review
  // is then closed and Codex asks itself.
  const std::atomic<bool>* stop = nullptr;
  static constexpr size_t maxLeaseBytes = 256;

  // The output to print for `request` (from CodexHook::manualRequest): the
  // decision, or {} whenever the app cannot or does not decide. Throws the
  // bridge errors of manual_ready, manual_begin and manual_poll.
  CodexJSON run(const CodexBridgeClient& client, const CodexJSON& request) const;
};
