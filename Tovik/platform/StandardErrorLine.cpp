/*
 * Both say and over hold one mutex around a single shared Repeats, so the choice to write, the
 * remembered sentence and the written line stay in step across threads.
 */
#include "StandardErrorLine.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "MonotonicClock.h"

namespace StandardErrorLine {

namespace {

std::mutex mutex;
Repeats repeats;

}  // namespace

bool Repeats::shouldSay(std::string_view sentence, double now) {
  // Only the latest sentence is remembered, so A, B, A in quick succession writes three lines.
  if (last_ && *last_ == sentence && now - saidAt_ < quietSeconds) return false;
  last_ = std::string(sentence);
  saidAt_ = now;
  return true;
}

void Repeats::over(std::string_view sentence) {
  if (last_ && *last_ == sentence) last_.reset();
}

bool say(std::string_view sentence) {
  std::lock_guard lock(mutex);
  if (!repeats.shouldSay(sentence, MonotonicClock::now())) return false;
  std::fprintf(stderr, "Tovik: %.*s\n", static_cast<int>(sentence.size()), sentence.data());
  std::fflush(stderr);
  return true;
}

void over(std::string_view sentence) {
  std::lock_guard lock(mutex);
  repeats.over(sentence);
}

}  // namespace StandardErrorLine
