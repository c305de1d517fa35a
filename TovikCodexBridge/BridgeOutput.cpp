#include "BridgeOutput.h"

#include <cerrno>
#include <string>

void BridgeOutput::emit(const CodexJSON& value) {
  std::string line;
  try {
    line = value.encode();
  } catch (const CodexJSONError&) {
    return;
  }
  line.push_back('\n');
  std::lock_guard guard(lock_);
  // One write nearly always; a short write is finished rather than leaving a
  // cut line behind.
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}
