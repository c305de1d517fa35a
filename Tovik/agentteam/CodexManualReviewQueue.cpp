/*
 * Holds permission requests of lead sessions until the user answers, the lease lapses or the
 * request no longer fits its root. begin admits a request that readiness accepts and returns an id
 * and a secret; the hook polls with both, decide stores the answer, and the next poll delivers it
 * and removes the lease. The leases, the switched-on roots and the availability flag are shared by
 * all of these steps. begin and poll reconcile before they look at the leases, so neither acts on
 * one that has lapsed.
 */
#include "CodexManualReviewQueue.h"

#include <algorithm>

#include "CodexRoot.h"
#include "CodexText.h"
#include "CodexUUID.h"

namespace {

// Null when the value is not a string, so callers test the pointer before they use it.
const std::string* text(const CodexJSON& payload, std::string_view key) { return payload[key].stringValue(); }

const CodexRoot* findRoot(const CodexSnapshot& snapshot, const std::string& id) {
  for (const auto& root : snapshot.roots) {
    if (root.id == id) return &root;
  }
  return nullptr;
}

}  // namespace

void CodexManualReviewQueue::setEnabled(const std::string& root, bool enabled, const CodexSnapshot& snapshot) {
  auto found = std::find_if(snapshot.roots.begin(), snapshot.roots.end(), [&](const CodexRoot& r) {
    return r.id == root && snapshot.connectedProject && r.project == *snapshot.connectedProject &&
           r.phase != CodexRootPhase::disconnected;
  });
  // An unknown, foreign or disconnected root changes nothing, even when switching off.
  if (found == snapshot.roots.end()) return;
  if (enabled) {
    enabledRoots.insert(root);
    return;
  }
  enabledRoots.erase(root);
  // Answers not yet collected go too; the hook's next poll then gets "fallback".
  std::erase_if(leases, [&](const auto& entry) { return entry.second.request.rootID == root; });
}

// The order matters, since later checks build on earlier ones: the root is looked up within the
// matched project, and the turn is compared with that root's. It changes nothing, so lapsed leases
// still count towards "busy" unless the caller reconciles first.
std::string CodexManualReviewQueue::readiness(const CodexJSON& payload, const CodexSnapshot& snapshot) const {
  const std::string* cwd = text(payload, "cwd");
  if (!cwd || !snapshot.connectedProject || *cwd != *snapshot.connectedProject) return "project";

  const std::string* session = text(payload, "session_id");
  const CodexRoot* root = nullptr;
  if (session) {
    for (const auto& r : snapshot.roots) {
      if (r.id == *session && r.project == *cwd && r.phase == CodexRootPhase::working) {
        root = &r;
        break;
      }
    }
  }
  if (!root) return "root";

  const std::string* turn = text(payload, "turn_id");
  if (!turn || *turn != root->turnID) return "turn";
  // Only the lead session itself is reviewed, never a subagent.
  if (!payload["agent_id"].isNull()) return "agent";
  const std::string* mode = text(payload, "permission_mode");
  if (!mode || (*mode != "default" && *mode != "acceptEdits")) return "mode";
  if (!enabledRoots.contains(root->id)) return "disabled";
  if (!available) return "unavailable";
  // The limit spans all roots: with 8 leases held, a ninth request is "busy".
  if (leases.size() >= maxLeases) return "busy";
  return "ready";
}

std::optional<CodexJSON> CodexManualReviewQueue::begin(const CodexJSON& payload, const CodexSnapshot& snapshot,
                                                       double now, CodexDate createdAt) {
  // Lapsed leases give up their places first: with 8 held and one of them silent for 3 seconds,
  // the new request finds 7.
  reconcile(snapshot, now);
  if (readiness(payload, snapshot) != "ready") return std::nullopt;

  const std::string* session = text(payload, "session_id");
  const std::string* turn = text(payload, "turn_id");
  const std::string* tool = text(payload, "tool_name");
  const std::string* key = text(payload, "review_key");
  const std::string* details = text(payload, "review_details");
  if (!session || !turn || !tool || !key || !details) return std::nullopt;
  if (tool->empty() || tool->size() > maxToolBytes) return std::nullopt;
  if (CodexText::characterCount(*key) != reviewKeyCharacters) return std::nullopt;
  if (details->size() > maxDetailsBytes || CodexText::isBlank(*details)) return std::nullopt;

  Lease lease;
  lease.request = CodexMainApproval{
      .id = CodexUUID::make(),
      .rootID = *session,
      .turnID = *turn,
      .tool = *tool,
      .key = *key,
      .details = *details,
      .createdAt = createdAt,
      .submitted = false,
  };
  // pending hands out the id but not this secret, so knowing the id is not enough to poll or end
  // the lease.
  lease.secret = CodexUUID::make() + CodexUUID::make();
  // Polling renews the heartbeat but never this deadline. A lease opened at 1000 ends at 1300
  // however often it is polled.
  lease.deadline = now + leaseSeconds;
  lease.heartbeat = now;
  const std::string id = lease.request.id;
  // Built before the lease is moved into the map, because the move may empty its secret.
  CodexJSON reply{{"request", id}, {"lease", lease.secret}};
  leases.emplace(id, std::move(lease));
  return reply;
}

