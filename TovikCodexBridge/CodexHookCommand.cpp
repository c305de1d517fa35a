#include "CodexHookCommand.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>

#include "BridgeOutput.h"
#include "CodexHook.h"
#include "CodexManualReview.h"
#include "MonotonicClock.h"

namespace CodexHookCommand {

namespace {

constexpr size_t readChunkBytes = 8192;

// Only a complete object can be a usable event; anything else would be
// answered with {} anyway, so other texts are not decoded early.
bool mayBeComplete(const std::string& buffer) {
  auto last = std::find_if(buffer.rbegin(), buffer.rend(),
                           [](char c) { return c != ' ' && c != '\n' && c != '\r' && c != '\t'; });
  return last != buffer.rend() && *last == '}';
}

std::atomic<bool> stopRequested{false};

void requestStop(int) { stopRequested.store(true); }

// While a review is open, a hook killed by Codex (or the user) still closes it,
// so the island does not keep showing a question nobody waits for.
class StopSignals {
 public:
  StopSignals() {
    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < signals_.size(); ++i) ::sigaction(signals_[i], &action, &previous_[i]);
  }
  ~StopSignals() {
    for (size_t i = 0; i < signals_.size(); ++i) ::sigaction(signals_[i], &previous_[i], nullptr);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::array<int, 3> signals_{SIGTERM, SIGINT, SIGHUP};
  std::array<struct sigaction, 3> previous_{};
};

bool hasArgument(const std::vector<std::string>& arguments, const std::string& wanted) {
  return std::find(arguments.begin(), arguments.end(), wanted) != arguments.end();
}

}  // namespace

std::optional<CodexJSON> readEvent(int fd, double budgetSeconds) {
  const double deadline = MonotonicClock::now() + budgetSeconds;
  std::string buffer;
  char chunk[readChunkBytes];
  for (;;) {
    double remaining = deadline - MonotonicClock::now();
    if (remaining <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(std::min(remaining * 1000.0 + 1.0, 2'147'483'647.0)));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    ssize_t n;
    do {
      n = ::read(fd, chunk, sizeof chunk);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return std::nullopt;
    buffer.append(chunk, static_cast<size_t>(n));
    if (buffer.size() > maxInputBytes) return std::nullopt;
    if (!mayBeComplete(buffer)) continue;
    try {
      return CodexJSON::decode(buffer);
    } catch (const CodexJSONError&) {
      // Not complete yet (or never will be: the deadline ends it).
    }
  }
}

CodexJSON respond(const CodexBridgeClient& client, const CodexJSON& event,
                  const std::vector<std::string>& arguments, bool managedWorker) {
  const CodexJSON nothing = CodexJSON::object();
  try {
    std::optional<CodexJSON> payload = CodexHook::metadata(event, managedWorker);
    if (!payload) payload = CodexHook::attentionDiagnostic(event, managedWorker);
    if (!payload) return nothing;

    CodexJSON reply = client.request("hook", *payload);

    const std::string& name = *(*payload)["hook_event_name"].stringValue();
    const std::string* context = reply["context"].stringValue();
    if ((name == "SessionStart" || name == "UserPromptSubmit") && context && !context->empty() &&
        !payload->objectValue()->contains("agent_id")) {
      return CodexHook::contextOutput(name, *context);
    }

    if (hasArgument(arguments, "--manual-review")) {
      if (std::optional<CodexJSON> request = CodexHook::manualRequest(event, managedWorker)) {
        StopSignals signals;
        CodexManualReview review;
        review.stop = &stopRequested;
        return review.run(client, *request);
      }
    }
  } catch (...) {
    // Codex carries on unchanged whatever went wrong.
  }
  return nothing;
}

int run(const CodexBridgeClient& client, const std::vector<std::string>& arguments, bool managedWorker) {
  // A reader that closed our standard output must not kill us: the last write
  // then just fails.
  ::signal(SIGPIPE, SIG_IGN);
  CodexJSON output = CodexJSON::object();
  try {
    if (std::optional<CodexJSON> event = readEvent(STDIN_FILENO)) {
      output = respond(client, *event, arguments, managedWorker);
    }
  } catch (...) {
  }
  BridgeOutput().emit(output);
  return 0;
}

}  // namespace CodexHookCommand
