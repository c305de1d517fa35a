#pragma once
// The agent team's state machine: one value, owned and changed only by the
// hub's serial executor. It follows the lead Codex sessions (roots, turns,
// hook events, lead-session reviews) and drives the workers (reservation,
// start control, reports, cancellation, reassessment, leases, pruning).
//
// Checking operations throw CodexState::Failure with the sentence the bridge
// answers; operations that apply events never fail and ignore what does not
// pass their checks.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CodexClock.h"
#include "CodexMainApproval.h"
#include "CodexMainReview.h"
#include "CodexRoot.h"
#include "CodexSnapshot.h"
#include "CodexWorker.h"
#include "UserFacingError.h"

class CodexState {
 public:
  // The agent team's one failure value: its message is the user-facing
  // sentence, answered unchanged as a bridge request's error.
  class Failure : public UserFacingError {
   public:
    using UserFacingError::UserFacingError;
  };

  // Refusals and notices, word for word.
  static constexpr std::string_view staleRootMessage =
      "Stale or unknown root/turn/revision. Use the current Tovik hook context.";
  static constexpr std::string_view reassessFirstMessage = "Reassess existing workers before dispatching more work.";
  static constexpr std::string_view invalidAssignmentMessage = "Invalid worker assignment.";
  static constexpr std::string_view queueFullMessage = "This task's worker queue is full.";
  static constexpr std::string_view unknownWorkerMessage = "Unknown Tovik worker.";
  static constexpr std::string_view unknownRootMessage = "Unknown root task.";
  static constexpr std::string_view foreignWorkerMessage = "Worker belongs to another task or is managed by Codex.";
  static constexpr std::string_view accountForWorkersMessage = "Account for every active Tovik worker exactly once.";
  static constexpr std::string_view turnOrderingMessage =
      "Codex turn ordering is unavailable. Reconnect before dispatching new workers.";

  // Worker rows take these colours in turn.
  static constexpr std::array<std::string_view, 6> colors{"#A8BCFF", "#A6E5C4", "#F1B7D7",
                                                          "#EED18D", "#CBB4F0", "#99DCE3"};

  // Limits.
  static constexpr size_t maxRoleCharacters = 40;
  static constexpr size_t maxAssignmentBytes = 16000;
  static constexpr size_t maxActiveWorkersPerRoot = 12;
  static constexpr size_t maxRunningWorkersPerRoot = 3;
  static constexpr size_t maxProgressCharacters = 256;
  static constexpr size_t maxResultCharacters = 64000;
  static constexpr size_t maxWorktreeCharacters = 4096;
  static constexpr double leaseSeconds = 15;
  static constexpr double reviewSeconds = 300;
  static constexpr size_t maxOpenReviews = 64;
  static constexpr size_t maxCompletedReviewsPerRoot = 128;
  static constexpr size_t maxSeenEvents = 2048;
  static constexpr size_t maxSeenTurnsPerRoot = 64;
  static constexpr size_t keptRoots = 24;
  static constexpr size_t pruneWorkersAbove = 120;
  static constexpr size_t keptInactiveWorkers = 80;
  // A worker runtime lives at most this long after its start; the margin
  // covers its worktree set-up and its watchdog's final kill.
  static constexpr double maxWorkerLifetimeSeconds = 1800;
  static constexpr double workerLifetimeMarginSeconds = 60;

  // One lead-session hook event.
  struct HookEvent {
    std::string event{};  // the Codex hook event name
    std::string root{};   // the session id
    std::optional<std::string> turn = std::nullopt;
    std::string project{};  // the project the event belongs to
    std::string model{};    // empty when not reported
    std::optional<std::string> agent = std::nullopt;  // the subagent id
    std::optional<std::string> role = std::nullopt;   // the subagent type
    std::optional<std::string> sourceDirectory = std::nullopt;
  };

  // One lead-session permission event ("PermissionRequest" or "PostToolUse").
  struct ReviewEvent {
    std::string event{};
    std::string root{};
    std::string turn{};
    std::string project{};
    std::string tool{};
    std::string key{};  // digest of the reviewed input
    bool exact = false;
    std::optional<std::string> inputKey = std::nullopt;  // digest of the input that completed
  };

