/*
 * Exchanges JSON messages with Codex over one channel, matching responses to requests by id. While
 * rpc waits, it keeps calling pump, which passes each message to dispatch; that stores responses
 * in a map and routes approval requests and notifications to the handler. Handler callbacks
 * therefore run inside pump, even in the middle of an rpc. The thread and turn ids act as filters:
 * until a thread is set, each request from Codex is refused and each notification dropped.
 */
#include "CodexAppServerClient.h"

#include <algorithm>

#include "BoundedText.h"
#include "CodexBridgeError.h"
#include "CodexWorkerPolicy.h"
#include "MonotonicClock.h"

namespace {

// The only two requests from Codex that can reach the handler; dispatch answers others with an
// error.
bool isApprovalMethod(const std::string& method) {
  return method == CodexWorkerPolicy::commandApprovalMethod || method == CodexWorkerPolicy::fileChangeApprovalMethod;
}

bool nonEmptyObject(const CodexJSON& value) { return value.isObject() && !value.objectValue()->empty(); }

bool stringEquals(const CodexJSON& value, const std::string& expected) {
  return value.isString() && *value.stringValue() == expected;
}

}  // namespace

CodexAppServerClient::CodexAppServerClient(Channel& channel, Handler& handler, double lifetimeEnd, Clock clock)
    : channel_(channel), handler_(handler), lifetimeEnd_(lifetimeEnd), clock_(std::move(clock)) {}

double CodexAppServerClient::now() const { return clock_ ? clock_() : MonotonicClock::now(); }

int64_t CodexAppServerClient::send(const std::string& method, const CodexJSON& params) {
  const int64_t id = ++nextID_;
  channel_.write(CodexJSON{{"id", static_cast<long long>(id)}, {"method", method}, {"params", params}});
  return id;
}

int64_t CodexAppServerClient::sendUnawaited(const std::string& method, const CodexJSON& params) {
  const int64_t id = send(method, params);
  // Registering after the write is early enough, because a response is only seen by a later pump
  // on this same thread.
  unawaited_.insert(id);
  return id;
}

void CodexAppServerClient::notify(const std::string& method, const CodexJSON& params) {
  channel_.write(CodexJSON{{"method", method}, {"params", params}});
}

void CodexAppServerClient::answer(const CodexJSON& id, const CodexJSON& result) {
  channel_.write(CodexJSON{{"id", id}, {"result", result}});
}

void CodexAppServerClient::interrupt() {
  // Without both ids there is no turn to name, so nothing is written. Repeated interrupts reuse
  // one id, so their responses overwrite a single entry in responses_.
  if (!thread_ || !turn_) return;
  channel_.write(CodexJSON{{"id", static_cast<long long>(interruptID)},
                           {"method", "turn/interrupt"},
                           {"params", CodexJSON{{"threadId", *thread_}, {"turnId", *turn_}}}});
}

CodexJSON CodexAppServerClient::rpc(const std::string& method, const CodexJSON& params) {
  const int64_t id = send(method, params);
  // The earlier limit wins: at time 100 with lifetimeEnd_ 110 the wait ends at 110, not at 120.
  const double deadline = std::min(now() + requestTimeout, lifetimeEnd_);
  for (;;) {
    // Looked up before the deadline is checked, so a response that came in with the last read is
    // still returned even if time has just run out.
    if (auto found = responses_.find(id); found != responses_.end()) {
      CodexJSON response = std::move(found->second);
      // Erased before the error check, so a failed request does not leave an entry that counts
      // towards maxResponses.
      responses_.erase(found);
      const CodexJSON& error = response["error"];
      if (response.isObject() && !error.isNull()) {
        const CodexJSON& message = error["message"];
        throw CodexBridgeError::invalid("Codex " + method + ": " +
                                        (message.isString() ? *message.stringValue() : "request failed"));
      }
      return response["result"];
    }
    handler_.poll();  // cancellation, lifetime and control first
    if (now() >= deadline) throw CodexBridgeError::invalid("Codex " + method + " timed out");
    // The short slice brings the loop back to poll and the deadline about every 0.1 seconds while
    // Codex is silent.
    pump(readSlice);
  }
}

