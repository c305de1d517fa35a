/*
 * Runs CodexSocketIO over real Unix socket pairs, where a frame is a four-byte big-endian length
 * followed by that many bytes of JSON text. Raw helpers write broken or partial frames, and a
 * non-blocking recv then shows what was left unread or never sent. Transport failures arrive as
 * CodexBridgeError, whose text bridgeMessage returns for comparison, while a body that does not
 * parse gives CodexJSONError.
 */
#include "CodexSocketIO.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "CodexBridgeError.h"
#include "MonotonicClock.h"

namespace {

struct SocketPair {
  int a = -1, b = -1;
  SocketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    a = fds[0];
    b = fds[1];
  }
  ~SocketPair() {
    if (a >= 0) ::close(a);
    if (b >= 0) ::close(b);
  }
  void closeB() {
    ::close(b);
    // Otherwise the destructor would close the same number again, which may by then belong to
    // another descriptor.
    b = -1;
  }
};

std::string header(uint32_t n) {
  // Most significant byte first: 1'048'577 is 0x00100001 and becomes 00 10 00 01.
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

void writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // A send may take only part of the bytes, so the loop continues from done.
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    ASSERT_GT(n, 0);
    done += static_cast<size_t>(n);
  }
}

std::string bridgeMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const CodexBridgeError& e) {
    return e.message();
  }
  // Makes a missing exception show up as a text mismatch in the caller's EXPECT_EQ.
  return "no error";
}

// A JSON text of exactly `size` bytes: one string.
std::string jsonTextOfSize(size_t size) { return "\"" + std::string(size - 2, 'x') + "\""; }

}  // namespace

TEST(CodexSocketIO, FrameRoundTrip) {
  SocketPair p;
  CodexJSON value{{"operation", "hook"}, {"payload", CodexJSON::array({1, "two", nullptr})}};
  CodexSocketIO::send(value, p.a, 2);
  EXPECT_EQ(CodexSocketIO::receive(p.b, 2), value);
}

TEST(CodexSocketIO, RefusesFrameLengthsOutsideTheLimit) {
  for (uint32_t bad : {0u, 1'048'577u, 0xFFFFFFFFu}) {
    SocketPair p;
    writeAll(p.a, header(bad) + "1");
    EXPECT_EQ(bridgeMessage([&] { CodexSocketIO::receive(p.b, 2); }), "Invalid bridge frame length");
    // Nothing of the body was read.
    char c;
    // The byte after the header is still waiting, so the length alone led to the refusal.
    EXPECT_EQ(::recv(p.b, &c, 1, MSG_DONTWAIT), 1);
  }
}

TEST(CodexSocketIO, ReceivesABodyOfExactlyTheLimit) {
  SocketPair p;
  std::string body = jsonTextOfSize(CodexSocketIO::maxFrameBytes);
  // Written from a second thread because a frame this large may not fit the socket buffer, and a
  // blocking send would then wait for a receive that has not begun.
  std::thread writer([&] { writeAll(p.a, header(static_cast<uint32_t>(body.size())) + body); });
  CodexJSON v = CodexSocketIO::receive(p.b, 5);
  writer.join();
  EXPECT_EQ(v.stringValue()->size(), CodexSocketIO::maxFrameBytes - 2);
}

TEST(CodexSocketIO, SendsExactlyTheLimitAndRefusesOneByteMoreBeforeWriting) {
  SocketPair p;
  // The two quotes bring the encoded text to exactly maxFrameBytes.
  CodexJSON atLimit(std::string(CodexSocketIO::maxFrameBytes - 2, 'x'));
  std::thread reader([&] { EXPECT_EQ(CodexSocketIO::receive(p.b, 5), atLimit); });
  CodexSocketIO::send(atLimit, p.a, 5);
  reader.join();

  CodexJSON overLimit(std::string(CodexSocketIO::maxFrameBytes - 1, 'x'));
  EXPECT_EQ(bridgeMessage([&] { CodexSocketIO::send(overLimit, p.a, 2); }), "Bridge frame exceeds limit");
  char c;
  EXPECT_EQ(::recv(p.b, &c, 1, MSG_DONTWAIT), -1);  // nothing was written
}

