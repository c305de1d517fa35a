/*
 * Converts the live team state into the record that is saved, and that record to and from JSON.
 * Saving runs from a state through of, then encode, which builds its tree with toJSON; loading
 * runs through fromJSON, which returns either a complete record or nothing. The keys written by
 * toJSON and read by fromJSON must stay in step, or a file written here will be refused or lose
 * data when it is loaded.
 */
#include "CodexStateMetadata.h"

#include "CodexState.h"

CodexStateMetadata CodexStateMetadata::of(const CodexState& state, const std::set<std::string>& enabledRoots) {
  CodexStateMetadata metadata;
  metadata.project = state.project;
  metadata.roots = state.roots;
  metadata.workers.reserve(state.workers.size());
  // Field by field, so that the long texts that are left out are never copied.
  for (const auto& worker : state.workers) {
    // A new worker field must be listed here to be filled from the state. The emptied fields are
    // the texts that must stay out of the file; phase, worktree and revision do survive.
    metadata.workers.push_back(CodexWorker{.id = worker.id,
                                           .rootID = worker.rootID,
                                           .role = worker.role,
                                           .assignment = {},
                                           .phase = worker.phase,
                                           .color = worker.color,
                                           .progress = {},
                                           .result = std::nullopt,
                                           .worktree = worker.worktree,
                                           .revision = worker.revision,
                                           .owned = worker.owned,
                                           .approvalDescription = std::nullopt,
                                           .approvalID = std::nullopt});
  }
  // A std::set is already in ascending byte order.
  metadata.manualReviewRoots.emplace(enabledRoots.begin(), enabledRoots.end());
  return metadata;
}

CodexJSON CodexStateMetadata::toJSON() const {
  CodexJSON::Array rootArray;
  rootArray.reserve(roots.size());
  for (const auto& root : roots) rootArray.push_back(root.toJSON());
  CodexJSON::Array workerArray;
  workerArray.reserve(workers.size());
  for (const auto& worker : workers) workerArray.push_back(worker.toJSON());
  CodexJSON::Array manualArray;
  // An absent list is written as an empty array, so a record without the key comes back from a
  // save and load with a present but empty list.
  if (manualReviewRoots) manualArray.assign(manualReviewRoots->begin(), manualReviewRoots->end());

  CodexJSON::Object object{
      {"roots", std::move(rootArray)},
      {"workers", std::move(workerArray)},
      {"manualReviewRoots", std::move(manualArray)},
  };
  if (project) object.emplace("project", *project);
  return object;
}

std::string CodexStateMetadata::encode() const {
  // Paths fill most of the file, and "/" needs no escaping.
  return toJSON().encode(CodexJSON::EncodeOptions{.withoutEscapingSlashes = true});
}

std::optional<CodexStateMetadata> CodexStateMetadata::fromJSON(const CodexJSON& json) {
  if (!json.isObject()) return std::nullopt;
  CodexStateMetadata metadata;

  const CodexJSON& project = json["project"];
  // Only a string or null passes. A number here refuses the whole file instead of loading it as if
  // no project were connected.
  if (project.isString()) {
    metadata.project = *project.stringValue();
  } else if (!project.isNull()) {
    return std::nullopt;
  }

  const CodexJSON::Array* roots = json["roots"].arrayValue();
  const CodexJSON::Array* workers = json["workers"].arrayValue();
  if (roots == nullptr || workers == nullptr) return std::nullopt;
  metadata.roots.reserve(roots->size());
  for (const auto& item : *roots) {
    auto root = CodexRoot::fromJSON(item);
    // One bad entry refuses the file, since skipping it could leave workers whose root is missing.
    if (!root) return std::nullopt;
    metadata.roots.push_back(std::move(*root));
  }
  metadata.workers.reserve(workers->size());
  for (const auto& item : *workers) {
    auto worker = CodexWorker::fromJSON(item);
    if (!worker) return std::nullopt;
    metadata.workers.push_back(std::move(*worker));
  }

  const CodexJSON& manual = json["manualReviewRoots"];
  if (const CodexJSON::Array* ids = manual.arrayValue()) {
    // The list is created before the loop so that an empty array loads as present and empty, which
    // callers can tell from a file without the key.
    metadata.manualReviewRoots.emplace();
    for (const auto& id : *ids) {
      if (!id.isString()) return std::nullopt;
      metadata.manualReviewRoots->push_back(*id.stringValue());
    }
  } else if (!manual.isNull()) {
    return std::nullopt;
  }
  return metadata;
}