bool CodexAppServerClient::pump(double timeout) {
  std::optional<CodexJSON> message = channel_.read(timeout);
  if (!message) return false;
  dispatch(*message);
  return true;
}

// Stricter than the notification filter: once a turn is set, a request that names no turn is
// refused. Before that, a matching thread is enough.
bool CodexAppServerClient::acceptsRequest(const CodexJSON& params) const {
  if (!thread_ || !nonEmptyObject(params) || !stringEquals(params["threadId"], *thread_)) return false;
  return !turn_ || stringEquals(params["turnId"], *turn_);
}

bool CodexAppServerClient::acceptsNotification(const CodexJSON& params) const {
  if (!thread_ || !nonEmptyObject(params) || !stringEquals(params["threadId"], *thread_)) return false;
  if (!turn_) return true;
  // The first turn the notification names decides; one that names none passes.
  if (params["turnId"].isString()) return *params["turnId"].stringValue() == *turn_;
  const CodexJSON& turnID = params["turn"]["id"];
  if (turnID.isString()) return *turnID.stringValue() == *turn_;
  return true;
}

void CodexAppServerClient::dispatch(const CodexJSON& message) {
  const CodexJSON& method = message["method"];
  const CodexJSON& id = message["id"];

  // No method plus an integer id makes a response. Without such an id the message falls through to
  // the malformed check below.
  if (message.isObject() && method.isNull()) {
    if (std::optional<int64_t> number = id.asInt()) {
      // A response nobody waits for (turn/steer) is dropped; an unknown one
      // is kept, within a bound, in case it is awaited later.
      if (unawaited_.erase(*number) > 0) return;
      // With 64 responses stored, a new id throws, while a repeated id still replaces its own
      // entry.
      if (responses_.size() >= maxResponses && !responses_.count(*number))
        throw CodexBridgeError::invalid("Too many runtime responses");
      responses_[*number] = message;
      return;
    }
  }
  if (!message.isObject() || !method.isString()) throw CodexBridgeError::invalid("Malformed runtime message");
  const std::string& name = *method.stringValue();
  const CodexJSON& params = message["params"];

  // Anything carrying both an id and a method expects a reply, so a refused request gets an error
  // response instead of silence.
  if (!id.isNull()) {
    if (acceptsRequest(params) && isApprovalMethod(name)) {
      handler_.approvalRequested(id, name, params);
      return;
    }
    channel_.write(CodexJSON{
        {"id", id},
        {"error", CodexJSON{{"code", unsupportedRequestCode}, {"message", unsupportedRequestText}}}});
    return;
  }
  if (acceptsNotification(params)) handleNotification(name, params);
}

void CodexAppServerClient::handleNotification(const std::string& method, const CodexJSON& params) {
  if (method == "item/started") {
    handler_.itemStarted(params["item"]);
  } else if (method == "item/completed") {
    handler_.itemCompleted(params["item"]);
  } else if (method == "turn/completed") {
    const CodexJSON& turn = params["turn"];
    // The filter lets through a notification that names no turn, but a completion must carry the
    // current turn's id, or it could end the wrong turn.
    if (turn_ && !stringEquals(turn["id"], *turn_)) return;
    handler_.turnCompleted(turn);
  } else if (method == "error") {
    // Only an explicit true counts as a retry; a missing or false value makes the error final.
    if (params["willRetry"].boolValue() == std::optional<bool>(true)) return;
    const CodexJSON& text = params["error"]["message"];
    // The exception leaves through dispatch and pump, and through rpc if one is waiting, so a
    // final error also ends that wait.
    throw CodexBridgeError::invalid(text.isString() ? BoundedText::bounded(*text.stringValue(), maxErrorBytes)
                                                    : std::string("Codex worker failed"));
  }
}
