#pragma once
// What a headless run shows instead of the island: each agent-team message
// as it comes, one line on standard output; or, for programs that follow the
// team, each changed snapshot whole, as one JSON line. The lines are written
// by a LineWriter, so a reader that stops reading never holds up the app.

#include <string>
#include <vector>
#include <unistd.h>

#include "LineWriter.h"
#include "Published.h"

class CodexCoordinator;
struct CodexSnapshot;

class HeadlessReporter {
 public:
  enum class Output { messages, snapshots };

  explicit HeadlessReporter(CodexCoordinator& coordinator, int fd = STDOUT_FILENO, Output output = Output::messages);

  // A message already told elsewhere (a command's failure on standard
  // error) is not printed again when the next snapshot brings it.
  void toldElsewhere(const std::string& message) {
    if (output_ == Output::messages) toldElsewhere_.push_back(message);
  }

 private:
  void message(const CodexSnapshot& snapshot);
  void whole(const CodexSnapshot& snapshot);

  Output output_;
  std::vector<std::string> shown_;          // the messages of the last snapshot
  std::vector<std::string> toldElsewhere_;  // not printed when they next come
  std::string lastSnapshot_;
  // Declared before the subscription, so that it outlives it.
  LineWriter writer_;
  Subscription subscription_;
};
