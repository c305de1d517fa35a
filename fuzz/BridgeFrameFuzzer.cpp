// Feeds arbitrary bytes to frame reading and to JSON decoding. Every input
// must end in a value or a typed error, never a crash.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "CodexBridgeError.h"
#include "CodexSocketIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    CodexJSON v = CodexJSON::decode(text);
    // One JSON value and nothing after it: no NUL byte can have been passed over.
    if (text.find('\0') != std::string_view::npos) __builtin_trap();
    CodexJSON again = CodexJSON::decode(v.encode());
    if (!(again == v)) __builtin_trap();  // encoding must round-trip
  } catch (const CodexJSONError&) {
  }

  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return 0;
  // Small inputs fit the socket buffer whole; the writer then closes.
  size_t written = 0;
  while (written < size) {
    ssize_t n = ::send(fds[0], data + written, size - written, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  ::close(fds[0]);
  try {
    CodexSocketIO::receive(fds[1], 0.05);
  } catch (const CodexBridgeError&) {
  } catch (const CodexJSONError&) {
  }
  ::close(fds[1]);
  return 0;
}
