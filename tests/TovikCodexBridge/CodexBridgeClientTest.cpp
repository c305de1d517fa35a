/*
 * Sends single requests through CodexBridgeClient, to a ScriptedBridgePeer on the socket of a
 * TestHome or to a socket where nobody answers. The token file is checked before the connection is
 * tried, and each stage fails with its own message, so the text of the error tells how far a
 * request came. Most tests therefore compare messages; those about waiting also measure real time
 * and take about two seconds for each request that runs out.
 */
#include "CodexBridgeClient.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "CodexBridgeError.h"
#include "MonotonicClock.h"
#include "ScriptedBridgePeer.h"

namespace {

using Reply = ScriptedBridgePeer::Reply;

// The message of the bridge error `call` throws, or "" when it returns.
template <typename F>
std::string failureOf(F call) {
  // Only CodexBridgeError is turned into text; any other exception escapes and fails the test.
  try {
    call();
  } catch (const CodexBridgeError& e) {
    return e.message();
  }
  return "";
}

std::string requestFailure(const TestHome& home) {
  // A new client for each call, so that the token file as it stands now is what gets judged.
  return failureOf([&] { CodexBridgeClient(home.paths()).request("team", CodexJSON::object()); });
}

ScriptedBridgePeer::Script answering(Reply reply) {
  return [reply](const ScriptedBridgePeer::Request&) { return reply; };
}

}  // namespace

TEST(CodexBridgeClient, SendsOperationTrimmedTokenAndPayloadAndReturnsTheReplyPayload) {
  TestHome home;
  ScriptedBridgePeer peer(home, answering(Reply::ok(CodexJSON{{"context", "hello"}})));
  // The white space around the token includes U+2028, a line separator outside ASCII; the peer
  // must receive the token without any of it.
  home.writeToken(std::string(" \t") + ScriptedBridgePeer::token + "\r\n\u2028");
  CodexJSON payload{{"worker", "w-1"}};
  CodexJSON reply = CodexBridgeClient(home.paths()).request("control", payload);
  EXPECT_EQ(reply.encode(), R"({"context":"hello"})");
  ASSERT_EQ(peer.requests().size(), 1u);
  EXPECT_EQ(peer.requests()[0].operation, "control");
  EXPECT_EQ(peer.requests()[0].token, CodexJSON(ScriptedBridgePeer::token));
  EXPECT_EQ(peer.requests()[0].payload.encode(), payload.encode());
}

TEST(CodexBridgeClient, InterpretsReplies) {
  struct Case {
    const char* name;
    CodexJSON frame;
    const char* failure;  // "" when the request succeeds with a null payload
  };
  // Only a boolean true is success: the text "true" and the number 1 are refused. The peer's own
  // error is passed on only when it is a text, otherwise the general message stands in.
  const Case cases[] = {
      {"ok without payload", CodexJSON{{"ok", true}}, ""},
      {"refused with a message", CodexJSON{{"ok", false}, {"error", "Bridge request rejected."}},
       "Bridge request rejected."},
      {"ok as a text", CodexJSON{{"ok", "true"}, {"payload", 1}}, "Tovik rejected the request"},
      {"ok as a number", CodexJSON{{"ok", 1}}, "Tovik rejected the request"},
      {"not an object", CodexJSON::array({true}), "Tovik rejected the request"},
      {"error not a text", CodexJSON{{"ok", false}, {"error", 3}}, "Tovik rejected the request"},
  };
  for (const Case& c : cases) {
    TestHome home;
    ScriptedBridgePeer peer(home, answering(Reply::raw(c.frame)));
    // Starts as an object, so that a null afterwards can only have come from the reply.
    CodexJSON payload = CodexJSON::object();
    std::string failure = failureOf([&] { payload = CodexBridgeClient(home.paths()).request("team", {}); });
    EXPECT_EQ(failure, c.failure) << c.name;
    if (!*c.failure) {
      EXPECT_TRUE(payload.isNull()) << c.name;
    }
  }
}

TEST(CodexBridgeClient, RefusesTokensThatAreMissingOrNotPrivate) {
  TestHome home;
  EXPECT_EQ(requestFailure(home), "Tovik is disconnected");

  struct Case {
    const char* name;
    std::string bytes;
    mode_t mode;
    const char* failure;
  };
  // The limit is 256 bytes, so 257 are refused and 256 pass. One bit for group or others is enough
  // to refuse the file, even with a usable token in it.
  const Case cases[] = {
      {"readable by others", "abc", 0644, "Bridge token is not private"},
      {"writable by the group", "abc", 0620, "Bridge token is not private"},
      {"empty", "", 0600, "Invalid bridge token"},
      {"only white space", " \n\t", 0600, "Invalid bridge token"},
      {"257 bytes", std::string(257, 'a'), 0600, "Invalid bridge token"},
      {"not UTF-8", "ab\xff", 0600, "Invalid bridge token"},
      // Past the token the request meets the missing socket.
      {"256 bytes", std::string(256, 'a'), 0600, "Tovik bridge is unavailable"},
      {"private", "abc\n", 0600, "Tovik bridge is unavailable"},
  };
  for (const Case& c : cases) {
    home.writeToken(c.bytes, c.mode);
    EXPECT_EQ(requestFailure(home), c.failure) << c.name;
  }

  // A link, even to a private file, is not followed.
  std::filesystem::path target = home.path() / "real-token";
  // Moves the token of the last case, which was accepted, so the link is the only thing that can
  // cause the refusal.
  std::filesystem::rename(home.paths().token(), target);
  std::filesystem::create_symlink(target, home.paths().token());
  EXPECT_EQ(requestFailure(home), "Tovik is disconnected");

  // Neither is a directory taken for a token.
  std::filesystem::remove(home.paths().token());
  std::filesystem::create_directory(home.paths().token());
  // Owner-only permissions rule out the mode as the reason: the directory is refused for not being
  // a regular file.
  std::filesystem::permissions(home.paths().token(), std::filesystem::perms::owner_all);
  EXPECT_EQ(requestFailure(home), "Bridge token is not private");
}

