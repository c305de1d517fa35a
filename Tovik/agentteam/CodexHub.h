#pragma once
// The owner of the agent team's state. Every bridge request ends in one call
// of `handle`, and every change the coordinator makes is submitted here too.
//
// It works as an actor: one serial executor runs one operation at a time.
// An operation makes all its changes without waiting; its only wait is the
// final publication, which happens on the caller's thread after the executor
// has moved on. So a caller waiting for the main thread to apply a snapshot
// never holds up the hub, and snapshots reach the receiver in the order they
// were built.

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "AttentionHookTrace.h"
#include "CodexClock.h"
#include "CodexJSON.h"
#include "CodexManualReviewQueue.h"
#include "CodexSerialExecutor.h"
#include "CodexSnapshot.h"
#include "CodexState.h"
#include "CodexStateFile.h"
#include "CodexStateMetadata.h"

class CodexHub {
 public:
  // Receives a published snapshot without blocking (it runs on the hub's
  // executor) and returns a future that is satisfied once the snapshot has
  // been applied. A broken promise means it never will be (the app is
  // quitting); the publication then ends without it.
  using OnChange = std::function<std::future<void>(const CodexSnapshot&)>;
  // Ready once a publication has been applied, dropped or found unnecessary.
  using Publication = std::shared_future<void>;

  // The record of the state file.
  using Metadata = CodexStateMetadata;

  // Authorises the lead session's root-scoped calls for one turn and revision.
  struct Capability {
    std::string turn;
    int64_t revision = 0;
    std::string token;
    bool operator==(const Capability&) const = default;
  };

  // Refusals and notices, word for word.
  static constexpr std::string_view noProjectMessage = "Connect Tovik to a project first.";
  static constexpr std::string_view unsupportedMessage = "Unsupported Tovik operation.";
  static constexpr std::string_view capabilityMessage =
      "Use the capability from this root's current Tovik hook context.";
  static constexpr std::string_view invalidHookMessage = "Invalid hook metadata.";
  static constexpr std::string_view invalidProjectMessage = "Invalid request project.";
  static constexpr std::string_view waitingMessage =
      "Waiting for a fresh Codex task. Complete the hook review in Codex if setup changed.";
  static constexpr std::string_view newHooksMessage = "Review Tovik's new hooks in Codex /hooks, then reload Codex.";
  static constexpr std::string_view notConnectedMessage = "Workspace not connected";
  static constexpr std::string_view pausedSuffix = " Dispatch is paused pending your reassessment.";
  static constexpr std::string_view revisionAndReadOnlyMessage = "Specify revision and readOnly.";
  static constexpr std::string_view sourceGoneMessage =
      "The task's source worktree is no longer registered with this project.";
  static constexpr std::string_view noModelMessage =
      "Submit a fresh task in Codex so Tovik can inherit its configured model.";
  static constexpr std::string_view invalidReassessmentMessage = "Invalid reassessment.";
  static constexpr std::string_view invalidSteeringMessage = "Invalid worker steering.";
  static constexpr std::string_view invalidPhaseMessage = "Invalid worker phase.";
  static constexpr std::string_view resultTooLongMessage = "Worker result exceeds the local limit.";
  static constexpr std::string_view invalidApprovalMessage = "Invalid or unreviewable approval request.";
  // What a restored worker shows.
  static constexpr std::string_view previousWorkerProgress = "Previous worker; worktree retained";

  // Payload limits of the worker operations, in UTF-8 bytes.
  static constexpr size_t maxSteeringBytes = 16000;
  static constexpr size_t maxReportedResultBytes = 65536;
  static constexpr size_t maxApprovalDescriptionBytes = 12000;
  // The kind of an approval request shown in the worker's progress.
  static constexpr size_t maxApprovalKindCharacters = 80;

  // How long a caller waits for its operation, and then for its publication
  // to be applied. Past the first it gets an error; past the second its
  // reply leaves anyway (the snapshot is still applied in its turn).
  static constexpr std::chrono::seconds operationDeadline{10};
  static constexpr std::chrono::seconds publicationDeadline{10};

  // With a project and a state file, restores the previous run's roots,
  // workers and manual-review switches of the same project from the file,
  // as the executor's first job; a damaged file or one of another project is
  // ignored. Publishes nothing.
  CodexHub(std::optional<std::string> project, std::optional<std::filesystem::path> metadataURL,
           std::shared_ptr<const CodexClock> clock = CodexClock::system());
  // Runs what was already submitted, then stops the executor.
  ~CodexHub();
  CodexHub(const CodexHub&) = delete;
  CodexHub& operator=(const CodexHub&) = delete;

  // The bridge's dispatcher: runs the operation and, once it succeeded, waits
  // for its publication. Throws CodexState::Failure with the refusal. Blocks:
  // never call it on the thread that applies snapshots.
  CodexJSON handle(const std::string& operation, const CodexJSON& payload);

