#include "CodexWorkerRun.h"

#include "CodexBridgeError.h"
#include "CodexWorkerRuntime.h"
#include "MonotonicClock.h"

namespace {

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The code point of the UTF-8 sequence at `at`.
char32_t codePointAt(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (length == 1 || at + length > text.size()) return lead;
  char32_t value = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) value = (value << 6) | (byte(at + i) & 0x3F);
  return value;
}

// Combining marks, joiners, variation selectors and skin-tone modifiers
// belong to the character before them.
bool extendsPrevious(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x200C && c <= 0x200D) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xFE20 && c <= 0xFE2F) || (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) ||
         (c >= 0xE0100 && c <= 0xE01EF);
}

std::string phaseForItem(const std::string& type) {
  if (type == "reasoning") return "thinking";
  if (type == "webSearch") return "searching";
  return "working";
}

}  // namespace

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

double CodexWorkerRun::now() const { return clock_ ? clock_() : MonotonicClock::now(); }

CodexAppServerClient& CodexWorkerRun::connect(CodexAppServerClient::Channel& channel) {
  client_ = std::make_unique<CodexAppServerClient>(channel, *this, lifetimeEnd_, clock_);
  return *client_;
}

void CodexWorkerRun::finish() { finished_ = true; }

void CodexWorkerRun::setWorktree(std::string worktree) {
  directory_ = worktree;
  worktree_ = std::move(worktree);
}

std::optional<CodexJSON> CodexWorkerRun::checkControl(bool force) {
  if (cancelled()) throw CodexBridgeError::invalid(callerCancelledText);
  const double uptime = now();
  if (uptime >= lifetimeEnd_) throw CodexBridgeError::invalid(lifetimeExceededText);
  if (!force && uptime - lastControl_ < controlInterval) return std::nullopt;
  lastControl_ = uptime;

  CodexJSON reply = request_("control", CodexJSON{{"worker", worker_}});
  if (reply["cancel"].boolValue() == std::optional<bool>(true)) throw CodexBridgeError::invalid(cancelledText);
  if (!reply.isObject() || finished_) return reply;

  if (client_ && relay_.decide(reply, *client_)) update("working", decisionReturnedText);

  const CodexJSON& steer = reply["steer"];
  // Steering that comes before the turn runs has nowhere to go: the
  // application hands each text out only once, so it is dropped.
  if (steer.isString() && client_ && client_->thread() && client_->turn()) {
    CodexJSON input = CodexJSON::array(
        {CodexJSON{{"type", "text"},
                   {"text", CodexWorkerRuntime::bounded(*steer.stringValue(), maxSteeringBytes)}}});
    client_->sendUnawaited("turn/steer", CodexJSON{{"threadId", *client_->thread()},
                                                   {"expectedTurnId", *client_->turn()},
                                                   {"input", std::move(input)}});
  }
  return reply;
}

void CodexWorkerRun::update(const std::string& phase, const std::optional<std::string>& progress,
                            const std::optional<std::string>& result) {
  CodexJSON::Object payload{{"worker", worker_}, {"phase", phase}};
  if (progress) payload["progress"] = characterPrefix(*progress, maxProgressCharacters);
  if (result) payload["result"] = CodexWorkerRuntime::bounded(*result, maxResultBytes);
  if (worktree_) payload["worktree"] = *worktree_;
  if (client_ && client_->thread()) payload["runtimeThread"] = *client_->thread();
  request_("update", CodexJSON(std::move(payload)));
}

void CodexWorkerRun::poll() { checkControl(false); }

void CodexWorkerRun::approvalRequested(const CodexJSON& id, const std::string& method, const CodexJSON& params) {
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
  relay_.itemStarted(item);
  const CodexJSON& type = item["type"];
  const std::string kind = type.isString() ? *type.stringValue() : "working";
  if (kind == lastItemType_) return;
  lastItemType_ = kind;
  update(phaseForItem(kind), kind);
}

void CodexWorkerRun::itemCompleted(const CodexJSON& item) {
  relay_.itemCompleted(item);
  if (item["type"].isString() && *item["type"].stringValue() == "agentMessage") {
    const CodexJSON& text = item["text"];
    resultText_ = text.isString() ? CodexWorkerRuntime::bounded(*text.stringValue(), maxResultBytes) : "";
  }
}

void CodexWorkerRun::turnCompleted(const CodexJSON& turn) { completedTurn_ = turn; }

std::string CodexWorkerRun::characterPrefix(const std::string& text, size_t count) {
  size_t characters = 0;
  char32_t previous = 0;
  for (size_t at = 0; at < text.size();) {
    const char32_t point = codePointAt(text, at);
    const bool startsCharacter = at == 0 || (!extendsPrevious(point) && previous != 0x200D);
    if (startsCharacter && ++characters > count) return text.substr(0, at);
    previous = point;
    ++at;
    while (at < text.size() && isContinuationByte(static_cast<unsigned char>(text[at]))) ++at;
  }
  return text;
}
