#include "HeadlessReporter.h"

#include "CodexCoordinator.h"

HeadlessReporter::HeadlessReporter(CodexCoordinator& coordinator, std::FILE* out, Output output) : out_(out) {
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
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
}

void HeadlessReporter::whole(const CodexSnapshot& snapshot) {
  // Compact JSON escapes every line break, so one snapshot stays one line.
  std::string line;
  try {
    line = snapshot.toJSON().encode(CodexJSON::sorted);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Tovik: a snapshot could not be printed: %s\n", e.what());
    return;
  }
  if (line == last_) return;
  std::fprintf(out_, "%s\n", line.c_str());
  std::fflush(out_);
  last_ = std::move(line);
}