CodexJSON CodexManualReviewQueue::poll(const std::string& id, const std::string& lease, const CodexSnapshot& snapshot,
                                       double now) {
  // Runs before the heartbeat is renewed, so a poll that comes too late cannot revive its own
  // lease.
  reconcile(snapshot, now);
  auto it = leases.find(id);
  if (it == leases.end() || it->second.secret != lease) return CodexJSON{{"status", "fallback"}};
  if (it->second.decision) {
    CodexJSON reply{{"status", "decided"}, {"decision", *it->second.decision}};
    // The decision is delivered once; another poll with the same id gets "fallback".
    leases.erase(it);
    return reply;
  }
  it->second.heartbeat = now;
  return CodexJSON{{"status", "pending"}};
}

void CodexManualReviewQueue::end(const std::string& id, const std::string& lease) {
  auto it = leases.find(id);
  if (it != leases.end() && it->second.secret == lease) leases.erase(it);
}

void CodexManualReviewQueue::reconcile(const CodexSnapshot& snapshot, double now) {
  std::set<std::string> projectRoots;
  if (snapshot.connectedProject) {
    for (const auto& root : snapshot.roots) {
      if (root.project == *snapshot.connectedProject) projectRoots.insert(root.id);
    }
  }
  // Done before the leases, which are checked against this set. Without a connected project it
  // becomes empty and every lease goes, so connectedProject has a value wherever it is read below.
  std::erase_if(enabledRoots, [&](const std::string& root) { return !projectRoots.contains(root); });

  std::erase_if(leases, [&](const auto& entry) {
    const Lease& lease = entry.second;
    if (!available || !enabledRoots.contains(lease.request.rootID)) return true;
    // The deadline itself is already too late, but a gap of exactly 2 seconds still holds: after a
    // heartbeat at 1000, 1002 passes and 1002.1 does not.
    if (!(now < lease.deadline) || now - lease.heartbeat > heartbeatSeconds) return true;
    const CodexRoot* root = findRoot(snapshot, lease.request.rootID);
    return !root || root->turnID != lease.request.turnID || root->phase != CodexRootPhase::working ||
           root->project != *snapshot.connectedProject;
  });
}

void CodexManualReviewQueue::complete(const std::string& root, const std::string& turn, const std::string& tool,
                                      const std::string& key, const std::optional<std::string>& inputKey) {
  // No secret is needed here: every lease with the same root, turn and tool goes if its key equals
  // either key given.
  std::erase_if(leases, [&](const auto& entry) {
    const CodexMainApproval& r = entry.second.request;
    return r.rootID == root && r.turnID == turn && r.tool == tool && (r.key == key || (inputKey && r.key == *inputKey));
  });
}

bool CodexManualReviewQueue::decide(const std::string& id, bool allow) {
  auto it = leases.find(id);
  // The first decision stands. The lease stays until a poll collects it, and its times are not
  // extended, so it can still lapse.
  if (it == leases.end() || it->second.decision) return false;
  it->second.decision = allow ? "allow" : "deny";
  it->second.request.submitted = true;
  return true;
}

void CodexManualReviewQueue::setAvailable(bool value) {
  available = value;
  // enabledRoots is kept, so the user's switches apply again once reviews are available.
  if (!value) leases.clear();
}

std::vector<CodexMainApproval> CodexManualReviewQueue::pending() const {
  std::vector<CodexMainApproval> list;
  list.reserve(leases.size());
  for (const auto& [id, lease] : leases) list.push_back(lease.request);
  std::stable_sort(list.begin(), list.end(), [](const CodexMainApproval& a, const CodexMainApproval& b) {
    return a.createdAt < b.createdAt || (a.createdAt == b.createdAt && a.id < b.id);
  });
  return list;
}
