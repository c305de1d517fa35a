#pragma once
// The record of the state file metadata.json: what carries the agent team
// across a restart. It keeps roots and workers but none of the workers'
// texts (assignment, progress, result, approval), which may hold private
// content and mean nothing once their runtime is gone.

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CodexJSON.h"
#include "CodexRoot.h"
#include "CodexWorker.h"

class CodexState;

struct CodexStateMetadata {
  std::optional<std::string> project;  // absent when no project was connected
  std::vector<CodexRoot> roots;
  std::vector<CodexWorker> workers;  // texts removed
  // Roots switched to manual review, sorted; absent in a file without the key.
  std::optional<std::vector<std::string>> manualReviewRoots;

  // What the state file holds for this state and these switches.
  static CodexStateMetadata of(const CodexState& state, const std::set<std::string>& enabledRoots);

  // One JSON object {project, roots, workers, manualReviewRoots}; an absent
  // project is left out.
  CodexJSON toJSON() const;
  // The file's text: compact JSON. Throws CodexJSONError.
  std::string encode() const;
  // The whole file or nothing: a missing required key, a wrong type, an
  // unknown phase word in any worker refuses it. Unknown keys are ignored.
  static std::optional<CodexStateMetadata> fromJSON(const CodexJSON& json);

  bool operator==(const CodexStateMetadata&) const = default;
};