  // The coordinator's calls. Each returns at once. The outer future is ready
  // when the change has run on the executor, which never waits for anyone, so
  // any thread may wait for it; the Publication inside is ready when the main
  // thread has applied the result, so the main thread must never wait for that.
  std::future<void> setOnChange(OnChange onChange);
  std::future<Publication> publish(bool force);
  std::future<Publication> setProject(std::optional<std::string> project);
  std::future<Publication> decideMain(std::string id, bool allow);
  // The user's decision on a worker's pending approval; a stale or repeated
  // one is dropped without publishing.
  std::future<Publication> decide(std::string worker, std::string approvalID, bool allow);
  std::future<Publication> setManualReview(std::string root, bool enabled);
  std::future<Publication> setManualAvailable(bool available);
  // The coordinator's lease watchdog: silent workers disconnected, stale
  // reviews dropped, then published.
  std::future<Publication> expireLeases();
  // Cancels one worker of the root, or all of its workers without one; a
  // refusal is ignored.
  std::future<Publication> cancel(std::string root, std::optional<std::string> worker);
  // At quit: manual reviews unavailable and their leases dropped (the roots
  // chosen for them kept), every root disconnected, the project kept.
  std::future<Publication> shutDown();
  // On disconnect: the manual review queue emptied, every root
  // disconnected, the project cleared.
  std::future<Publication> disconnect();

  // Runs `read` on the executor with the hub's current values.
  template <class F>
  auto inspect(F&& read) -> std::future<std::invoke_result_t<F, const CodexHub&>> {
    return executor_.submit([this, read = std::forward<F>(read)] { return read(std::as_const(*this)); });
  }

  // The values below belong to the executor: read them through `inspect`.
  const CodexState& state() const { return state_; }
  const std::map<std::string, Capability>& capabilities() const { return capabilities_; }
  const CodexManualReviewQueue& manualReviews() const { return manualReviews_; }
  const AttentionHookTraces& hookTraces() const { return hookTraces_; }
  const std::optional<CodexSnapshot>& published() const { return published_; }
  const std::optional<std::filesystem::path>& metadataURL() const { return metadataURL_; }
  // Why the last write of the state file failed; nothing after a good one.
  // A failed write never stops a publication: the next change tries again.
  const std::optional<std::string>& stateFileFailure() const { return stateFileFailure_; }

  // Whether a known root still runs inside the connected project, by a path
  // that is already canonical.
  bool validSource(const CodexRoot& root) const;
  // The check of every root-scoped operation; throws the capability refusal.
  const CodexRoot& authorize(const CodexJSON& payload) const;

  // The payload rules shared by all operations. A required text is a
  // non-empty string, else "Missing <key>."; an optional text is a string or
  // nothing.
  static const std::string& required(const CodexJSON& payload, std::string_view key);
  static std::optional<std::string> optionalText(const CodexJSON& payload, std::string_view key);

 private:
  struct Operation {
    std::string_view name;
    bool rootScoped;
    CodexJSON (CodexHub::*run)(const CodexJSON& payload);
  };
  // Every operation the bridge knows.
  static std::span<const Operation> operations();

  // What an operation hands back to its caller's thread: the reply or the
  // refusal, and the publication to wait for. A refusal travels as a value,
  // to be thrown on the caller's own thread.
  struct Outcome {
    CodexJSON reply;
    std::optional<std::string> refusal;
    Publication publication;
  };

  // Executor side.
  Outcome dispatch(const std::string& operation, const CodexJSON& payload);
  Publication publishNow(bool force);
  template <class F>
  std::future<Publication> change(F&& apply);

  CodexJSON hook(const CodexJSON& payload);
  CodexJSON manualReady(const CodexJSON& payload);
  CodexJSON manualBegin(const CodexJSON& payload);
  CodexJSON manualPoll(const CodexJSON& payload);
  CodexJSON manualEnd(const CodexJSON& payload);

  CodexJSON reserve(const CodexJSON& payload);
  CodexJSON team(const CodexJSON& payload);
  CodexJSON reassess(const CodexJSON& payload);
  CodexJSON cancel(const CodexJSON& payload);
  CodexJSON steer(const CodexJSON& payload);
  CodexJSON control(const CodexJSON& payload);
  CodexJSON update(const CodexJSON& payload);
  CodexJSON approval(const CodexJSON& payload);

  void restore(const std::string& project);
  void writeStateFile();

  void traceAttention(const std::string& event, const std::string& root, const std::string& project,
                      const CodexJSON& payload);
  CodexJSON context(const CodexRoot& root);
  // The working payload of manual_ready and manual_begin with the connected
  // project as its "cwd", or nothing when the request fails the project check.
  std::optional<CodexJSON> manualPayload(const CodexJSON& payload);
  const CodexRoot* findRoot(std::string_view id) const;

  std::shared_ptr<const CodexClock> clock_;
  CodexState state_;
  OnChange onChange_;
  std::optional<CodexSnapshot> published_;
  std::optional<std::filesystem::path> metadataURL_;
  std::map<std::string, Capability> capabilities_;
  CodexManualReviewQueue manualReviews_;
  AttentionHookTraces hookTraces_;
  std::optional<std::string> stateFileFailure_;
  // Last: it is stopped, and its queued jobs run, before anything above goes.
  CodexSerialExecutor executor_;
};
