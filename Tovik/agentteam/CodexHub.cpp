/*
 * Runs each request and each user decision as one job on the executor, and turns the resulting
 * state into a published snapshot. A request goes from handle to dispatch, which checks the
 * project, the operation and, for root-scoped ones, the capability, then runs the operation and
 * publishes; the coordinator's calls take the shorter way through change. The lead session's hooks
 * feed the state, and context gives the session the token that authorize later demands. The manual
 * operations lease permission requests from the review queue, which decideMain answers. The state,
 * the queue, the capabilities and the traces are touched only inside jobs.
 */
#include "CodexHub.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "CodexHookFields.h"
#include "CodexProjectScope.h"
#include "CodexText.h"
#include "CodexUUID.h"

namespace {

using Failure = CodexState::Failure;

// The longest working directory a hook may report, in bytes; the manual review requests have their
// own limit below.
constexpr size_t maxHookDirectoryBytes = 4095;
constexpr size_t maxRequestDirectoryBytes = 4096;

// Starts with the parenthesis that closes the list of IDs opened in context().
constexpr std::string_view contextInstructions =
    "). Use this capability with every Tovik tool; it is scoped to this root and intent. For work that benefits "
    "from additional agents, use Tovik's tovik_delegate tool with these exact IDs; keep all workers in Codex. "
    "Simple work needs no workers. Do not create a duplicate lead session. On a follow-up, inspect tovik_team "
    "and use tovik_reassess to keep/cancel every active Tovik worker before new dispatch. Workers return results "
    "with their assignment revision and any isolated worktree. Review diffs, combine deliberately and run "
    "relevant checks before declaring the overall task complete. Publishing follows the user's authorization. "
    "Tovik stops its workers on quit/disconnect.";

// The answer to a hook that was accepted but has nothing to tell the session. It is a normal
// reply, not a refusal, so dispatch still publishes after it.
CodexJSON noContext() { return CodexJSON{{"context", ""}, {"capability", nullptr}}; }

// A publication that is already complete, so a caller waiting for it goes on at once.
CodexHub::Publication nothingToPublish() {
  std::promise<void> done;
  done.set_value();
  return done.get_future().share();
}

// Refuses what the helper would never send: every field it passes on within
// its limits, so that a peer cannot make the state (and its file) grow.
void checkHookFields(const CodexJSON& payload) {
  using namespace CodexHookFields;
  auto text = [&](const char* key) { return payload[key].stringValue(); };
  // A null field passes, but a value of another type fails the whole payload instead of being
  // ignored.
  auto optionalFits = [&](const char* key, bool (*valid)(std::string_view)) {
    const CodexJSON& value = payload[key];
    return value.isNull() || (value.isString() && valid(*value.stringValue()));
  };
  const std::string* event = text("hook_event_name");
  const std::string* session = text("session_id");
  const std::string* cwd = text("cwd");
  bool fits = payload.isObject() && event && isEvent(*event) && session && validID(*session) && cwd &&
              validDirectory(*cwd) && cwd->size() <= maxHookDirectoryBytes;
  for (const char* key : {"turn_id", "model", "agent_id", "agent_type", "tool_name", "_trace_reason"})
    fits = fits && optionalFits(key, validID);
  for (const char* key : {"review_key", "review_input_key"}) fits = fits && optionalFits(key, validDigest);
  // One message covers every field, so the sender is not told which one failed. hook() relies on
  // this check when it dereferences the event, session and directory.
  if (!fits) throw Failure(std::string(CodexHub::invalidHookMessage));
}

// Two new UUIDs joined: the text form of capabilities and lease secrets.
std::string newSecret() { return CodexUUID::make() + CodexUUID::make(); }

}  // namespace

// clock_ is declared before state_ and so is initialised first; state_ must take it from the
// member, because the parameter has been moved from by then.
CodexHub::CodexHub(std::optional<std::string> project, std::optional<std::filesystem::path> metadataURL,
                   std::shared_ptr<const CodexClock> clock)
    : clock_(std::move(clock)), state_(project, clock_), metadataURL_(std::move(metadataURL)) {
  if (project) {
    state_.message = std::string(waitingMessage);
    // The first job of the executor, so every later call sees the restored
    // state while the creating thread (the main thread) never waits for disk.
    executor_.submit([this, project = *project] { restore(project); });
  }
}

CodexHub::~CodexHub() { executor_.close(); }

