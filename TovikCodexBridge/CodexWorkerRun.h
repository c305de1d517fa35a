#pragma once
// The state of one worker run and its dealings with the application: it asks
// (`control`, which also renews the worker's lease), reports (`update`) and
// turns what Codex sends into progress, the result and approval requests.
// Everything runs on the run's one thread; only `cancelled` may be backed by
// a value that another thread sets.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CodexAppServerClient.h"
#include "CodexApprovalRelay.h"
#include "CodexJSON.h"

class CodexWorkerRun : public CodexAppServerClient::Handler {
 public:
  using Request = std::function<CodexJSON(const std::string& operation, const CodexJSON& payload)>;
  using Cancelled = std::function<bool()>;
  using Clock = std::function<double()>;

  static constexpr double controlInterval = 0.5;
  static constexpr size_t maxProgressCharacters = 256;
  static constexpr long maxResultBytes = 65'536;
  static constexpr long maxSteeringBytes = 16'384;

  static constexpr const char* callerCancelledText = "Worker cancelled by originating caller";
  static constexpr const char* lifetimeExceededText = "Worker lifetime exceeded";
  static constexpr const char* cancelledText = "Worker cancelled";
  // The error is one of the worker's own ends (a cancellation or its
  // lifetime), not a failure to reach the application.
  static bool endsTheWorker(const std::string& message) {
    return message == cancelledText || message == callerCancelledText || message == lifetimeExceededText;
  }
  static constexpr const char* decisionReturnedText = "Approval decision returned to Codex";
  static constexpr const char* declinedUnreviewableText =
      "Approval declined because complete details exceed review limits or are unavailable";

  CodexWorkerRun(std::string worker, std::string directory, Request request, Cancelled cancelled,
                 double lifetimeEnd, Clock clock = {});
  ~CodexWorkerRun() override;

  // Asks the application what it wants of the worker: at most every half
  // second unless forced. Applies a decision for the waiting approval and a
  // steering text; throws when the worker must end. Nothing when it did not ask.
  std::optional<CodexJSON> checkControl(bool force);

  // Reports phase and progress (and the result) with the worktree and the
  // Codex thread once known.
  void update(const std::string& phase, const std::optional<std::string>& progress,
              const std::optional<std::string>& result = std::nullopt);

  // From now on the worker talks to Codex through `channel`.
  CodexAppServerClient& connect(CodexAppServerClient::Channel& channel);
  CodexAppServerClient* client() { return client_.get(); }
  // Codex is stopped: decisions and steering are no longer applied.
  void finish();

  bool cancelled() const { return cancelled_ && cancelled_(); }
  double now() const;
  double lifetimeEnd() const { return lifetimeEnd_; }

  void setWorktree(std::string worktree);
  const std::optional<std::string>& worktree() const { return worktree_; }
  const std::string& directory() const { return directory_; }
  const std::string& resultText() const { return resultText_; }
  const std::optional<CodexJSON>& completedTurn() const { return completedTurn_; }
  const CodexApprovalRelay& relay() const { return relay_; }
  bool finished() const { return finished_; }

  // The handler of Codex's messages.
  void poll() override;
  void approvalRequested(const CodexJSON& id, const std::string& method, const CodexJSON& params) override;
  void itemStarted(const CodexJSON& item) override;
  void itemCompleted(const CodexJSON& item) override;
  void turnCompleted(const CodexJSON& turn) override;

 private:
  std::string worker_;
  std::string directory_;
  Request request_;
  Cancelled cancelled_;
  double lifetimeEnd_;
  Clock clock_;
  double lastControl_ = 0;
  bool finished_ = false;
  std::optional<std::string> worktree_;
  std::string lastItemType_;
  std::string resultText_;
  std::optional<CodexJSON> completedTurn_;
  CodexApprovalRelay relay_;
  std::unique_ptr<CodexAppServerClient> client_;
};
