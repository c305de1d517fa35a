/*
 * Passes Codex's approval requests to the app one at a time and returns the decisions. receive has
 * the policy describe the request, asks the app and keeps the returned approval id in pending_;
 * decide later matches a control reply against that id, answers Codex and frees the slot. The item
 * callbacks track the current file change, which receive hands to the policy for the description.
 */
#include "CodexApprovalRelay.h"

#include "BridgeText.h"
#include "CodexBridgeError.h"
#include "CodexWorkerPolicy.h"

namespace {

const CodexJSON declined{{"decision", "decline"}};

std::optional<std::string> itemID(const CodexJSON& item) {
  const CodexJSON& id = item["id"];
  if (id.isString()) return *id.stringValue();
  return std::nullopt;
}

}  // namespace

CodexApprovalRelay::CodexApprovalRelay(std::string worker, Request request)
    : worker_(std::move(worker)), request_(std::move(request)) {}

// A newly started file change replaces the one held; items of other types leave it alone.
void CodexApprovalRelay::itemStarted(const CodexJSON& item) {
  if (item["type"].isString() && *item["type"].stringValue() == "fileChange")
    fileItem_ = CodexWorkerPolicy::reviewableFileItem(item);
}

void CodexApprovalRelay::itemCompleted(const CodexJSON& item) {
  // Two items without an id count as the same item.
  if (fileItem_ && itemID(item) == itemID(*fileItem_)) fileItem_.reset();
}

CodexApprovalRelay::Outcome CodexApprovalRelay::receive(const CodexJSON& id, const std::string& method,
                                                        const CodexJSON& params, const std::string& directory,
                                                        CodexAppServerClient& client) {
  if (pending_) {
    client.answer(id, declined);
    return Outcome::busy;
  }
  std::optional<std::string> description =
      CodexWorkerPolicy::approvalDescription(method, params, directory, fileItem_);
  if (!description) {
    client.answer(id, declined);
    return Outcome::unreviewable;
  }
  // Cleared before the app is asked, so one started item backs at most one file approval, even if
  // the request throws.
  if (method == CodexWorkerPolicy::fileChangeApprovalMethod) fileItem_.reset();  // used up
  const CodexJSON reply =
      request_("approval", CodexJSON{{"worker", worker_}, {"kind", method}, {"description", *description}});
  const CodexJSON& approvalID = reply["approvalID"];
  // pending_ is set only after this check, so a reply without a valid UUID does not occupy the
  // slot.
  if (!approvalID.isString() || !BridgeText::isUUID(*approvalID.stringValue()))
    throw CodexBridgeError::invalid(noIdentityText);
  pending_ = Pending{id, method, *approvalID.stringValue()};
  return Outcome::asked;
}

bool CodexApprovalRelay::decide(const CodexJSON& reply, CodexAppServerClient& client) {
  if (!pending_ || !reply.isObject() || !reply["decision"].isString()) return false;
  const CodexJSON& approvalID = reply["approvalID"];
  // A reply for another approval is ignored before its decision is looked at, so an invalid
  // decision throws only when it names the waiting approval.
  if (!approvalID.isString() || *approvalID.stringValue() != pending_->approvalID) return false;
  const std::string& decision = *reply["decision"].stringValue();
  if (decision != "accept" && decision != "decline") throw CodexBridgeError::invalid(invalidDecisionText);
  std::optional<CodexJSON> answer = CodexWorkerPolicy::approvalResponse(pending_->method, decision == "accept");
  if (!answer) throw CodexBridgeError::invalid(invalidDecisionText);
  client.answer(pending_->requestID, *answer);
  // Cleared only after the answer is written, since the answer needs the stored request id and
  // method.
  pending_.reset();
  return true;
}