// The flag says whether dispatch demands a capability before the call. A new operation that acts
// for one root needs it set, since the operation itself is reached without any other check of the
// token. The table is static, so the returned span stays valid.
std::span<const CodexHub::Operation> CodexHub::operations() {
  static constexpr Operation table[] = {
      {"hook", false, &CodexHub::hook},
      {"manual_ready", false, &CodexHub::manualReady},
      {"manual_begin", false, &CodexHub::manualBegin},
      {"manual_poll", false, &CodexHub::manualPoll},
      {"manual_end", false, &CodexHub::manualEnd},
      {"reserve", true, &CodexHub::reserve},
      {"team", true, &CodexHub::team},
      {"reassess", true, &CodexHub::reassess},
      {"cancel", true, &CodexHub::cancel},
      {"steer", true, &CodexHub::steer},
      {"control", false, &CodexHub::control},
      {"update", false, &CodexHub::update},
      {"approval", false, &CodexHub::approval},
  };
  return table;
}

// ---- callers' side

CodexJSON CodexHub::handle(const std::string& operation, const CodexJSON& payload) {
  // The job would wait behind the one that is calling, which cannot end before the answer comes.
  if (executor_.isCurrent()) throw std::logic_error("CodexHub::handle called on the hub's own executor");
  // The name and payload are captured by value, because the job may still run after this call has
  // given up and its arguments are gone.
  auto outcome = executor_.submit([this, operation, payload] { return dispatch(operation, payload); });
  // Giving up does not withdraw the job: a caller that gets this error may still see its operation
  // take effect later.
  if (outcome.wait_for(operationDeadline) != std::future_status::ready) {
    throw Failure("Tovik's coordinator is not responding.");
  }
  Outcome result = outcome.get();
  if (result.refusal) throw Failure(std::move(*result.refusal));
  // A snapshot that cannot be applied (the app is quitting) ends the wait
  // as well as one that was; the reply goes out either way.
  result.publication.wait_for(publicationDeadline);
  return std::move(result.reply);
}

// The callable moves into the job together with the values it captured, so the caller's arguments
// need not outlive the call. Unlike dispatch, this path does not ask for a connected project.
template <class F>
std::future<CodexHub::Publication> CodexHub::change(F&& apply) {
  return executor_.submit([apply = std::forward<F>(apply)]() mutable { return apply(); });
}

// Setting the receiver sends it nothing. The current snapshot reaches it with the next change, or
// at once through publish(true).
std::future<void> CodexHub::setOnChange(OnChange onChange) {
  return executor_.submit([this, onChange = std::move(onChange)]() mutable { onChange_ = std::move(onChange); });
}

std::future<CodexHub::Publication> CodexHub::publish(bool force) {
  return change([this, force] { return publishNow(force); });
}

// Replaces the state, the review queue, the capabilities and the traces together, since all of
// them refer to roots of the old project. Unlike the constructor, it does not restore anything
// from the state file.
std::future<CodexHub::Publication> CodexHub::setProject(std::optional<std::string> project) {
  return change([this, project = std::move(project)] {
    state_.disconnect();
    manualReviews_ = CodexManualReviewQueue();
    state_ = CodexState(project, clock_);
    capabilities_.clear();
    hookTraces_.clear();
    // Set after state_ was replaced, or the new object would wipe it out.
    state_.message = std::string(project ? newHooksMessage : notConnectedMessage);
    return publishNow(false);
  });
}

// Drops the answer when the request is no longer pending, or when its root is unknown or has left
// the project.
std::future<CodexHub::Publication> CodexHub::decideMain(std::string id, bool allow) {
  return change([this, id = std::move(id), allow] {
    auto pending = manualReviews_.pending();
    auto request = std::find_if(pending.begin(), pending.end(), [&](const auto& r) { return r.id == id; });
    if (request == pending.end()) return nothingToPublish();
    const CodexRoot* root = findRoot(request->rootID);
    if (!root || !validSource(*root)) return nothingToPublish();
    // Brings the queue up to the present state and time first, so the decision is not applied to
    // an outdated queue.
    manualReviews_.reconcile(state_.snapshot(), clock_->uptime());
    manualReviews_.decide(id, allow);  // a lease already decided keeps its decision
    return publishNow(false);
  });
}

// The approval ID ties the answer to the request the user saw: an answer to a1 is dropped once the
// worker holds a2. A request without a readable description cannot be decided either.
std::future<CodexHub::Publication> CodexHub::decide(std::string worker, std::string approvalID, bool allow) {
  return change([this, worker = std::move(worker), approvalID = std::move(approvalID), allow] {
    if (state_.decisions.contains(worker)) return nothingToPublish();  // the first decision stays
    auto row = std::find_if(state_.workers.begin(), state_.workers.end(), [&](const CodexWorker& w) {
      return w.id == worker && w.owned && w.phase == CodexWorkerPhase::approval && w.approvalID == approvalID;
    });
    // A decision on a request the worker no longer holds is stale.
    if (row == state_.workers.end() || !row->approvalDescription || CodexText::isBlank(*row->approvalDescription)) {
      return nothingToPublish();
    }
    state_.decisions[worker] = allow ? "accept" : "decline";
    return publishNow(false);
  });
}

