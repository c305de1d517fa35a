#include "StandardErrorLine.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace StandardErrorLine {

bool say(std::string_view sentence) {
  static std::mutex mutex;
  static std::string last;
  std::lock_guard lock(mutex);
  if (sentence == last) return false;
  last = sentence;
  std::fprintf(stderr, "Tovik: %.*s\n", static_cast<int>(sentence.size()), sentence.data());
  std::fflush(stderr);
  return true;
}

}  // namespace StandardErrorLine