TEST(CodexBridgeClient, SocketPathMustFitTheAddress) {
  TestHome base;
  // Bridge paths under `base` whose socket path has exactly `bytes` bytes.
  auto pathsWithSocketOf = [&](size_t bytes) {
    // Everything except the padding folder: the base, one slash and the 37-byte tail. With a base
    // of 20 bytes that is 58, so 45 letters give a path of 103. The base must be short enough, as
    // bytes - fixed is unsigned and would wrap round.
    size_t fixed = base.path().native().size() + 1 + std::string("/.local/share/Tovik/Codex/bridge.sock").size();
    CodexBridgePaths paths = CodexBridgePaths::forHome(base.path() / std::string(bytes - fixed, 'h'));
    EXPECT_EQ(paths.socket().native().size(), bytes);
    std::filesystem::create_directories(paths.directory);
    // The temporary stream closes at the end of this statement, so the token is on disk before its
    // mode is set and the client reads it.
    std::ofstream(paths.token()) << "abc";
    ::chmod(paths.token().c_str(), 0600);
    return paths;
  };
  // 103 bytes pass the check and meet the missing socket; 104 do not fit.
  EXPECT_EQ(failureOf([&] { CodexBridgeClient(pathsWithSocketOf(103)).request("team", {}); }),
            "Tovik bridge is unavailable");
  // Linux has room for 108 bytes in sun_path, so the client's own limit is the stricter one.
  EXPECT_EQ(failureOf([&] { CodexBridgeClient(pathsWithSocketOf(104)).request("team", {}); }),
            "Bridge path is too long");
}

TEST(CodexBridgeClient, AnAppThatNeverAnswersCostsTheWholeBudgetAndNoMore) {
  TestHome home;
  ScriptedBridgePeer peer(home, answering(Reply::silence()));
  double start = MonotonicClock::now();
  EXPECT_EQ(requestFailure(home), "Bridge request timed out");
  double elapsed = MonotonicClock::now() - start;
  // The lower bound shows that the client waited for an answer; the upper one is wide, so that a
  // busy machine does not fail the test.
  EXPECT_GE(elapsed, 1.9);
  EXPECT_LT(elapsed, 10.0);
}

TEST(CodexBridgeClient, AFullListenQueueIsRetriedUntilTheDeadline) {
  // Backlog 0 admits one pending connection; a second connect meets EAGAIN.
  TestHome home;
  ScriptedBridgePeer peer(home, answering(Reply::ok("late")), /*backlog=*/0, /*accepting=*/false);
  int filler = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, home.paths().socket().c_str());
  // Connecting a Unix socket succeeds as soon as the connection is queued, without an accept, so
  // the filler now holds the only place.
  ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  // Nobody accepts: the request gives up at its deadline.
  double start = MonotonicClock::now();
  // A full queue has its own message, unlike a missing socket, which is reported as unavailable.
  EXPECT_EQ(requestFailure(home), "Tovik bridge connection timed out");
  EXPECT_GE(MonotonicClock::now() - start, 1.9);

  // The app starts accepting 0.3 s into the request, while it retries: it
  // gets through.
  std::atomic<bool> asked = false;
  // Waits for the flag first, so that the 0.3 s are counted from the request and not from the
  // start of the thread.
  std::thread late([&] {
    while (!asked) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::close(filler);  // so that the peer does not wait for its frame
    peer.accept();
  });
  CodexJSON reply;
  EXPECT_EQ(failureOf([&] {
              asked = true;
              reply = CodexBridgeClient(home.paths()).request("team", {});
            }),
            "");
  EXPECT_EQ(reply, CodexJSON("late"));
  late.join();
}

TEST(CodexBridgeClient, ATokenLeftBehindWithoutAnAppIsUnavailable) {
  TestHome home;
  home.writeToken("abc");
  // A socket file nobody listens on any more.
  {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, home.paths().socket().c_str());
    // Binding creates the socket file and closing the descriptor does not remove it, so the client
    // finds a path but its connection is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  EXPECT_EQ(requestFailure(home), "Tovik bridge is unavailable");
}