std::future<CodexHub::Publication> CodexHub::setManualReview(std::string root, bool enabled) {
  return change([this, root = std::move(root), enabled] {
    manualReviews_.setEnabled(root, enabled, state_.snapshot());
    return publishNow(false);
  });
}

std::future<CodexHub::Publication> CodexHub::setManualAvailable(bool available) {
  return change([this, available] {
    manualReviews_.setAvailable(available);
    return publishNow(false);
  });
}

// ---- executor side

CodexHub::Outcome CodexHub::dispatch(const std::string& name, const CodexJSON& payload) {
  CodexJSON reply;
  try {
    // Operations dereference state_.project without asking again, so this check has to come before
    // any of them.
    if (!state_.project) throw Failure(std::string(noProjectMessage));
    auto ops = operations();
    auto op = std::find_if(ops.begin(), ops.end(), [&](const Operation& o) { return o.name == name; });
    if (op == ops.end()) throw Failure(std::string(unsupportedMessage));
    // Runs before the operation, so a stale token cannot change anything.
    if (op->rootScoped) authorize(payload);
    // An operation must throw its Failure before its first change: the handler below publishes
    // nothing, so a change made earlier would stay unseen until the next publication.
    reply = (this->*(op->run))(payload);
  } catch (const Failure& refusal) {
    // Refused before anything was changed: nothing to publish.
    return Outcome{CodexJSON(), refusal.message(), nothingToPublish()};
  }
  return Outcome{std::move(reply), std::nullopt, publishNow(false)};
}

// Builds the snapshot in two parts: the state supplies most of it, and the review queue adds its
// pending requests and enabled roots.
CodexHub::Publication CodexHub::publishNow(bool force) {
  // Comes before the pending requests are read, so the snapshot shows the queue as it stands at
  // this moment.
  manualReviews_.reconcile(state_.snapshot(), clock_->uptime());
  CodexSnapshot snapshot = state_.snapshot();
  snapshot.mainApprovals = manualReviews_.pending();
  snapshot.manualReviewRoots = manualReviews_.enabledRoots;
  // Operations that changed nothing, such as a poll still waiting for its answer, end here without
  // writing the file or making the caller wait for the receiver.
  if (!force && published_ == snapshot) return nothingToPublish();
  // Recorded even when no receiver is set or the write below fails. An equal snapshot is therefore
  // not sent again unless `force` is given.
  published_ = snapshot;
  // On disk before the snapshot leaves the hub: what the main thread has
  // applied is already saved.
  if (metadataURL_) writeStateFile();
  if (!onChange_) return nothingToPublish();
  return onChange_(snapshot).share();
}

// The reference points into `payload` and is good only while that object lives unchanged.
const std::string& CodexHub::required(const CodexJSON& payload, std::string_view key) {
  const std::string* text = payload[key].stringValue();
  if (!text || text->empty()) throw Failure("Missing " + std::string(key) + ".");
  return *text;
}

// A value of another type counts as absent here and is not refused.
std::optional<std::string> CodexHub::optionalText(const CodexJSON& payload, std::string_view key) {
  if (const std::string* text = payload[key].stringValue()) return *text;
  return std::nullopt;
}

// The pointer leads into state_.roots, so look the root up again after anything that may change
// the roots, as hook() does.
const CodexRoot* CodexHub::findRoot(std::string_view id) const {
  for (const auto& root : state_.roots) {
    if (root.id == id) return &root;
  }
  return nullptr;
}

// A token is good for one turn and one revision: issued at revision 3, it is refused once the root
// is at 4, until context() issues another. Every mismatch gives the same message, but an absent
// root ID is reported as "Missing root."
const CodexRoot& CodexHub::authorize(const CodexJSON& payload) const {
  const std::string& rootID = required(payload, "root");
  auto capability = capabilities_.find(rootID);
  const std::string* presented = payload["capability"].stringValue();
  const CodexRoot* root = findRoot(rootID);
  if (capability == capabilities_.end() || !presented || *presented != capability->second.token || !root ||
      root->turnID != capability->second.turn || root->revision != capability->second.revision) {
    throw Failure(std::string(capabilityMessage));
  }
  return *root;
}

