#include "HeadlessReporter.h"

#include <string>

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
  // A message repeated by the next snapshot is not new.
  if (snapshot.message == last_) return;
  last_ = snapshot.message;
  if (!last_ || last_->empty()) return;
  std::string line = *last_;
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  writer_.write(std::move(line));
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
  if (line == last_) return;
  last_ = line;
  writer_.write(std::move(line));
}
