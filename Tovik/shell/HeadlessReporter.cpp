#include "HeadlessReporter.h"

#include "CodexCoordinator.h"

HeadlessReporter::HeadlessReporter(CodexCoordinator& coordinator, std::FILE* out) : out_(out) {
  subscription_ = coordinator.snapshot.subscribe([this](const CodexSnapshot& snapshot) {
    // A message repeated by the next snapshot is not new.
    if (snapshot.message == last_) return;
    last_ = snapshot.message;
    if (!last_ || last_->empty()) return;
    std::string line = *last_;
    for (char& c : line)
      if (c == '\n' || c == '\r') c = ' ';
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
  });
}
