#pragma once
// The MCP server that the lead Codex session talks to: JSON-RPC 2.0 messages
// in, replies out, every tool call on its own background thread.

#include <functional>
#include <memory>
#include <string>

#include "CodexCancellation.h"
#include "CodexJSON.h"

class CodexMCPServer {
 public:
  // One bridge request: operation and payload in, the application's answer
  // out; throws CodexBridgeError with the sentence to show.
  using Request = std::function<CodexJSON(const std::string& operation, const CodexJSON& payload)>;
  // Runs a reserved worker to its end and returns what the lead gets back;
  // throws with the worker's failure. Blocks its thread.
  using WorkerRunner =
      std::function<CodexJSON(const CodexJSON& reservation, const std::string& assignment, CodexCancellation&)>;
  // Writes one message as one line; safe to call from several threads.
  using Emit = std::function<void(const CodexJSON& message)>;

  static constexpr const char* protocolVersion = "2024-11-05";
  static constexpr const char* serverName = "tovik";
  static constexpr const char* serverVersion = "0.1.0";
  static constexpr const char* instructions =
      "Tovik owns Codex workers for registered roots. Use IDs and the root-scoped capability supplied by "
      "current Tovik hooks. On follow-up call tovik_team and tovik_reassess before dispatch. Review results "
      "and revision/worktree provenance before combining changes.";
  static constexpr size_t maxRunningCalls = 32;
  // Messages in one batch; a longer batch is refused whole, so that its
  // replies stay small.
  static constexpr size_t maxBatchMessages = 64;
  static constexpr long maxErrorBytes = 4096;

  struct ErrorCode {
    int code;
    const char* message;
  };
  static constexpr ErrorCode lineTooLong{-32600, "MCP message exceeds limit"};
  static constexpr ErrorCode invalidJSON{-32700, "Invalid JSON"};
  static constexpr ErrorCode unknownMethod{-32601, "Unknown MCP method"};
  // A message that is no request object, an id that is no text or whole
  // number, or an empty batch.
  static constexpr ErrorCode invalidRequest{-32600, "Invalid Request"};
  static constexpr ErrorCode batchTooLarge{-32600, "MCP batch exceeds limit"};

  static constexpr const char* unknownToolText = "Unknown Tovik tool";
  static constexpr const char* managedWorkerText = "Managed workers cannot delegate";
  static constexpr const char* refusedText = "Bridge is closed or request capacity exceeded";
  static constexpr const char* cancelledText = "MCP call cancelled";
  static constexpr const char* noRuntimeText = "Tovik cannot run delegated workers in this version of its helper.";

  // Without a runner, `tovik_delegate` reserves nothing and fails.
  CodexMCPServer(Request request, bool managedWorker, WorkerRunner runner = {});
  ~CodexMCPServer();
  CodexMCPServer(const CodexMCPServer&) = delete;
  CodexMCPServer& operator=(const CodexMCPServer&) = delete;

  // Dispatches one decoded message; returns at once. Tool calls go on in the
  // background and write their own reply through a copy of `emit`, which must
  // stay usable until they end (see `shutdown`).
  //
  // A batch (an array, as JSON-RPC 2.0 has it: the protocol version this
  // server speaks predates MCP's dropping of batches) is answered with one
  // array holding the replies to its requests, written once the last of them
  // is in; a batch of notifications gets no reply, an empty one or one of
  // more than maxBatchMessages an error, and nothing in it runs.
  void handle(const CodexJSON& message, const Emit& emit);

  // Closes the server, cancels every running call and waits up to
  // `timeoutSeconds` for them to end. True when none is left running.
  bool shutdown(double timeoutSeconds);

  // The five tool descriptions, in order.
  static CodexJSON tools();
  static CodexJSON toolResult(const CodexJSON& value, bool isError);
  // The identity of a call: the compact JSON text of its id.
  static std::string key(const CodexJSON& id);
  // Ids a request may carry: a text or a whole number (null or no id marks a
  // notification).
  static bool isValidId(const CodexJSON& id);

  static CodexJSON errorMessage(const CodexJSON& id, ErrorCode error);
  static CodexJSON resultMessage(const CodexJSON& id, CodexJSON result);

  size_t runningCalls() const;

 private:
  // Shared with the running calls' threads, so that a call never outlives
  // what it uses, whatever becomes of the server object.
  struct Core;
  std::shared_ptr<Core> core_;

  struct BatchReplies;

  // One message, not a batch; true when a reply is or will be written for it.
  bool dispatch(const CodexJSON& message, const Emit& emit);
  void handleBatch(const CodexJSON::Array& batch, const Emit& emit);
  void startCall(const CodexJSON& id, const CodexJSON& params, const Emit& emit);
};
