/*
 * Gives the cards, the banner and the team page their wording as compile-time constants, with no
 * logic of its own. Each constant points to a literal, and inline lets many source files include
 * the header while the program keeps one definition. Some entries are whole sentences; others are
 * fragments for joining with a value, and there the spaces and full stops at the ends belong to
 * the text. Callers convert them to QString themselves, as CodexMainApprovalContent::show does
 * with fromUtf8.
 */
#pragma once
// Every sentence and label of the agent team's cards and notice banner.

namespace CodexCardText {

// The middle dot is not ASCII, so a conversion has to read this as UTF-8; fromLatin1 would put
// stray characters in its place. The space at the end keeps whatever follows apart from the dot.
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
// Ends in a space so that a number can follow directly: with 3 it reads "Assignment revision 3".
inline constexpr const char* assignmentRevision = "Assignment revision ";

// The notice banner.
inline constexpr const char* stillNeedsApproval = "Still needs your approval";
inline constexpr const char* dismissTip = "Dismiss this notice";
inline constexpr const char* dismissNotice = "Dismiss notice";
inline constexpr const char* review = "Review";
inline constexpr const char* openWorkspace = "Open workspace";

// The team page's header, lists and rows.
inline constexpr const char* team = "Team";
inline constexpr const char* recentActivity = "Recent activity";
inline constexpr const char* activeSuffix = " active";
inline constexpr const char* approvals = "Approvals";
inline constexpr const char* approvalsTip = "Choose which Ask for approval chats use the notch";
inline constexpr const char* workspaceApprovals = "Workspace approvals";
inline constexpr const char* connectChat = "Send a new message in Codex to connect this chat.";
inline constexpr const char* reviewThisChat = "Review this chat in Tovik";
inline constexpr const char* reviewChatPrefix = "Review chat ";
// Closes what reviewChatPrefix opens, so the two change together: around the name Notes they give
// "Review chat Notes in Tovik".
inline constexpr const char* reviewChatSuffix = " in Tovik";
inline constexpr const char* keepAsk = "Keep Codex in Ask for approval.";
inline constexpr const char* turnOffFirst = "Turn this off before switching to automatic review.";
inline constexpr const char* remembered = "Remembered for this chat. Applies to new requests.";
inline constexpr const char* cancelAll = "Cancel all active Tovik workers";
inline constexpr const char* history = "History";
inline constexpr const char* back = "Back";
inline constexpr const char* historyTip = "Review recent assignments";
inline constexpr const char* backTip = "Return to active workers";
inline constexpr const char* reviewPrefix = "Review ";
inline constexpr const char* sending = "Sending";
inline constexpr const char* permissionReview = "Permission review";
// Needs a number in front, as in "3 permission reviews", while permissionReview stands without
// one.
inline constexpr const char* permissionReviews = " permission reviews";
inline constexpr const char* chooseReview = "Choose review";
inline constexpr const char* conversationPrefix = "Conversation ";
// The compiler joins the two neighbouring literals into one string, so the space after "the" at
// the end of the first piece is what keeps the words apart.
inline constexpr const char* hintTip =
    "Your coding tool requested a permission review. It may already have been handled automatically; check the "
    "original conversation.";
inline constexpr const char* historyListTip = "Select an assignment to review its details and available result.";
inline constexpr const char* currentListTip = "Select a worker for details or permission requests.";
// Begins with a full stop because it continues a text already begun, as viewDetails does.
inline constexpr const char* selectForDetails = ". Select for details.";
inline constexpr const char* viewDetails = ". View details";

// The team page's empty states.
inline constexpr const char* noRecentActivity = "No recent activity";
inline constexpr const char* agentWorking = "Your agent is working";
inline constexpr const char* noActiveWorkers = "No active workers";
inline constexpr const char* historyKept = "Recent assignments will be kept here.";
inline constexpr const char* connectWorkspace = "Connect your workspace in Settings to get started.";
inline constexpr const char* mainTaskActive = "The main task is active. No subagents are running.";
inline constexpr const char* workersAppear = "Workers appear when Tovik delegates a task.";

}  // namespace CodexCardText
