/*
 * Carries one worker's state between the application and Codex. Control replies come in through
 * checkControl, which passes decisions to the relay and steering to the client; Codex's messages
 * come in through the handler methods, which update the result, the completed turn and the
 * reported phase. The client exists only after connect(), and until then control can only cancel,
 * start or keep the worker waiting. After finish() questions and reports still go out, but nothing
 * more is sent to Codex.
 */
#include "CodexWorkerRun.h"

#include "BoundedText.h"
#include "CodexBridgeError.h"
#include "MonotonicClock.h"

namespace {

std::string phaseForItem(const std::string& type) {
  if (type == "reasoning") return "thinking";
  if (type == "webSearch") return "searching";
  return "working";
}

}  // namespace

// relay_ is built from the members, not from the moved-from parameters. This needs worker_ and
// request_ to be declared before it.
CodexWorkerRun::CodexWorkerRun(std::string worker, std::string directory, Request request, Cancelled cancelled,
                               double lifetimeEnd, Clock clock)
    : worker_(std::move(worker)),
      directory_(std::move(directory)),
      request_(std::move(request)),
      cancelled_(std::move(cancelled)),
      lifetimeEnd_(lifetimeEnd),
      clock_(std::move(clock)),
      relay_(worker_, request_) {}

CodexWorkerRun::~CodexWorkerRun() = default;

// lifetimeEnd_ must be measured on the same clock as this one.
double CodexWorkerRun::now() const { return clock_ ? clock_() : MonotonicClock::now(); }

CodexAppServerClient& CodexWorkerRun::connect(CodexAppServerClient::Channel& channel) {
  // A second call would destroy the earlier client and leave references to it dangling.
  client_ = std::make_unique<CodexAppServerClient>(channel, *this, lifetimeEnd_, clock_);
  return *client_;
}

void CodexWorkerRun::finish() { finished_ = true; }

void CodexWorkerRun::setWorktree(std::string worktree) {
  // Copied before the move below empties the argument.
  directory_ = worktree;
  worktree_ = std::move(worktree);
}

std::optional<CodexJSON> CodexWorkerRun::checkControl(bool force) {
  // Cancellation and lifetime are tested on each call, even when it is too early to ask the
  // application.
  if (cancelled()) throw CodexBridgeError::invalid(callerCancelledText);
  const double uptime = now();
  if (uptime >= lifetimeEnd_) throw CodexBridgeError::invalid(lifetimeExceededText);
  // After a question at 10.0, a call at 10.3 returns nothing and one at 10.5 asks again.
  if (!force && uptime - lastControl_ < controlInterval) return std::nullopt;
  // Set before the request, so a request that throws also uses up the interval.
  lastControl_ = uptime;

  CodexJSON reply = request_("control", CodexJSON{{"worker", worker_}});
  // Only a true boolean cancels. This comes before the finished_ test, so a cancellation still
  // counts after Codex has stopped.
  if (reply["cancel"].boolValue() == std::optional<bool>(true)) throw CodexBridgeError::invalid(cancelledText);
  if (!reply.isObject() || finished_) return reply;

  if (client_ && relay_.decide(reply, *client_)) update("working", decisionReturnedText);

  const CodexJSON& steer = reply["steer"];
  // Steering that comes before the turn runs has nowhere to go: the
  // application hands each text out only once, so it is dropped.
  if (steer.isString() && client_ && client_->thread() && client_->turn()) {
    CodexJSON input = CodexJSON::array(
        {CodexJSON{{"type", "text"},
                   {"text", BoundedText::bounded(*steer.stringValue(), maxSteeringBytes)}}});
    // The reply is not awaited, because this may run inside a handler call made while the client
    // is reading.
    client_->sendUnawaited("turn/steer", CodexJSON{{"threadId", *client_->thread()},
                                                   {"expectedTurnId", *client_->turn()},
                                                   {"input", std::move(input)}});
  }
  return reply;
}

void CodexWorkerRun::update(const std::string& phase, const std::optional<std::string>& progress,
                            const std::optional<std::string>& result) {
  CodexJSON::Object payload{{"worker", worker_}, {"phase", phase}};
  // Progress is limited in characters and the result in bytes. Unknown members are left out rather
  // than sent empty.
  if (progress) payload["progress"] = BoundedText::prefix(*progress, maxProgressCharacters);
  if (result) payload["result"] = BoundedText::bounded(*result, maxResultBytes);
  if (worktree_) payload["worktree"] = *worktree_;
  if (client_ && client_->thread()) payload["runtimeThread"] = *client_->thread();
  request_("update", CodexJSON(std::move(payload)));
}

void CodexWorkerRun::poll() { checkControl(false); }

void CodexWorkerRun::approvalRequested(const CodexJSON& id, const std::string& method, const CodexJSON& params) {
  // Needs connect() to have been called, since client_ is dereferenced.
  switch (relay_.receive(id, method, params, directory_, *client_)) {
    case CodexApprovalRelay::Outcome::busy:
      return;
    case CodexApprovalRelay::Outcome::unreviewable:
      update("working", declinedUnreviewableText);
      return;
    case CodexApprovalRelay::Outcome::asked:
      checkControl(true);  // a decision, cancellation or steering already waiting
      return;
  }
}

void CodexWorkerRun::itemStarted(const CodexJSON& item) {
  // The relay sees each item, including those whose type repeats and is not reported below.
  relay_.itemStarted(item);
  const CodexJSON& type = item["type"];
  const std::string kind = type.isString() ? *type.stringValue() : "working";
  // Two "reasoning" items followed by "commandExecution" give two reports: phase "thinking", then
  // "working".
  if (kind == lastItemType_) return;
  lastItemType_ = kind;
  update(phaseForItem(kind), kind);
}

void CodexWorkerRun::itemCompleted(const CodexJSON& item) {
  relay_.itemCompleted(item);
  if (item["type"].isString() && *item["type"].stringValue() == "agentMessage") {
    const CodexJSON& text = item["text"];
    // The last agent message wins; one without a text string clears the earlier result.
    resultText_ = text.isString() ? BoundedText::bounded(*text.stringValue(), maxResultBytes) : "";
  }
}

// Setting this is what ends the runtime's read loop.
void CodexWorkerRun::turnCompleted(const CodexJSON& turn) { completedTurn_ = turn; }
