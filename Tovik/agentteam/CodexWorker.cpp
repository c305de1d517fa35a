/*
 * Converts a worker to and from its JSON object, with the same keys in both directions. toJSON()
 * leaves out optional fields that are unset, and fromJSON() reads those as optional. A new field
 * must be added to both functions or it is lost on the way.
 */
#include "CodexWorker.h"

#include "CodexJSONFields.h"

CodexJSON CodexWorker::toJSON() const {
  CodexJSON::Object object{
      {"id", id},
      {"rootID", rootID},
      {"role", role},
      {"assignment", assignment},
      {"phase", rawValue(phase)},
      {"color", color},
      {"progress", progress},
      {"revision", static_cast<long long>(revision)},
      {"owned", owned},
  };
  if (result) object.emplace("result", *result);
  if (worktree) object.emplace("worktree", *worktree);
  if (approvalDescription) object.emplace("approvalDescription", *approvalDescription);
  if (approvalID) object.emplace("approvalID", *approvalID);
  return object;
}

std::optional<CodexWorker> CodexWorker::fromJSON(const CodexJSON& json) {
  CodexJSONFields fields(json);
  CodexWorker worker;
  worker.id = fields.string("id");
  worker.rootID = fields.string("rootID");
  worker.role = fields.string("role");
  worker.assignment = fields.string("assignment");
  auto phase = codexWorkerPhase(fields.string("phase"));
  worker.color = fields.string("color");
  worker.progress = fields.string("progress");
  worker.result = fields.optionalString("result");
  worker.worktree = fields.optionalString("worktree");
  worker.revision = fields.integer("revision");
  worker.owned = fields.boolean("owned");
  worker.approvalDescription = fields.optionalString("approvalDescription");
  worker.approvalID = fields.optionalString("approvalID");
  // Checked once after all the reads, so one bad field or an unknown phase word rejects the whole
  // worker instead of returning a partly filled one.
  if (!fields.ok() || !phase) return std::nullopt;
  worker.phase = *phase;
  return worker;
}
