#pragma once
// Carries a worker's approval requests from Codex to the user and the user's
// decision back. Nothing is decided here: a request that cannot be described
// completely is declined at once, and so is a second one while the first
// still waits for the user.

#include <functional>
#include <optional>
#include <string>

#include "CodexAppServerClient.h"
#include "CodexJSON.h"

class CodexApprovalRelay {
 public:
  using Request = std::function<CodexJSON(const std::string& operation, const CodexJSON& payload)>;

  struct Pending {
    CodexJSON requestID;
    std::string method;
    std::string approvalID;
  };

  enum class Outcome {
    busy,          // another approval waits; declined
    unreviewable,  // no complete review text; declined
    asked,         // the user was asked; the answer comes through `decide`
  };

  static constexpr const char* noIdentityText = "Tovik did not provide approval identity";
  static constexpr const char* invalidDecisionText = "Invalid approval decision";

  CodexApprovalRelay(std::string worker, Request request);

  // The file-change item in progress, kept in its reviewable form.
  void itemStarted(const CodexJSON& item);
  void itemCompleted(const CodexJSON& item);

  // One approval request of Codex, for a worker working in `directory`.
  Outcome receive(const CodexJSON& id, const std::string& method, const CodexJSON& params,
                  const std::string& directory, CodexAppServerClient& client);

  // Returns the user's decision in a control reply to Codex when it belongs
  // to the waiting approval; true when it did.
  bool decide(const CodexJSON& reply, CodexAppServerClient& client);

  const std::optional<Pending>& pending() const { return pending_; }
  const std::optional<CodexJSON>& fileItem() const { return fileItem_; }

 private:
  std::string worker_;
  Request request_;
  std::optional<Pending> pending_;
  std::optional<CodexJSON> fileItem_;
};
