#pragma once
// The reduction of one Codex hook event to what the app is told about it: the
// hook payload, the diagnostic for permission and tool events that cannot be
// used, the manual review request and the permission decision output. Pure:
// no I/O, so every rule is tested in memory.

#include <optional>
#include <string>
#include <string_view>

#include "CodexJSON.h"

namespace CodexHook {

// Longest canonical tool input that still gets an input fingerprint.
inline constexpr size_t maxFingerprintBytes = 60'000;
// Longest review text (and pretty tool input) a manual review may show.
inline constexpr size_t maxReviewBytes = 12'000;

inline constexpr const char* declinedMessage = "Declined by you in Tovik.";

// The payload of the bridge operation `hook`, or nothing when the event is
// not to be forwarded as usable (always nothing for a managed worker).
std::optional<CodexJSON> metadata(const CodexJSON& event, bool managedWorker);

// For a permission or tool-use event that `metadata` refused: the payload
// that tells the app why, or nothing when even that cannot be built.
std::optional<CodexJSON> attentionDiagnostic(const CodexJSON& event, bool managedWorker);

// The request of a manual review (the hook payload plus `permission_mode`
// and `review_details`), or nothing when this event cannot be reviewed.
std::optional<CodexJSON> manualRequest(const CodexJSON& event, bool managedWorker);

// The text shown to the user, or nothing when it cannot be built within
// `maxReviewBytes`.
std::optional<std::string> reviewText(const CodexJSON& event);

// What a PermissionRequest hook prints for the user's decision: "allow" and
// "deny" answer Codex, anything else lets Codex ask itself.
CodexJSON manualOutput(const std::optional<std::string>& decision);

// The additional-context output of SessionStart and UserPromptSubmit.
CodexJSON contextOutput(const std::string& eventName, const std::string& context);

}  // namespace CodexHook
