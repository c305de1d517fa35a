// The bridge operations of the lead session's tools (reserve, team,
// reassess, cancel, steer) and of the helper's worker runtime (control,
// update, approval). They check their payloads, call the state machine and
// build the replies; the dispatch has already checked the project and, for
// the tools, the root's capability.

#include <algorithm>

#include "CodexHub.h"
#include "CodexText.h"
#include "CodexUUID.h"

namespace {

using Failure = CodexState::Failure;

// An absent text becomes an explicit null, so the key stays in the reply and the reader can tell
// nothing from an empty string.
CodexJSON orNull(const std::optional<std::string>& text) { return text ? CodexJSON(*text) : CodexJSON(); }

// The ids of an array of strings; nothing when it is no such array.
std::optional<std::vector<std::string>> stringList(const CodexJSON& value) {
  // An empty array gives an empty list, not nullopt, so reassess accepts "keep": [] but refuses a
  // payload without "keep".
  const CodexJSON::Array* items = value.arrayValue();
  if (items == nullptr) return std::nullopt;
  std::vector<std::string> list;
  list.reserve(items->size());
  for (const auto& item : *items) {
    const std::string* text = item.stringValue();
    // One item of another type rejects the whole list, so a reassessment never acts on part of
    // what was sent.
    if (text == nullptr) return std::nullopt;
    list.push_back(*text);
  }
  return list;
}

// What the lead sees of a worker: no assignment, colour, result or approval.
CodexJSON teamWorker(const CodexWorker& worker) {
  return CodexJSON{
      {"id", worker.id},
      {"role", worker.role},
      {"phase", rawValue(worker.phase)},
      {"revision", static_cast<long long>(worker.revision)},
      {"worktree", orNull(worker.worktree)},
      {"progress", worker.progress},
      {"owned", worker.owned},
  };
}

}  // namespace

CodexJSON CodexHub::reserve(const CodexJSON& payload) {
  const std::string& rootID = required(payload, "root");
  const std::string& turn = required(payload, "turn");
  const std::optional<int64_t> revision = payload["revision"].asInt();
  const std::optional<bool> readOnly = payload["readOnly"].boolValue();
  // Neither value has a default: a payload that leaves out readOnly is refused rather than taken
  // as one or the other.
  if (!revision || !readOnly) throw Failure(std::string(revisionAndReadOnlyMessage));

  // Taken as a copy, so the model and directory in the reply are those that were checked here,
  // whatever the reservation does to the state.
  const CodexRoot root = state_.current(rootID, turn, *revision);
  if (!validSource(root)) throw Failure(std::string(sourceGoneMessage));
  // Workers run with the lead's model; without one there is nothing to inherit.
  if (root.model.empty()) throw Failure(std::string(noModelMessage));
  const std::string& role = required(payload, "role");
  const std::string& assignment = required(payload, "assignment");

  // Comes after the checks on source, model, role and assignment, so a payload that fails one of
  // them throws before any worker is reserved.
  const CodexWorker worker = state_.reserve(rootID, turn, *revision, role, assignment, *readOnly);
  return CodexJSON{
      {"worker", worker.id},
      {"root", rootID},
      {"turn", turn},
      {"revision", static_cast<long long>(*revision)},
      {"model", root.model},
      {"project", root.directory()},
      {"color", worker.color},
      {"readOnly", *readOnly},
  };
}