  // One report of a worker runtime; absent texts leave the fields as they are.
  struct Report {
    CodexWorkerPhase phase = CodexWorkerPhase::working;
    std::optional<std::string> progress = std::nullopt;
    std::optional<std::string> result = std::nullopt;
    std::optional<std::string> worktree = std::nullopt;
    std::optional<std::string> runtimeThread = std::nullopt;
  };

  explicit CodexState(std::optional<std::string> project = std::nullopt,
                      std::shared_ptr<const CodexClock> clock = CodexClock::system());

  // The identifier rule of session, turn, agent, tool and runtime thread ids.
  static bool validID(std::string_view text);
  // The 48-bit millisecond Unix time of a version-7 UUID; nothing for any
  // other text.
  static std::optional<uint64_t> turnTime(std::string_view text);

  // Lead sessions (never fail).
  void hook(const HookEvent& event);
  void recordReview(const ReviewEvent& event);
  void resumeReviewContext(const std::string& root, const std::string& turn, const std::string& project);
  void clearReview(const CodexMainApproval& approval);

  // The root that these name when it is current; throws the stale message.
  CodexRoot current(const std::string& root, const std::string& turn, int64_t revision) const;

  // Workers.
  CodexWorker reserve(const std::string& root, const std::string& turn, int64_t revision, const std::string& role,
                      const std::string& assignment, bool readOnly);
  bool claim(const std::string& worker);
  void update(const std::string& worker, const Report& report);
  void cancel(const std::string& root, const std::optional<std::string>& worker = std::nullopt);
  void reassess(const std::string& root, const std::string& turn, int64_t revision,
                const std::vector<std::string>& keep, const std::vector<std::string>& cancel);
  // Drops old lead-session reviews (wall clock) and marks silent workers
  // disconnected (monotonic clock).
  void expireLeases();
  void prune();
  void disconnect();

  CodexSnapshot snapshot() const;

  const std::shared_ptr<const CodexClock>& clock() const { return clock_; }

  // The state, read and changed directly by the hub.
  std::optional<std::string> project;
  std::vector<CodexRoot> roots;      // oldest first; pruning may reorder
  std::vector<CodexWorker> workers;  // in creation order
  std::optional<std::string> pinnedID;
  std::optional<std::string> message;
  // Per root, its latest turns, newest last: a repeated prompt is not a new
  // turn. Older turns are refused by their time anyway.
  std::unordered_map<std::string, std::vector<std::string>> seenTurns;
  std::unordered_set<std::string> seenEvents;
  // Owned workers allowed to start, with the uptime of that start.
  std::unordered_map<std::string, double> claimed;
  // Started workers whose stop was asked or whose connection was lost, until
  // their runtime confirms the end.
  std::unordered_set<std::string> stopping;
  // Codex threads of managed worker runtimes: never lead sessions.
  std::unordered_set<std::string> runtimeIDs;
  // Per owned worker, the uptime of its runtime's last sign of life.
  std::unordered_map<std::string, double> leases;
  std::unordered_map<std::string, std::string> decisions;  // "accept" or "decline"
  std::unordered_map<std::string, std::string> steering;
  std::vector<CodexMainReview> mainReviews;
  // Per root, correlation ids of completed exact reviews, newest last.
  std::unordered_map<std::string, std::vector<std::string>> completedReviews;

 private:
  void pruneRoots();
  void pruneWorkers();
  CodexRoot* findRoot(std::string_view id);
  const CodexRoot* findRoot(std::string_view id) const;
  CodexWorker* findOwnedWorker(std::string_view id);
  bool hasWorker(std::string_view id) const;
  bool hasActiveOwnedWorker(std::string_view root) const;
  // Whether a start of this worker still holds one of its root's running places.
  bool holdsRunningPlace(const std::string& worker, double uptime) const;

  bool acceptTurn(const HookEvent& event, const std::string& turn, const std::string& directory);
  void applyToCurrentRoot(const HookEvent& event, const std::optional<std::string>& turn);
  void removeReviews(std::string_view root);
  void cancelWorker(CodexWorker& worker);
  void cancelActiveWorkers(std::string_view root);

  std::shared_ptr<const CodexClock> clock_;
};
