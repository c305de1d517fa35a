/*
 * Drives one review over the bridge: manual_ready asks whether it can happen, manual_begin yields
 * the id and lease, and manual_poll repeats with that pair until the status is no longer pending.
 * A stop flag or the time window also ends the polling. Once the handle exists, each exit goes
 * through endQuietly, whose swallowed errors cannot replace the result or the exception under way.
 */
#include "CodexManualReview.h"

#include <time.h>

#include <algorithm>
#include <cmath>

#include "CodexHook.h"
#include "BridgeText.h"
#include "MonotonicClock.h"

namespace {

void pause(double seconds) {
  if (seconds <= 0) return;
  timespec ts{static_cast<time_t>(seconds), static_cast<long>(std::fmod(seconds, 1.0) * 1e9)};
  // A signal cuts the pause short; the caller then looks at its stop flag.
  ::nanosleep(&ts, nullptr);
}

void endQuietly(const CodexBridgeClient& client, const CodexJSON& handle) {
  try {
    client.request("manual_end", handle);
  } catch (...) {
  }
}

}  // namespace

CodexJSON CodexManualReview::run(const CodexBridgeClient& client, const CodexJSON& request) const {
  const CodexJSON nothing = CodexJSON::object();
  CodexJSON readiness = request.isObject() ? request : nothing;
  // Only this copy loses the details; manual_begin below still sends the full request.
  if (CodexJSON::Object* object = readiness.objectValue()) object->erase("review_details");
  if (client.request("manual_ready", readiness)["ready"].boolValue() != true) return nothing;

  CodexJSON opened = client.request("manual_begin", request);
  const std::string* id = opened["request"].stringValue();
  const std::string* lease = opened["lease"].stringValue();
  // Without a well-formed id and lease there is no handle to pass to manual_end, so this returns
  // directly.
  if (!id || !BridgeText::isUUID(*id) || !lease || lease->size() > maxLeaseBytes) return nothing;
  const CodexJSON handle{{"request", *id}, {"lease", *lease}};

  const double deadline = MonotonicClock::now() + windowSeconds;
  auto stopped = [this] { return stop && stop->load(); };
  while (!stopped() && MonotonicClock::now() < deadline) {
    CodexJSON reply;
    try {
      reply = client.request("manual_poll", handle);
    } catch (...) {
      endQuietly(client, handle);
      throw;
    }
    const std::string* status = reply["status"].stringValue();
    if (status && *status == "decided") {
      const std::string* decision = reply["decision"].stringValue();
      CodexJSON output = CodexHook::manualOutput(decision ? std::optional(*decision) : std::nullopt);
      endQuietly(client, handle);
      return output;
    }
    if (!status || *status != "pending") break;
    if (stopped()) break;
    // Trimmed to the window: with 0.1 seconds left it sleeps 0.1, not 0.25.
    pause(std::min(pollIntervalSeconds, deadline - MonotonicClock::now()));
  }
  endQuietly(client, handle);
  return nothing;
}