TEST(CodexSocketIO, PeerClosingMidFrameIsAClosedBridge) {
  // The first stops inside the header, the second after 5 of 10 body bytes. The explicit length 2
  // is needed because a string made from the bare literal would end at its first NUL.
  const std::string partials[] = {std::string("\0\0", 2), header(10) + "{\"a\":"};
  for (const auto& partial : partials) {
    SocketPair p;
    writeAll(p.a, partial);
    ::shutdown(p.a, SHUT_WR);
    EXPECT_EQ(bridgeMessage([&] { CodexSocketIO::receive(p.b, 2); }), "Bridge closed or timed out");
  }
}

TEST(CodexSocketIO, SilentPeerTimesOutAtTheDeadline) {
  SocketPair p;
  double start = MonotonicClock::now();
  EXPECT_EQ(bridgeMessage([&] { CodexSocketIO::receive(p.b, 0.3); }), "Bridge request timed out");
  double elapsed = MonotonicClock::now() - start;
  EXPECT_GE(elapsed, 0.29);
  EXPECT_LT(elapsed, 1.5);
}

TEST(CodexSocketIO, ZeroOrNegativeTimeoutFailsBeforeAnyByteMoves) {
  for (double timeout : {0.0, -1.0}) {
    SocketPair p;
    EXPECT_EQ(bridgeMessage([&] { CodexSocketIO::send(CodexJSON(1), p.a, timeout); }), "Bridge request timed out");
    char c;
    EXPECT_EQ(::recv(p.b, &c, 1, MSG_DONTWAIT), -1);
    // Even a complete frame already waiting is not accepted when there is no time left.
    writeAll(p.a, header(1) + "1");
    EXPECT_EQ(bridgeMessage([&] { CodexSocketIO::receive(p.b, timeout); }), "Bridge request timed out");
  }
}

TEST(CodexSocketIO, InvalidJSONBodyGivesTheDecoderError) {
  SocketPair p;
  writeAll(p.a, header(3) + "{x}");
  EXPECT_THROW(CodexSocketIO::receive(p.b, 2), CodexJSONError);
}

TEST(CodexSocketIO, SendToAClosedPeerFailsWithoutSIGPIPE) {
  SocketPair p;
  p.closeB();
  // A SIGPIPE would by default end the test process before the message could be compared.
  EXPECT_EQ(bridgeMessage([&] { CodexSocketIO::send(CodexJSON(1), p.a, 2); }), "Bridge write failed");
}

TEST(CodexSocketIO, SignalsDuringAWaitNeitherShortenNorExtendTheDeadline) {
  struct sigaction action {};
  // The handler does nothing, but without one SIGUSR1 would end the process.
  action.sa_handler = [](int) {};
  sigemptyset(&action.sa_mask);
  struct sigaction old {};
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);  // no SA_RESTART: poll returns EINTR

  SocketPair p;
  pthread_t target = pthread_self();
  std::atomic<bool> done{false};
  std::thread interrupter([&] {
    while (!done) {
      // Signals come about every 20 ms, so a wait that restarted its full 0.4 s after each one
      // would not finish while they last, and one that gave up on EINTR would end far too early.
      pthread_kill(target, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  double start = MonotonicClock::now();
  std::string message = bridgeMessage([&] { CodexSocketIO::receive(p.b, 0.4); });
  double elapsed = MonotonicClock::now() - start;
  done = true;
  // Joined before the old action is restored, since a late SIGUSR1 would meet that action, which
  // by default ends the process.
  interrupter.join();
  ::sigaction(SIGUSR1, &old, nullptr);

  EXPECT_EQ(message, "Bridge request timed out");
  EXPECT_GE(elapsed, 0.39);
  EXPECT_LT(elapsed, 1.5);
}

TEST(CodexSocketIO, PeerOfTheSameUserIsAcceptedAndTimeoutsConfigure) {
  SocketPair p;
  EXPECT_NO_THROW(CodexSocketIO::validatePeer(p.a));
  EXPECT_NO_THROW(CodexSocketIO::configureTimeouts(p.a, 2));
  EXPECT_EQ(bridgeMessage([] { CodexSocketIO::validatePeer(-1); }), "Bridge peer has a different owner");
  EXPECT_EQ(bridgeMessage([] { CodexSocketIO::configureTimeouts(-1, 2); }), "Cannot configure bridge timeout");
}
