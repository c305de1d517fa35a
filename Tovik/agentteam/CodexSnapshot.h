#pragma once
// The published, value-copied picture of the agent team. Views read it and
// its derived lists; nothing changes it after it is built.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CodexJSON.h"
#include "CodexMainApproval.h"
#include "CodexMainReview.h"
#include "CodexRoot.h"
#include "CodexWorker.h"

struct CodexSnapshot {
  std::vector<CodexRoot> roots;
  std::vector<CodexWorker> workers;
  std::optional<std::string> focusID;
  std::optional<std::string> pinnedID;
  std::optional<std::string> connectedProject;
  // The hub's one status sentence (a hook review to do, a turn-ordering
  // failure), until the next context or status replaces it.
  std::optional<std::string> message;
  // What the coordinator tells about the connection (a project moved to this
  // copy, a folder away, a failed change), each kept until its cause is gone
  // or the person acts; a publication of the hub leaves them in place.
  std::vector<std::string> connectionMessages;
  std::vector<CodexMainReview> mainReviews;
  // Worker id to the approval id of a decision given and not yet collected.
  std::map<std::string, std::string> submittedApprovals;
  std::vector<CodexMainApproval> mainApprovals;
  std::set<std::string> manualReviewRoots;

  bool operator==(const CodexSnapshot&) const = default;

  // Active workers of the connected project's roots that are not
  // "Disconnected", in worker order; none without a connected project.
  std::vector<CodexWorker> activeWorkers() const;
  // The active workers, those waiting for approval first, order kept otherwise.
  std::vector<CodexWorker> compactWorkers() const;
  // Every sentence to show the person: the connection messages, then the
  // hub's message, each once.
  std::vector<std::string> messages() const;
  // The root that focusID names.
  std::optional<CodexRoot> focusedRoot() const;

  // Every field as one JSON object, for a headless run to print: roots and
  // workers in the state file's coding (texts included), dates in its form,
  // absent optionals left out.
  CodexJSON toJSON() const;
};
