#pragma once
// Requests that the Team page open one review. Each carries a new UUID, so
// that asking for the same review again is still a change.

#include <string>

// Opens one worker's approval.
struct CodexReviewRequest {
  std::string id{};
  std::string workerID{};
  std::string approvalID{};

  bool operator==(const CodexReviewRequest&) const = default;
};

// Opens one lead-session approval.
struct CodexMainReviewRequest {
  std::string id{};
  std::string approvalID{};

  bool operator==(const CodexMainReviewRequest&) const = default;
};
