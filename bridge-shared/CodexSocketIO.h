#pragma once
// Framed JSON over a connected Unix stream socket: a 4-byte big-endian length
// and 1 to 1,048,576 bytes of JSON, moved without blocking against one
// absolute deadline on the monotonic clock. Errors are CodexBridgeError;
// JSON decoding and encoding errors pass through unchanged.

#include <cstddef>
#include <string>

#include "CodexJSON.h"

namespace CodexSocketIO {

inline constexpr size_t maxFrameBytes = 1'048'576;

// Writes one frame carrying `value`.
void send(const CodexJSON& value, int fd, double timeoutSeconds);

// Reads one frame and decodes its body.
CodexJSON receive(int fd, double timeoutSeconds);

// Sets receive and send time-outs of whole seconds. Linux has no per-socket
// SIGPIPE switch; every send uses MSG_NOSIGNAL instead.
void configureTimeouts(int fd, int seconds);

// The peer must run as this process's real user.
void validatePeer(int fd);

// Internal steps, exposed for tests. `events` are poll events.
void wait(int fd, short events, double deadline);
std::string readExactly(size_t count, int fd, double deadline);

}  // namespace CodexSocketIO
