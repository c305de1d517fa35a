/*
 * Counts permission and completion events per root and turn and renders the counts as JSON. Traces
 * are created and trimmed in record alone; setManualStatus annotates a root's newest trace, and
 * the readers never add a root. There is no locking here, so use from several threads needs
 * serialising outside.
 */
#include "AttentionHookTrace.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::string_view, 5> reasonWords{"turn", "agent", "tool", "input", "metadata"};

// Saturates: at 10000, min(10001, 10000) leaves the counter as it is, so it cannot overflow.
void increment(int& count) { count = std::min(count + 1, AttentionHookTrace::maxCount); }

}  // namespace

CodexJSON AttentionHookTrace::json() const {
  CodexJSON::Object reasons;
  for (const auto& [word, count] : dropped) reasons.emplace(word, count);
  return CodexJSON{
      {"turn", turn},
      {"permissionEvents", permissionEvents},
      {"usablePermissionEvents", usablePermissionEvents},
      {"completionEvents", completionEvents},
      {"dropped", CodexJSON(std::move(reasons))},
      {"lastReceived", lastReceived},
      {"manualStatus", manualStatus ? CodexJSON(*manualStatus) : CodexJSON()},
  };
}

void AttentionHookTraces::record(const std::string& root, const std::string& turn, bool permission, bool usable,
                                 const std::optional<std::string>& reason, double now) {
  auto& list = traces_[root];
  // Only the newest trace is compared, so events of turns A, B, A give three traces, the second A
  // counting from zero.
  if (list.empty() || list.back().turn != turn) list.push_back(AttentionHookTrace{.turn = turn});
  AttentionHookTrace& trace = list.back();
  trace.lastReceived = now;
  if (permission) {
    increment(trace.permissionEvents);
    if (usable) increment(trace.usablePermissionEvents);
  } else {
    increment(trace.completionEvents);
  }
  if (!usable) {
    // A missing or unlisted reason counts as "metadata", which keeps `dropped` to five keys at
    // most.
    bool known = reason && std::find(reasonWords.begin(), reasonWords.end(), *reason) != reasonWords.end();
    increment(trace.dropped[known ? *reason : "metadata"]);
  }
  // The trace just updated is last and survives, but erasing shifts the elements, so `trace` must
  // not be used from here on.
  if (list.size() > maxTracesPerRoot) list.erase(list.begin(), list.end() - maxTracesPerRoot);

  // A call adds at most one root, so one removal restores the limit; no list is empty here, which
  // makes back() valid.
  if (traces_.size() > maxRoots) {
    auto oldest = std::min_element(traces_.begin(), traces_.end(), [](const auto& a, const auto& b) {
      return a.second.back().lastReceived < b.second.back().lastReceived;
    });
    traces_.erase(oldest);
  }
}

void AttentionHookTraces::setManualStatus(const std::string& root, const std::string& turn, const std::string& word) {
  auto it = traces_.find(root);
  if (it == traces_.end() || it->second.empty() || it->second.back().turn != turn) return;
  it->second.back().manualStatus = word;
}

const std::vector<AttentionHookTrace>& AttentionHookTraces::of(const std::string& root) const {
  static const std::vector<AttentionHookTrace> none;
  auto it = traces_.find(root);
  return it == traces_.end() ? none : it->second;
}

CodexJSON AttentionHookTraces::json(const std::string& root) const {
  CodexJSON::Array list;
  for (const auto& trace : of(root)) list.push_back(trace.json());
  return CodexJSON(std::move(list));
}
