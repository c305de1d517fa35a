/*
 * Turns the coordinator's snapshots into output lines, either new messages or whole snapshots, as
 * chosen at construction. Both ways compare against what the previous snapshot left behind, so an
 * unchanged one prints nothing. Finished lines go to the writer, whose own thread does the output.
 */
#include "HeadlessReporter.h"

#include <algorithm>
#include <string>
#include <vector>

#include "CodexCoordinator.h"
#include "StandardErrorLine.h"

HeadlessReporter::HeadlessReporter(CodexCoordinator& coordinator, int fd, Output output)
    : output_(output), writer_(fd, output == Output::snapshots ? "snapshots" : "messages") {
  subscription_ = coordinator.snapshot.subscribe([this, output](const CodexSnapshot& snapshot) {
    if (output == Output::snapshots) whole(snapshot);
    else message(snapshot);
  });
}

void HeadlessReporter::message(const CodexSnapshot& snapshot) {
  // Each message is printed as it comes; one the last snapshot already
  // showed is not new.
  std::vector<std::string> shown = snapshot.messages();
  for (const std::string& message : shown) {
    if (message.empty() || std::ranges::find(shown_, message) != shown_.end()) continue;
    // Each entry silences one printing and is then used up, so the same text prints again if it
    // leaves the snapshots and returns.
    if (const auto told = std::ranges::find(toldElsewhere_, message); told != toldElsewhere_.end()) {
      toldElsewhere_.erase(told);
      continue;
    }
    std::string line = message;
    for (char& c : line)
      if (c == '\n' || c == '\r') c = ' ';
    writer_.write(std::move(line));
  }
  // Replaced, not merged: after {A, B} then {B}, a returning A counts as new.
  shown_ = std::move(shown);
}

void HeadlessReporter::whole(const CodexSnapshot& snapshot) {
  // Compact JSON escapes every line break, so one snapshot stays one line.
  std::string line;
  try {
    line = snapshot.toJSON().encode(CodexJSON::sorted);
  } catch (const std::exception& e) {
    StandardErrorLine::say(std::string("A snapshot could not be printed: ") + e.what());
    return;
  }
  // A failed encoding returned earlier, so this still compares with the last snapshot that
  // encoded.
  if (line == lastSnapshot_) return;
  lastSnapshot_ = line;
  writer_.write(std::move(line));
}