// Gives the lead one picture of its root: review readiness, hook traces, and its own workers in
// the reduced form of teamWorker. Readiness is asked with a made-up payload through the same
// function that begin uses, so the answer follows the rules a real request would meet. A working
// root of the connected project that is not switched on, for example, yields enabled false, ready
// false and reason "disabled".
CodexJSON CodexHub::team(const CodexJSON& payload) {
  const CodexRoot& root = authorize(payload);
  const CodexSnapshot snapshot = state_.snapshot();
  // Whether a permission request of the root's current turn could be
  // reviewed in the island now.
  const CodexJSON probe{{"session_id", root.id},
                        {"turn_id", root.turnID},
                        {"cwd", root.project},
                        {"permission_mode", "default"}};
  const std::string readiness = manualReviews_.readiness(probe, snapshot);
  // Neither readiness nor pending drops lapsed leases. The count also includes requests that are
  // already decided but whose answer no poll has collected yet.
  const auto pending = manualReviews_.pending();
  const auto pendingCount =
      std::count_if(pending.begin(), pending.end(), [&](const CodexMainApproval& a) { return a.rootID == root.id; });
  const auto reviewCount = std::count_if(snapshot.mainReviews.begin(), snapshot.mainReviews.end(),
                                         [&](const CodexMainReview& r) { return r.rootID == root.id; });

  CodexJSON::Array workers;
  for (const auto& worker : state_.workers) {
    if (worker.rootID == root.id) workers.push_back(teamWorker(worker));
  }
  return CodexJSON{
      {"root", root.id},
      {"turn", root.turnID},
      {"revision", static_cast<long long>(root.revision)},
      {"manualReview",
       CodexJSON{
           {"enabled", manualReviews_.enabledRoots.contains(root.id)},
           {"ready", readiness == "ready"},
           {"reason", readiness},
           {"focused", snapshot.focusID == root.id},
           {"pendingCount", static_cast<long long>(pendingCount)},
       }},
      {"hookDiagnostics", hookTraces_.json(root.id)},
      {"mainReviewCount", static_cast<long long>(reviewCount)},
      {"paused", root.paused},
      {"workers", std::move(workers)},
  };
}

CodexJSON CodexHub::reassess(const CodexJSON& payload) {
  const std::optional<int64_t> revision = payload["revision"].asInt();
  const auto keep = stringList(payload["keep"]);
  const auto cancel = stringList(payload["cancel"]);
  // All three are checked together before the state machine is called, so a malformed list cannot
  // leave a reassessment half done.
  if (!revision || !keep || !cancel) throw Failure(std::string(invalidReassessmentMessage));
  const std::string& rootID = required(payload, "root");
  const std::string& turn = required(payload, "turn");
  state_.reassess(rootID, turn, *revision, *keep, *cancel);
  return CodexJSON{{"reassessed", true}};
}

CodexJSON CodexHub::cancel(const CodexJSON& payload) {
  const std::string& rootID = required(payload, "root");
  // The worker may be left out, and the state machine then gets the root alone. A Failure from it
  // reaches the caller here, unlike in the overload that serves the user's cancellations, which
  // swallows it.
  state_.cancel(rootID, optionalText(payload, "worker"));
  return CodexJSON{{"cancelled", true}};
}

// Leaves one text per worker in state_.steering, where the worker's next control call picks it up.
// The queued reply therefore means stored, not yet seen by the runtime.
CodexJSON CodexHub::steer(const CodexJSON& payload) {
  const std::string& rootID = required(payload, "root");
  const std::string& workerID = required(payload, "worker");
  const std::string& text = required(payload, "text");
  // The worker must belong to the given root, so a lead cannot steer another root's worker by
  // naming its id.
  const bool steerable = std::any_of(state_.workers.begin(), state_.workers.end(), [&](const CodexWorker& w) {
    return w.id == workerID && w.rootID == rootID && w.owned && isActive(w.phase);
  });
  // The limit counts bytes, so a letter that takes two bytes in UTF-8 counts twice. Both causes
  // give the same message.
  if (text.size() > maxSteeringBytes || !steerable) throw Failure(std::string(invalidSteeringMessage));
  // A text not yet collected is replaced: the runtime acts on the latest.
  state_.steering[workerID] = text;
  return CodexJSON{{"queued", true}};
}