bool CodexHub::validSource(const CodexRoot& root) const {
  if (!state_.project || root.project != *state_.project) return false;
  const std::string& directory = root.directory();
  // The path is resolved again at each call, so a directory that now leads somewhere else fails
  // even though the stored text is the same.
  if (CodexProjectScope::canonical(directory) != directory) return false;
  return CodexProjectScope::accepts(directory, *state_.project);
}

// ---- operations of the lead session's hooks

CodexJSON CodexHub::hook(const CodexJSON& payload) {
  // Must stay first: the lines below dereference these fields without a check.
  checkHookFields(payload);
  const std::string* event = payload["hook_event_name"].stringValue();
  const std::string* session = payload["session_id"].stringValue();
  const std::string* cwd = payload["cwd"].stringValue();
  const std::string& project = *state_.project;
  const std::string source = CodexProjectScope::canonical(*cwd);
  // A session working outside the project is answered quietly rather than refused, and leaves no
  // trace in the state.
  if (!CodexProjectScope::accepts(*cwd, project)) return noContext();
  // A known session stays bound to its directory; events it reports from another one are ignored.
  if (const CodexRoot* root = findRoot(*session); root && root->directory() != source) return noContext();

  const std::optional<std::string> turn = optionalText(payload, "turn_id");
  // These two events only feed the traces and the review records; they do not go through
  // state_.hook.
  if (*event == "PermissionRequest" || *event == "PostToolUse") {
    traceAttention(*event, *session, project, payload);
    const std::optional<bool> usable = payload["_trace_usable"].boolValue();
    const std::optional<std::string> tool = optionalText(payload, "tool_name");
    const std::optional<std::string> key = optionalText(payload, "review_key");
    const bool lead = payload["agent_id"].isNull();
    // The flag has three cases. False stops the record, a missing flag lets it through, and only
    // an explicit true also resumes the review context below. Events with an agent_id come from a
    // subagent and are left out.
    if (usable != false && turn && tool && key && lead) {
      if (*event == "PermissionRequest" && usable == true) state_.resumeReviewContext(*session, *turn, project);
      const std::optional<std::string> inputKey = optionalText(payload, "review_input_key");
      state_.recordReview(CodexState::ReviewEvent{
          .event = *event,
          .root = *session,
          .turn = *turn,
          .project = project,
          .tool = *tool,
          .key = *key,
          .exact = payload["review_exact"].boolValue() == true,
          .inputKey = inputKey,
      });
      // The tool has already run, so a review of the same call has nothing left to decide.
      if (*event == "PostToolUse") manualReviews_.complete(*session, *turn, *tool, *key, inputKey);
    }
  } else {
    state_.hook(CodexState::HookEvent{
        .event = *event,
        .root = *session,
        .turn = turn,
        .project = project,
        .model = optionalText(payload, "model").value_or(""),
        .agent = optionalText(payload, "agent_id"),
        .role = optionalText(payload, "agent_type"),
        .sourceDirectory = source,
    });
    // A capability goes with its root.
    std::erase_if(capabilities_, [this](const auto& entry) { return findRoot(entry.first) == nullptr; });
  }

  // Only these two events are answered with context and a capability.
  if (*event != "SessionStart" && *event != "UserPromptSubmit") return noContext();
  // Searched again, because state_.hook may have added, changed or removed the root since the
  // first lookup.
  const CodexRoot* root = findRoot(*session);
  // A prompt whose turn the state refused gets no context.
  if (!root || root->phase == CodexRootPhase::disconnected ||
      (*event == "UserPromptSubmit" && (!turn || *turn != root->turnID))) {
    return noContext();
  }
  return context(*root);
}

// Keeps the token while the turn and revision are the same, so a repeated hook does not invalidate
// the one the session already holds. Otherwise a new token overwrites it, and the old one is
// refused from then on.
CodexJSON CodexHub::context(const CodexRoot& root) {
  auto existing = capabilities_.find(root.id);
  if (existing == capabilities_.end() || existing->second.turn != root.turnID ||
      existing->second.revision != root.revision) {
    capabilities_[root.id] = Capability{root.turnID, root.revision, newSecret()};
  }
  const std::string& token = capabilities_[root.id].token;
  std::string text = "Tovik is connected to this Codex task (root=" + root.id + ", turn=" + root.turnID +
                     ", revision=" + std::to_string(root.revision) + ", capability=" + token;
  text += contextInstructions;
  if (root.paused) text += pausedSuffix;
  // The session has been reached, so a notice such as the one asking to wait for a fresh task no
  // longer applies.
  state_.message.reset();
  return CodexJSON{{"context", text}, {"capability", token}};
}

