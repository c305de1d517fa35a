#pragma once
// Runs one delegated assignment as a managed Codex worker and returns its
// result to the lead: waits until the application lets it start, gives an
// editing worker its own worktree, starts a watchdog and Codex as an app
// server in the watchdog's process group, runs one thread with one turn,
// relays approvals, progress and the result, and stops everything it started
// on every way out. One runtime serves every delegation of an MCP server; its
// fields never change, so runs on several threads share it.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "CodexJSON.h"

class CodexCancellation;

class CodexWorkerRuntime {
 public:
  // One bridge request: the reply's payload, or throws CodexBridgeError.
  using Request = std::function<CodexJSON(const std::string& operation, const CodexJSON& payload)>;
  // Whether the MCP call that runs the worker was cancelled; may be set by
  // another thread.
  using Cancelled = std::function<bool()>;

  struct Options {
    // The Codex to start; found at each run when absent.
    std::optional<std::filesystem::path> executable;
    // The helper itself, started as the watchdog.
    std::optional<std::filesystem::path> watchdogExecutable;
    // Where editing workers' worktrees go; the bridge directory's Worktrees when absent.
    std::optional<std::filesystem::path> worktrees;
    double lifetime = defaultLifetime;
  };

  static constexpr double defaultLifetime = 1800.0;
  static constexpr size_t maxAssignmentBytes = 16'384;
  static constexpr double queuePollInterval = 0.1;
  static constexpr double turnReadSlice = 0.1;
  static constexpr double stopGrace = 0.5;
  static constexpr size_t maxFailureProgressCharacters = 256;

  static constexpr const char* invalidReservationText = "Invalid worker reservation";
  static constexpr const char* configurationUnavailableText = "Codex worker configuration is unavailable";
  static constexpr const char* noThreadText = "Codex did not provide worker thread identity";
  static constexpr const char* noTurnText = "Codex did not provide worker turn identity";
  static constexpr const char* incompleteTurnText = "Codex worker turn did not complete: ";

  explicit CodexWorkerRuntime(Request request);
  CodexWorkerRuntime(Request request, Options options);

  // Blocks until the worker ends, at most its lifetime. Returns {worker,
  // root, turn, revision, runtimeThread, result, worktree, reviewRequired},
  // or throws after reporting the failure to the application.
  CodexJSON run(const CodexJSON& reservation, const std::string& assignment, const Cancelled& cancelled) const;
  // The same for the MCP call whose cancellation is `cancellation`.
  CodexJSON run(const CodexJSON& reservation, const std::string& assignment, CodexCancellation& cancellation) const;

  // The longest prefix of `text` of at most `bytes` bytes that ends on a
  // character boundary; empty for a limit of 0 or less.
  static std::string bounded(std::string_view text, long bytes);

  // The Codex executable to start when none was given.
  static std::filesystem::path resolveExecutable();

 private:
  Request request_;
  Options options_;
};
