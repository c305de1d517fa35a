#pragma once
// The worker's side of Codex's app-server protocol: one JSON object per line,
// no "jsonrpc" member, request ids counted from 1. It numbers and sends
// requests, waits for their responses while handling everything else Codex
// sends, and keeps only what belongs to the worker's own thread and turn.
// One run's thread uses an instance; it has no lock.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "CodexJSON.h"

class CodexAppServerClient {
 public:
  // The pipes to the Codex app server.
  class Channel {
   public:
    virtual ~Channel() = default;
    virtual void write(const CodexJSON& message) = 0;
    // The next message, or nothing once `timeout` seconds have passed.
    virtual std::optional<CodexJSON> read(double timeout) = 0;
  };

  // What the worker makes of the messages that concern it.
  class Handler {
   public:
    virtual ~Handler() = default;
    // Between reads while a response is awaited: cancellation, lifetime and
    // the application's control, at most every half second.
    virtual void poll() = 0;
    virtual void approvalRequested(const CodexJSON& id, const std::string& method, const CodexJSON& params) = 0;
    virtual void itemStarted(const CodexJSON& item) = 0;
    virtual void itemCompleted(const CodexJSON& item) = 0;
    virtual void turnCompleted(const CodexJSON& turn) = 0;
  };

  using Clock = std::function<double()>;

  static constexpr int64_t interruptID = 999'999;  // never awaited
  static constexpr size_t maxResponses = 64;
  static constexpr double requestTimeout = 20.0;
  static constexpr double readSlice = 0.1;
  static constexpr size_t maxErrorBytes = 2048;
  static constexpr int unsupportedRequestCode = -32601;
  static constexpr const char* unsupportedRequestText = "Unsupported worker request; permission not granted";

  // `lifetimeEnd` bounds every wait, on the same clock as `clock`.
  CodexAppServerClient(Channel& channel, Handler& handler, double lifetimeEnd, Clock clock = {});

  // Writes {id, method, params} with the next id and returns the id.
  int64_t send(const std::string& method, const CodexJSON& params);
  // A request whose response nobody waits for; the response is dropped.
  int64_t sendUnawaited(const std::string& method, const CodexJSON& params);
  // Sends a request and returns its result once the response arrives.
  CodexJSON rpc(const std::string& method, const CodexJSON& params);
  // Writes {method, params} without an id.
  void notify(const std::string& method, const CodexJSON& params);
  // Replies to a request of Codex.
  void answer(const CodexJSON& id, const CodexJSON& result);
  // Writes turn/interrupt (id 999999) when thread and turn are known.
  void interrupt();

  // Reads one message, waiting at most `timeout`, and dispatches it; false
  // when none came.
  bool pump(double timeout);
  // Handles one message read from Codex.
  void dispatch(const CodexJSON& message);

  const std::optional<std::string>& thread() const { return thread_; }
  const std::optional<std::string>& turn() const { return turn_; }
  void setThread(std::string thread) { thread_ = std::move(thread); }
  void setTurn(std::string turn) { turn_ = std::move(turn); }
  size_t storedResponses() const { return responses_.size(); }

 private:
  bool acceptsRequest(const CodexJSON& params) const;
  bool acceptsNotification(const CodexJSON& params) const;
  void handleNotification(const std::string& method, const CodexJSON& params);
  double now() const;

  Channel& channel_;
  Handler& handler_;
  double lifetimeEnd_;
  Clock clock_;
  int64_t nextID_ = 0;
  std::map<int64_t, CodexJSON> responses_;
  std::set<int64_t> unawaited_;
  std::optional<std::string> thread_;
  std::optional<std::string> turn_;
};
