/*
 * Moves one JSON value per frame over a socket. Sending encodes the value, puts the length and the
 * text in one buffer and writes it piece by piece; receiving reads the length, checks it, then
 * reads and decodes that many bytes. Both turn their time-out into one absolute deadline at the
 * start and wait for readiness before each transfer, so a peer that trickles bytes cannot stretch
 * the time allowed.
 */
#include "CodexSocketIO.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>

#include "CodexBridgeError.h"
#include "MonotonicClock.h"

namespace CodexSocketIO {

namespace {

[[noreturn]] void fail(const char* message) { throw CodexBridgeError::invalid(message); }

// Reads into `buffer` until it is full; peer close or failure ends the frame.
void fill(char* buffer, size_t count, int fd, double deadline) {
  size_t done = 0;
  while (done < count) {
    // Readiness is only a hint: should the data be gone by then, the non-blocking read gives
    // EAGAIN and the loop waits again under the same deadline instead of hanging past it.
    wait(fd, POLLIN, deadline);
    ssize_t n = ::recv(fd, buffer + done, count - done, MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0) {
      fail("Bridge closed or timed out");
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      fail("Bridge closed or timed out");
    }
  }
}

}  // namespace

void wait(int fd, short events, double deadline) {
  for (;;) {
    double remaining = deadline - MonotonicClock::now();
    if (remaining <= 0) fail("Bridge request timed out");
    // The cast drops fractions, so one millisecond is added: 0.4 ms left becomes 1.4 and polls for
    // 1, where a plain cast would give 0 and no wait. The cap keeps a distant deadline within int.
    double ms = std::min(remaining * 1000.0 + 1.0, static_cast<double>(INT_MAX));
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, static_cast<int>(ms));
    // Hang-up and error events also count as ready; the caller's next recv or send then reports
    // them.
    if (r > 0) return;
    if (r == 0) fail("Bridge request timed out");
    if (errno != EINTR) fail("Bridge request timed out");
  }
}

std::string readExactly(size_t count, int fd, double deadline) {
  std::string body(count, '\0');
  fill(body.data(), count, fd, deadline);
  return body;
}

void send(const CodexJSON& value, int fd, double timeoutSeconds) {
  std::string text = value.encode();
  if (text.empty() || text.size() > maxFrameBytes) fail("Bridge frame exceeds limit");
  uint32_t n = static_cast<uint32_t>(text.size());
  std::string frame;
  frame.reserve(4 + text.size());
  // Highest byte first: a text of 258 bytes is announced as 0, 0, 1, 2.
  frame.push_back(static_cast<char>(n >> 24));
  frame.push_back(static_cast<char>(n >> 16));
  frame.push_back(static_cast<char>(n >> 8));
  frame.push_back(static_cast<char>(n));
  frame += text;

  double deadline = MonotonicClock::now() + timeoutSeconds;
  size_t done = 0;
  while (done < frame.size()) {
    wait(fd, POLLOUT, deadline);
    ssize_t w = ::send(fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (w > 0) {
      done += static_cast<size_t>(w);
    } else if (w == 0) {
      fail("Bridge write failed");
    } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      fail("Bridge write failed");
    }
  }
}

CodexJSON receive(int fd, double timeoutSeconds) {
  double deadline = MonotonicClock::now() + timeoutSeconds;
  unsigned char header[4];
  fill(reinterpret_cast<char*>(header), 4, fd, deadline);
  uint32_t length = (uint32_t{header[0]} << 24) | (uint32_t{header[1]} << 16) |
                    (uint32_t{header[2]} << 8) | uint32_t{header[3]};
  // Must come before the body is read, since readExactly allocates the whole length up front.
  if (length == 0 || length > maxFrameBytes) fail("Invalid bridge frame length");
  return CodexJSON::decode(readExactly(length, fd, deadline));
}

void configureTimeouts(int fd, int seconds) {
  timeval tv{seconds, 0};
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0 ||
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) {
    fail("Cannot configure bridge timeout");
  }
}

void validatePeer(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred ||
      cred.uid != ::getuid()) {
    fail("Bridge peer has a different owner");
  }
}

}  // namespace CodexSocketIO
