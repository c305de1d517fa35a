#pragma once
// Every sentence and label of the agent team's cards and notice banner.

namespace CodexCardText {

inline constexpr const char* teamPrefix = "Tovik Team · ";
inline constexpr const char* backToTeam = "Back to Team";
inline constexpr const char* needsYou = "Needs you";
inline constexpr const char* sendingDecision = "Sending decision";
inline constexpr const char* saved = "Saved";
inline constexpr const char* decline = "Decline";
inline constexpr const char* allowOnce = "Allow once";
inline constexpr const char* thisActionOnly = "This action only";
inline constexpr const char* stopWorker = "Stop worker";
inline constexpr const char* detailsUnavailable = "Request details unavailable. No permission granted.";
inline constexpr const char* activity = "Activity";
inline constexpr const char* resultForReview = "Result for review";
inline constexpr const char* assignment = "Assignment";
inline constexpr const char* worktree = "Worktree";
inline constexpr const char* assignmentRevision = "Assignment revision ";

// The notice banner.
inline constexpr const char* stillNeedsApproval = "Still needs your approval";
inline constexpr const char* dismissTip = "Dismiss this notice";
inline constexpr const char* dismissNotice = "Dismiss notice";
inline constexpr const char* review = "Review";
inline constexpr const char* openWorkspace = "Open workspace";

}  // namespace CodexCardText
