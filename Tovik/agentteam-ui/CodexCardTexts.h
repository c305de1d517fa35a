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

// The team page's empty states.
inline constexpr const char* noRecentActivity = "No recent activity";
inline constexpr const char* agentWorking = "Your agent is working";
inline constexpr const char* noActiveWorkers = "No active workers";
inline constexpr const char* historyKept = "Recent assignments will be kept here.";
inline constexpr const char* connectWorkspace = "Connect your workspace in Settings to get started.";
inline constexpr const char* mainTaskActive = "The main task is active. No subagents are running.";
inline constexpr const char* workersAppear = "Workers appear when Tovik delegates a task.";

}  // namespace CodexCardText