// Records whether a permission or post-tool event was usable. Events of an unknown root, or
// without a boolean _trace_usable, are skipped.
void CodexHub::traceAttention(const std::string& event, const std::string& rootID, const std::string& project,
                              const CodexJSON& payload) {
  if (!state_.project || *state_.project != project) return;
  const CodexRoot* root = findRoot(rootID);
  if (!root) return;
  const std::optional<bool> usable = payload["_trace_usable"].boolValue();
  if (!payload.isObject() || !usable) return;
  // An event without a turn is counted towards the root's current one.
  const std::string turn = optionalText(payload, "turn_id").value_or(root->turnID);
  if (turn != root->turnID) return;  // events of another turn are not traced
  hookTraces_.record(rootID, turn, event == "PermissionRequest", *usable, optionalText(payload, "_trace_reason"),
                     clock_->now().unixSeconds());
}

// Separates two kinds of failure: a missing, relative or overlong directory throws and reaches the
// caller as a refusal, while an unknown session or a directory that does not match gives nothing,
// which each caller answers in its own way.
std::optional<CodexJSON> CodexHub::manualPayload(const CodexJSON& payload) {
  CodexJSON working = payload.isObject() ? payload : CodexJSON::object();
  // Refers into `working`, whose "cwd" is overwritten at the end; every check of the real
  // directory has to be made before that.
  const std::string& cwd = required(working, "cwd");
  if (!cwd.starts_with("/") || cwd.size() > maxRequestDirectoryBytes) throw Failure(std::string(invalidProjectMessage));
  const std::string source = CodexProjectScope::canonical(cwd);
  const std::string& project = *state_.project;
  const std::string* session = working["session_id"].stringValue();
  const CodexRoot* root = session ? findRoot(*session) : nullptr;
  if (!CodexProjectScope::accepts(cwd, project) || !root || root->directory() != source) return std::nullopt;
  // The queue compares "cwd" with the snapshot's connected project.
  (*working.objectValue())["cwd"] = project;
  return working;
}

// Tells the helper whether a review could begin now, and why not. The same word goes into the hook
// traces, so the displayed status agrees with the reply.
CodexJSON CodexHub::manualReady(const CodexJSON& payload) {
  auto working = manualPayload(payload);
  if (!working) return CodexJSON{{"ready", false}, {"reason", "project"}};
  const std::string word = manualReviews_.readiness(*working, state_.snapshot());
  const std::string* session = (*working)["session_id"].stringValue();
  const std::string* turn = (*working)["turn_id"].stringValue();
  if (session && turn) hookTraces_.setManualStatus(*session, *turn, word);
  return CodexJSON{{"ready", word == "ready"}, {"reason", word}};
}

// An empty object means that no lease was given, whether the project check or the queue turned the
// request down; only manual_ready gives a reason.
CodexJSON CodexHub::manualBegin(const CodexJSON& payload) {
  auto working = manualPayload(payload);
  if (!working) return CodexJSON::object();
  // The queue gets both clocks: the uptime, which reconcile and poll also use, and the wall-clock
  // instant.
  auto lease = manualReviews_.begin(*working, state_.snapshot(), clock_->uptime(), clock_->now());
  return lease ? *lease : CodexJSON::object();
}

// Reports the state of one lease, after ending it if the root's directory has left the project in
// the meantime.
CodexJSON CodexHub::manualPoll(const CodexJSON& payload) {
  const std::string& id = required(payload, "request");
  const std::string& lease = required(payload, "lease");
  // Kept as a copy, so clearReview still has the request whatever end and poll do to the queue.
  std::optional<CodexMainApproval> request;
  for (const auto& r : manualReviews_.pending()) {
    if (r.id == id) request = r;
  }
  if (request) {
    // Its working directory no longer belongs to the project.
    if (const CodexRoot* root = findRoot(request->rootID); root && !validSource(*root)) manualReviews_.end(id, lease);
  }
  // Polled even after the lease was ended above, so the reply comes from the queue in every case.
  CodexJSON reply = manualReviews_.poll(id, lease, state_.snapshot(), clock_->uptime());
  // Once the answer is on its way to the helper, the state stops showing this request as waiting
  // for review.
  if (request && reply["status"] == CodexJSON("decided")) state_.clearReview(*request);
  return reply;
}

// Both texts must be present, but the reply is the same empty object whatever the queue made of
// them.
CodexJSON CodexHub::manualEnd(const CodexJSON& payload) {
  const std::string& id = required(payload, "request");
  const std::string& lease = required(payload, "lease");
  manualReviews_.end(id, lease);
  return CodexJSON::object();
}
