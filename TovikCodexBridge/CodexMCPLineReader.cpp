/*
 * Input may be cut anywhere: pending_ carries an unfinished line from one feed() to the next, and
 * discarding_ carries the skipping of an overlong one.
 */
#include "CodexMCPLineReader.h"

void CodexMCPLineReader::feed(std::string_view chunk) {
  while (!chunk.empty()) {
    const size_t newline = chunk.find('\n');
    std::string_view part = chunk.substr(0, newline);
    if (!discarding_) {
      if (pending_.size() + part.size() > maxLineBytes) {
        pending_.clear();
        pending_.shrink_to_fit();
        discarding_ = true;
        onOverflow_();
      } else {
        pending_.append(part);
      }
    }
    if (newline == std::string_view::npos) return;
    endLine();
    chunk.remove_prefix(newline + 1);
  }
}

void CodexMCPLineReader::finish() { endLine(); }

void CodexMCPLineReader::endLine() {
  // The view points into pending_, which is cleared next, so a handler must not keep it.
  if (!discarding_ && !pending_.empty()) onLine_(pending_);
  pending_.clear();
  discarding_ = false;
}