// The runtime calls this to learn what to do next: stop, start, take a decision or take a new
// text. Decisions and steering texts are removed as they are read, so each goes out in one reply
// and a further call finds null until something new is stored.
CodexJSON CodexHub::control(const CodexJSON& payload) {
  const std::string& workerID = required(payload, "worker");
  auto row = std::find_if(state_.workers.begin(), state_.workers.end(),
                          [&](const CodexWorker& w) { return w.id == workerID && w.owned; });
  if (row == state_.workers.end()) throw Failure(std::string(CodexState::unknownWorkerMessage));
  const CodexWorker found = *row;  // the reply tells what the runtime had not yet seen

  const CodexRoot* root = findRoot(found.rootID);
  if (root == nullptr || !validSource(*root)) {
    // The task is gone or its checkout left the project: stop the worker.
    try {
      // A Failure is ignored because the reply tells the runtime to stop either way.
      state_.cancel(found.rootID, found.id);
    } catch (const Failure&) {
    }
    // Anything still waiting is dropped with the worker, which matches the nulls in the reply.
    state_.decisions.erase(found.id);
    state_.steering.erase(found.id);
    return CodexJSON{
        {"cancel", true}, {"start", false}, {"decision", nullptr}, {"approvalID", nullptr}, {"steer", nullptr}};
  }

  const bool start = state_.claim(found.id);
  std::optional<std::string> decision;
  if (auto entry = state_.decisions.find(found.id); entry != state_.decisions.end()) {
    // Moved out before the erase, which invalidates the entry. The update then takes the worker
    // out of the approval phase, since its request has been answered.
    decision = std::move(entry->second);
    state_.decisions.erase(entry);
    state_.update(found.id, CodexState::Report{.phase = CodexWorkerPhase::working,
                                               .progress = "Returning approval decision to Codex"});
  }
  std::optional<std::string> steering;
  if (auto entry = state_.steering.find(found.id); entry != state_.steering.end()) {
    steering = std::move(entry->second);
    state_.steering.erase(entry);
  }
  // Phase and approvalID come from the copy made before claim and update ran, so a decision goes
  // out beside the id the worker held when the call came in. A worker whose phase was no longer
  // active gets cancel true, which is how a cancellation made elsewhere reaches the runtime.
  return CodexJSON{
      {"cancel", !isActive(found.phase)},
      {"start", start},
      {"decision", orNull(decision)},
      {"approvalID", orNull(found.approvalID)},
      {"steer", orNull(steering)},
  };
}

// Passes the runtime's report to the state machine. Only the worker and a known phase are
// required; the other fields are handed on as absent when the payload lacks them.
CodexJSON CodexHub::update(const CodexJSON& payload) {
  const std::string& workerID = required(payload, "worker");
  const std::optional<CodexWorkerPhase> phase = codexWorkerPhase(required(payload, "phase"));
  if (!phase) throw Failure(std::string(invalidPhaseMessage));
  const std::optional<std::string> result = optionalText(payload, "result");
  // A result over the limit is refused whole, not cut, and the throw comes before the state
  // changes, so the phase sent with it is not applied either.
  if (result && result->size() > maxReportedResultBytes) throw Failure(std::string(resultTooLongMessage));
  state_.update(workerID, CodexState::Report{
                              .phase = *phase,
                              .progress = optionalText(payload, "progress"),
                              .result = result,
                              .worktree = optionalText(payload, "worktree"),
                              .runtimeThread = optionalText(payload, "runtimeThread"),
                          });
  return CodexJSON::object();
}

// Puts an owned, active worker into the approval phase under a new id. The answer is later stored
// in state_.decisions and travels back through control, together with that id.
CodexJSON CodexHub::approval(const CodexJSON& payload) {
  const std::string& workerID = required(payload, "worker");
  const std::string& description = required(payload, "description");
  auto row = std::find_if(state_.workers.begin(), state_.workers.end(),
                          [&](const CodexWorker& w) { return w.id == workerID && w.owned && isActive(w.phase); });
  if (description.size() > maxApprovalDescriptionBytes || row == state_.workers.end()) {
    throw Failure(std::string(invalidApprovalMessage));
  }
  // An index, because the update below works on state_.workers: it still holds if the vector moves
  // its storage, where an iterator would not. It relies on the update keeping the order of the
  // workers.
  const size_t index = static_cast<size_t>(row - state_.workers.begin());
  const std::string kind = optionalText(payload, "kind").value_or("operation");
  // Made first: nothing may fail once the worker has changed.
  const std::string approvalID = CodexUUID::make();
  // The kind is shortened to fit the progress line, while a description that is too long was
  // refused above. Without a kind the line reads "Needs approval: operation".
  state_.update(workerID, CodexState::Report{
                              .phase = CodexWorkerPhase::approval,
                              .progress = "Needs approval: " + CodexText::prefix(kind, maxApprovalKindCharacters),
                          });
  // A decision on an earlier request does not carry over.
  state_.decisions.erase(workerID);
  // The id and description are set after the update, so nothing the update does to these fields
  // can overwrite them.
  CodexWorker& worker = state_.workers[index];
  worker.approvalID = approvalID;
  worker.approvalDescription = description;
  return CodexJSON{{"approvalID", approvalID}};
}
