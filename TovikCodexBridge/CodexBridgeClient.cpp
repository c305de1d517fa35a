/*
 * Carries one operation to the app over a Unix stream socket and returns the reply's payload.
 * request reads the token, connects without blocking, checks the peer, then sends one frame and
 * receives one. The deadline is fixed before the first step, so time spent early leaves less for
 * the later steps. Failures found here are thrown as CodexBridgeError.
 */
#include "CodexBridgeClient.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "CodexBridgeError.h"
#include "CodexSocketIO.h"
#include "BridgeText.h"
#include "MonotonicClock.h"
#include "UniqueFd.h"

namespace {

[[noreturn]] void fail(const char* message) { throw CodexBridgeError::invalid(message); }

// A full listen queue answers a non-blocking Unix connect with EAGAIN, and
// nothing announces when room frees up: try again after this pause.
constexpr double connectRetrySeconds = 0.005;

void pause(double seconds) {
  // Splits the seconds for nanosleep: 2.5 becomes 2 s and 500,000,000 ns. A signal may end the
  // sleep early, which only makes the caller's loop retry sooner.
  timespec ts{static_cast<time_t>(seconds), static_cast<long>(std::fmod(seconds, 1.0) * 1e9)};
  ::nanosleep(&ts, nullptr);
}

int remainingMilliseconds(double deadline) {
  double ms = (deadline - MonotonicClock::now()) * 1000.0;
  // Clamped at 0 because a negative timeout would make poll wait forever, and capped at the
  // largest int. Fractions are dropped, so 0.4 ms left gives 0.
  return ms <= 0 ? 0 : static_cast<int>(std::min(ms, 2'147'483'647.0));
}

// Connects the non-blocking socket before the deadline.
void connectBefore(int fd, const sockaddr_un& address, double deadline) {
  for (;;) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
    int error = errno;
    if (error == EAGAIN || error == EINTR) {
      double remaining = deadline - MonotonicClock::now();
      if (remaining <= 0) fail("Tovik bridge connection timed out");
      pause(std::min(connectRetrySeconds, remaining));
      continue;
    }
    // A retried connect can find that the earlier attempt went through; that counts as success.
    if (error == EISCONN) return;
    if (error != EINPROGRESS && error != EALREADY) fail("Tovik bridge is unavailable");
    break;
  }
  for (;;) {
    pollfd p{fd, POLLOUT, 0};
    // The remaining time is worked out again on each pass, so interruptions by signals cannot
    // stretch the wait.
    int r = ::poll(&p, 1, remainingMilliseconds(deadline));
    if (r < 0 && errno == EINTR) continue;
    if (r < 1) fail("Tovik bridge connection timed out");
    break;
  }
  // A socket also becomes writable when its connect has failed; SO_ERROR tells the two apart.
  int pending = 0;
  socklen_t length = sizeof pending;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0) {
    fail("Tovik bridge connection failed");
  }
}

}  // namespace

std::string CodexBridgeClient::readToken() const {
  // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps a FIFO at
  // this path from stalling the open until a writer appears.
  UniqueFd file(::open(paths_.token().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) fail("Tovik is disconnected");
  struct stat info {};
  // Checks the opened descriptor rather than the path, so the file examined is the file read. Mode
  // 0600 passes; 0640 fails because of its group bit.
  if (::fstat(file.get(), &info) != 0 || info.st_uid != ::getuid() || !S_ISREG(info.st_mode) ||
      (info.st_mode & 0077) != 0) {
    fail("Bridge token is not private");
  }
  // Bounds the size before the buffer is allocated: 1 to 256 bytes, counted before trimming.
  if (info.st_size < 1 || static_cast<size_t>(info.st_size) > maxTokenBytes) fail("Invalid bridge token");
  std::string bytes(static_cast<size_t>(info.st_size), '\0');
  ssize_t n = ::read(file.get(), bytes.data(), bytes.size());
  if (n != static_cast<ssize_t>(bytes.size())) fail("Invalid bridge token");
  if (!BridgeText::isValidUTF8(bytes)) fail("Invalid bridge token");
  std::string token(BridgeText::trimmingWhitespace(bytes));
  // A file holding only whitespace passes the size check and is caught here.
  if (token.empty()) fail("Invalid bridge token");
  return token;
}

CodexJSON CodexBridgeClient::request(const std::string& operation, const CodexJSON& payload) const {
  const double deadline = MonotonicClock::now() + requestBudgetSeconds;
  std::string token = readToken();

  UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) fail("Cannot open bridge");
  CodexSocketIO::configureTimeouts(socket.get(), static_cast<int>(requestBudgetSeconds));
  int flags = ::fcntl(socket.get(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    fail("Cannot configure bridge connection");
  }

  const std::string path = paths_.socket().native();
  // Must precede the copy into the fixed-size sun_path, which includes the terminating null byte.
  if (!paths_.socketPathFits()) fail("Bridge path is too long");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  connectBefore(socket.get(), address, deadline);

  // The frame operations never block whatever the mode; blocking again only
  // matters to anything that uses the socket outside them.
  if (::fcntl(socket.get(), F_SETFL, flags) != 0) fail("Cannot configure bridge connection");
  // Comes before the send, so the token goes out only after the peer check has returned.
  CodexSocketIO::validatePeer(socket.get());

  CodexJSON request{{"operation", operation}, {"token", std::move(token)}, {"payload", payload}};
  // Gets what is left of the 2 seconds: if connecting ended after 0.5, sending may take up to 1.5.
  CodexSocketIO::send(request, socket.get(), deadline - MonotonicClock::now());
  CodexJSON reply = CodexSocketIO::receive(socket.get(), deadline - MonotonicClock::now());

  // Only a boolean true is success. Otherwise the reply's own error text is thrown, or a general
  // message when it has none.
  if (reply["ok"].boolValue() == true) return reply["payload"];
  if (const std::string* error = reply["error"].stringValue()) throw CodexBridgeError::invalid(*error);
  fail("Tovik rejected the request");
}
