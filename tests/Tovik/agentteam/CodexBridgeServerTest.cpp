/*
 * Starts real bridge servers in a temporary home and talks to them over their Unix socket. A
 * server starts in its constructor, so a refused start shows up as a thrown message, while a
 * running one passes each accepted request to the handler on a thread of its own and sends back
 * one reply. The tests cover the files a start creates or refuses, the checks on requests, the
 * limit on connections, and stopping. Handlers run beside the test's thread, so the helpers guard
 * their state with a mutex and must outlive the server that uses them.
 */
#include "CodexBridgeServer.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "BridgeTestSupport.h"

using namespace bridgetest;
using namespace std::chrono_literals;

namespace {

// A handler that records its calls and answers with the request's payload.
struct Recorder {
  std::mutex mutex;
  std::vector<CodexBridgeRequest> calls;

  CodexBridgeServer::Handler handler() {
    // The lambda keeps a pointer to this recorder, so the recorder has to be declared before the
    // server and destroyed after it.
    return [this](const CodexBridgeRequest& r) {
      std::lock_guard guard(mutex);
      calls.push_back(r);
      return CodexJSON{{"echo", r.payload}};
    };
  }
  size_t count() {
    // A connection thread may be adding a call at this moment, so even reading the size takes the
    // lock.
    std::lock_guard guard(mutex);
    return calls.size();
  }
};

// A handler that holds every call until the gate opens (one call per `release`).
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  int entered = 0;
  int released = 0;

  CodexBridgeServer::Handler handler() {
    return [this](const CodexBridgeRequest& r) {
      std::unique_lock guard(mutex);
      // Tickets count up from 0 and `released` is a running total, so ticket 3 passes once the
      // total reaches 4. A release that comes before its call is therefore not lost.
      int ticket = entered++;
      changed.notify_all();
      // Waiting gives up the mutex, which lets further calls enter meanwhile. The time limit keeps
      // a failed test from hanging for good.
      changed.wait_for(guard, 60s, [&] { return released > ticket; });
      return CodexJSON{{"operation", r.operation}};
    };
  }
  bool waitEntered(int n) {
    std::unique_lock guard(mutex);
    // False means that fewer than `n` calls arrived within 30 seconds; callers assert on it before
    // they rely on the calls being held.
    return changed.wait_for(guard, 30s, [&] { return entered >= n; });
  }
  void release(int n = 1) {
    std::lock_guard guard(mutex);
    released += n;
    // Handlers with different tickets and the test in `waitEntered` share this condition, so
    // waking a single waiter could wake the wrong one.
    changed.notify_all();
  }
  int enteredCount() {
    std::lock_guard guard(mutex);
    return entered;
  }
};

std::string startFailure(const CodexBridgePaths& paths) {
  // The server is a local of the lambda: when the start succeeds, it is destroyed again before the
  // text "no error" comes back.
  return thrownMessage([&] { CodexBridgeServer server(paths, [](const CodexBridgeRequest&) { return CodexJSON(); }); });
}

// The same reply is expected for a wrong token, a missing member and a malformed frame, so a
// client cannot tell from it which check failed.
const CodexJSON rejected{{"ok", false}, {"error", "Bridge request rejected."}};

class BridgeServer : public ::testing::Test {
 protected:
  TempHome home;
  // Members are initialised in the order of their declaration, so `home` must stay above `paths`.
  CodexBridgePaths paths = home.bridge();
  Recorder recorder;
};

}  // namespace

TEST_F(BridgeServer, StartCreatesPrivateFilesAndAFreshToken) {
  std::string first;
  {
    CodexBridgeServer server(paths, recorder.handler());
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a stray one of
    // those would fail the comparison as well.
    EXPECT_EQ(modeOf(paths.directory) & 07777, 0700u);
    EXPECT_TRUE(S_ISREG(modeOf(paths.lock())));
    EXPECT_EQ(modeOf(paths.lock()) & 07777, 0600u);
    EXPECT_EQ(modeOf(paths.token()) & 07777, 0600u);
    EXPECT_TRUE(S_ISSOCK(modeOf(paths.socket())));
    EXPECT_EQ(modeOf(paths.socket()) & 07777, 0600u);

    first = readFile(paths.token());
    EXPECT_EQ(first, server.token());
    EXPECT_THAT(first, ::testing::MatchesRegex("[0-9a-f]{64}"));
  }
  // Stopped: the socket is gone, the token and lock stay.
  EXPECT_FALSE(fs::exists(paths.socket()));
  EXPECT_TRUE(fs::exists(paths.token()));
  EXPECT_TRUE(fs::exists(paths.lock()));

  CodexBridgeServer again(paths, recorder.handler());
  // Each start makes its own token; one read during an earlier run does not match the next
  // server's.
  EXPECT_NE(again.token(), first);
  EXPECT_EQ(readFile(paths.token()), again.token());
}

TEST_F(BridgeServer, SecondCoordinatorIsRefusedAndChangesNothing) {
  CodexBridgeServer first(paths, recorder.handler());
  EXPECT_EQ(startFailure(paths), "Another Tovik coordinator is already connected.");
  // The refused start must give up before it touches the token or the socket, otherwise clients of
  // the first server would be cut off. The exchange below shows that it still answers.
  EXPECT_EQ(readFile(paths.token()), first.token());
  auto reply = exchange(paths.socket(), request(first.token(), "hook", 1));
  EXPECT_EQ(reply, (CodexJSON{{"ok", true}, {"payload", CodexJSON{{"echo", 1}}}}));
}

TEST_F(BridgeServer, RefusesADirectoryThatIsNotPrivate) {
  fs::create_directories(paths.directory.parent_path());
  // The umask can take bits away from the mode given to mkdir, so the chmod that follows sets
  // exactly 0755.
  ASSERT_EQ(::mkdir(paths.directory.c_str(), 0755), 0);
  ::chmod(paths.directory.c_str(), 0755);
  EXPECT_EQ(startFailure(paths), "Tovik's bridge directory must be private and owned by you.");
  EXPECT_EQ(modeOf(paths.directory) & 07777, 0755u);  // nothing repaired
  // No lock file means that the directory was checked before anything was created inside it.
  EXPECT_FALSE(fs::exists(paths.lock()));

  // A link to a private directory in its place is refused too.
  fs::remove(paths.directory);
  fs::path real = home.path() / "real";
  ASSERT_EQ(::mkdir(real.c_str(), 0700), 0);
  fs::create_directory_symlink(real, paths.directory);
  EXPECT_EQ(startFailure(paths), "Tovik's bridge directory must be private and owned by you.");
  // The linked directory is private itself, so the link alone causes the refusal, and its
  // emptiness shows that the start did not write through it.
  EXPECT_TRUE(fs::is_empty(real));
}

TEST_F(BridgeServer, ReplacesAStaleSocketButNothingElse) {
  fs::create_directories(paths.directory);
  // `create_directories` leaves the mode to the umask; without this step the start could refuse
  // the directory before it reached the socket.
  fs::permissions(paths.directory, fs::perms::owner_all, fs::perm_options::replace);
  {
    // A socket left behind by a crash.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, paths.socket().c_str());
    // Binding creates the socket file, and closing the descriptor does not remove it. What stays
    // is a path of the right type with nobody listening.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  {
    CodexBridgeServer server(paths, recorder.handler());
    EXPECT_EQ(exchange(paths.socket(), request(server.token(), "x", nullptr))["ok"], CodexJSON(true));
  }

  // A regular file at the socket's path is somebody's data, so the start must refuse it and not
  // unlink it.
  writeFile(paths.socket(), "keep");
  EXPECT_EQ(startFailure(paths), "Unsafe bridge socket path.");
  EXPECT_EQ(readFile(paths.socket()), "keep");

  fs::remove(paths.socket());
  fs::create_symlink(home.path() / "elsewhere", paths.socket());
  EXPECT_EQ(startFailure(paths), "Unsafe bridge socket path.");
  // The link's target does not exist. `is_symlink` looks at the link itself, where `exists` would
  // follow it and report false.
  EXPECT_TRUE(fs::is_symlink(paths.socket()));
}

TEST_F(BridgeServer, AStartRemovesOnlyItsOwnStaleStateTemporaries) {
  fs::create_directories(paths.directory);
  fs::permissions(paths.directory, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path dir = paths.directory;
  // Left by state-file writers killed before their rename.
  const std::vector<fs::path> stale = {dir / ".metadata.json.a1B2c3", dir / ".metadata.json.ZZZZZZ"};
  for (const fs::path& file : stale) writeFile(file, "{\"half");
  // Not ours, or not of that pattern: kept.
  const std::vector<fs::path> kept = {dir / ".metadata.json.abc", dir / ".metadata.json.a1b2c3d",
                                      dir / ".metadata.json.a-b_c.", dir / ".other.json.a1b2c3", dir / "metadata.json"};
  for (const fs::path& file : kept) writeFile(file, "mine");
  // The names "folder" and "link12" do fit the six-character pattern, so these two entries are
  // kept because of their type: cleanup takes regular files.
  fs::create_directory(dir / ".metadata.json.folder");
  fs::create_symlink(home.path() / "target", dir / ".metadata.json.link12");
  writeFile(home.path() / "target", "theirs");

  { CodexBridgeServer server(paths, recorder.handler()); }
  for (const fs::path& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
  for (const fs::path& file : kept) EXPECT_EQ(readFile(file), "mine") << file;
  EXPECT_TRUE(fs::is_directory(dir / ".metadata.json.folder"));
  EXPECT_TRUE(fs::is_symlink(dir / ".metadata.json.link12"));
  EXPECT_EQ(readFile(home.path() / "target"), "theirs");
}

TEST_F(BridgeServer, ASecondCoordinatorLeavesTheFirstsTemporariesAlone) {
  CodexBridgeServer first(paths, recorder.handler());
  // The name fits the stale pattern, so it survives because the second start fails on the lock
  // before it cleans up. Cleaning first would delete a file the running server may be about to
  // rename.
  const fs::path inUse = paths.directory / ".metadata.json.q9W8e7";
  writeFile(inUse, "being written");
  EXPECT_EQ(startFailure(paths), "Another Tovik coordinator is already connected.");
  EXPECT_EQ(readFile(inUse), "being written");
}

TEST_F(BridgeServer, NeverFollowsOrTruncatesForeignRunTimeFiles) {
  fs::create_directories(paths.directory);
  fs::permissions(paths.directory, fs::perms::owner_all, fs::perm_options::replace);
  fs::path target = home.path() / "target";
  writeFile(target, "precious");

  fs::create_symlink(target, paths.lock());
  // A link in the lock's place gives the same message as a lock that is held. It has to go before
  // the next step, or the start would not get as far as the token.
  EXPECT_EQ(startFailure(paths), "Another Tovik coordinator is already connected.");
  fs::remove(paths.lock());

  fs::create_symlink(target, paths.token());
  EXPECT_EQ(startFailure(paths), "Cannot create bridge token.");
  // One look at the target covers both links, the lock's and the token's.
  EXPECT_EQ(readFile(target), "precious");
  fs::remove(paths.token());

  // A token file open to others is refused before anything is truncated.
  writeFile(paths.token(), "old token");
  ::chmod(paths.token().c_str(), 0644);
  EXPECT_EQ(startFailure(paths), "Unsafe bridge token file.");
  EXPECT_EQ(readFile(paths.token()), "old token");
  fs::remove(paths.token());

  // A FIFO must not hang the start.
  ASSERT_EQ(::mkfifo(paths.token().c_str(), 0600), 0);
  // Opening a FIFO for writing normally blocks until a reader comes, and there is none here.
  EXPECT_EQ(startFailure(paths), "Cannot create bridge token.");
  fs::remove(paths.token());

  // The failed starts left the lock free.
  CodexBridgeServer server(paths, recorder.handler());
}

TEST_F(BridgeServer, SocketPathLimitIs103Bytes) {
  for (size_t length : {103u, 104u}) {
    std::string directory = home.path().string() + "/";
    // The filler brings the whole path to the wanted length. The home is 22 bytes, 23 with its
    // slash, and "/bridge.sock" is 12, so 103 needs 68 letters and 104 needs 69.
    directory += std::string(length - directory.size() - std::string("/bridge.sock").size(), 'd');
    CodexBridgePaths deep{directory};
    ASSERT_EQ(deep.socket().native().size(), length);
    std::string outcome = startFailure(deep);
    EXPECT_EQ(outcome, length == 103 ? "no error" : "Bridge socket path is too long.") << length;
  }
}

TEST_F(BridgeServer, TokenAndRequestChecks) {
  CodexBridgeServer server(paths, recorder.handler());
  const std::string& token = server.token();
  std::string oneOff = token;
  // The changed token keeps its length and stays hexadecimal, so nothing but comparing the
  // characters can tell it apart.
  oneOff[17] = oneOff[17] == 'a' ? 'b' : 'a';

  struct Case {
    const char* name;
    CodexJSON frame;
  };
  // The shorter token is a true prefix of the real one, and the longer token starts with the real
  // one. A comparison that ignored the length could accept either.
  const std::vector<Case> refused = {
      {"one character differs", request(oneOff, "hook", 1)},
      {"shorter", request(token.substr(0, 63), "hook", 1)},
      {"longer", request(token + "0", "hook", 1)},
      {"no payload", CodexJSON{{"operation", "hook"}, {"token", token}}},
      {"number as operation", CodexJSON{{"operation", 7}, {"token", token}, {"payload", 1}}},
      {"token not a string", CodexJSON{{"operation", "hook"}, {"token", nullptr}, {"payload", 1}}},
      {"not an object", CodexJSON::array({"hook", token, 1})},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(exchange(paths.socket(), c.frame), rejected) << c.name;
  }
  // Refused requests must not reach the handler at all; a refusal in the reply alone would not
  // prove that.
  EXPECT_EQ(recorder.count(), 0u);

  // A null payload is handed on; other members are ignored.
  CodexJSON frame = request(token, "manual_end", nullptr);
  frame.objectValue()->emplace("extra", true);
  EXPECT_EQ(exchange(paths.socket(), frame), (CodexJSON{{"ok", true}, {"payload", CodexJSON{{"echo", nullptr}}}}));
  ASSERT_EQ(recorder.count(), 1u);
  // `calls` can be read without the lock here: the reply has arrived, so the handler is done, and
  // no other request is open.
  EXPECT_EQ(recorder.calls[0], (CodexBridgeRequest{"manual_end", token, nullptr}));
}

TEST_F(BridgeServer, MalformedFramesAreRejected) {
  CodexBridgeServer server(paths, recorder.handler());
  // A length outside the limit.
  {
    FrameClient client(paths.socket());
    ASSERT_TRUE(client.connected());
    // Four zero bytes announce a frame of length 0. MSG_NOSIGNAL turns writing to a closed peer
    // into an error return, where SIGPIPE would end the test program.
    ASSERT_EQ(::send(client.fd(), "\0\0\0\0", 4, MSG_NOSIGNAL), 4);
    EXPECT_EQ(client.receive(), rejected);
  }
  // A body that is not JSON.
  {
    FrameClient client(paths.socket());
    // The header says 3, most significant byte first, and exactly three bytes follow. The frame is
    // complete, so the parser is what refuses it.
    ASSERT_EQ(::send(client.fd(), "\0\0\0\3{{{", 7, MSG_NOSIGNAL), 7);
    EXPECT_EQ(client.receive(), rejected);
  }
  // A peer that sends nothing is answered once the 2-second deadline passed.
  {
    FrameClient client(paths.socket());
    // `receive` waits up to 10 seconds by default, well past the server's deadline, so the refusal
    // arrives before the client gives up.
    EXPECT_EQ(client.receive(), rejected);
  }
  EXPECT_EQ(recorder.count(), 0u);
}

TEST_F(BridgeServer, RepliesWithTheHandlersErrorOrResult) {
  // Each key doubles as the operation name, and the handler below looks its behaviour up by it. In
  // "too large" the text alone fills the limit, so its quotes and the reply around it push the
  // frame over.
  const std::map<std::string, std::pair<std::function<CodexJSON()>, CodexJSON>> cases = {
      {"bridge error",
       {[]() -> CodexJSON { throw CodexBridgeError::invalid("Invalid worker steering."); },
        CodexJSON{{"ok", false}, {"error", "Invalid worker steering."}}}},
      {"library error",
       {[]() -> CodexJSON { throw std::runtime_error("disk full"); }, CodexJSON{{"ok", false}, {"error", "disk full"}}}},
      {"too large",
       {[] { return CodexJSON(std::string(CodexSocketIO::maxFrameBytes, 'x')); },
        CodexJSON{{"ok", false}, {"error", "Bridge frame exceeds limit"}}}},
      {"plain",
       {[] { return CodexJSON{{"context", ""}, {"capability", nullptr}}; },
        CodexJSON{{"ok", true}, {"payload", CodexJSON{{"context", ""}, {"capability", nullptr}}}}}},
  };
  CodexBridgeServer server(paths, [&](const CodexBridgeRequest& r) {
    // JSON has no way to write infinity, so here the handler succeeds and encoding the reply
    // fails.
    if (r.operation == "not encodable") return CodexJSON(std::numeric_limits<double>::infinity());
    // An int is no std::exception, so a handler for that type would miss it and the exception
    // could end the server's thread.
    if (r.operation == "not an error") throw 42;
    return cases.at(r.operation).first();
  });
  for (const auto& [operation, c] : cases) {
    EXPECT_EQ(exchange(paths.socket(), request(server.token(), operation, nullptr)), c.second) << operation;
  }
  // Failures that are none of the system's own still get a short text.
  for (const char* operation : {"not encodable", "not an error"}) {
    CodexJSON reply = exchange(paths.socket(), request(server.token(), operation, nullptr));
    EXPECT_EQ(reply["ok"], CodexJSON(false)) << operation;
    ASSERT_TRUE(reply["error"].isString()) << operation;
    EXPECT_FALSE(reply["error"].stringValue()->empty()) << operation;
  }
}

TEST_F(BridgeServer, AtMostSixteenConnectionsInProgress) {
  Gate gate;
  CodexBridgeServer server(paths, gate.handler());
  std::vector<std::unique_ptr<FrameClient>> clients;
  for (int i = 0; i < CodexBridgeServer::maxConnections; ++i) {
    clients.push_back(std::make_unique<FrameClient>(paths.socket()));
    ASSERT_TRUE(clients.back()->connected());
    clients.back()->send(request(server.token(), "op" + std::to_string(i), nullptr));
  }
  // All slots must be held before the next client connects, or that client might get a free one.
  ASSERT_TRUE(gate.waitEntered(CodexBridgeServer::maxConnections));

  // The 17th waits in the backlog: its request is not read while 16 are held.
  FrameClient waiting(paths.socket());
  ASSERT_TRUE(waiting.connected());
  waiting.send(request(server.token(), "late", nullptr));
  pollfd p{waiting.fd(), POLLIN, 0};
  // A result of 0 means that no reply came within 300 milliseconds.
  EXPECT_EQ(::poll(&p, 1, 300), 0);
  EXPECT_EQ(gate.enteredCount(), CodexBridgeServer::maxConnections);

  gate.release();  // one finishes, so the 17th is served
  ASSERT_TRUE(gate.waitEntered(CodexBridgeServer::maxConnections + 1));
  // "late" holds ticket 16 and needs a total of 17: the one release above plus these 16.
  gate.release(CodexBridgeServer::maxConnections);
  EXPECT_EQ(waiting.receive(), (CodexJSON{{"ok", true}, {"payload", CodexJSON{{"operation", "late"}}}}));
  for (auto& client : clients) EXPECT_EQ(client->receive()["ok"], CodexJSON(true));
}

// Threads of this process, from /proc.
size_t threadCount() {
  size_t n = 0;
  // Linux lists one entry here for each thread of the process.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST_F(BridgeServer, StartsAConnectionThreadOnlyWhenAConnectionNeedsOne) {
  const size_t before = threadCount();
  Recorder recorder;
  CodexBridgeServer server(paths, recorder.handler());
  EXPECT_EQ(threadCount(), before + 1);  // the accept loop alone
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(exchange(paths.socket(), request(server.token(), "op", nullptr))["ok"], CodexJSON(true));
  // At most one per connection (a thread still closing the last one is not
  // free yet), never a thread for every slot.
  EXPECT_GE(threadCount(), before + 2);
  // Three exchanges in a row need between one reused connection thread and three separate ones.
  // With the accept loop that makes 2 to 4 threads more than before.
  EXPECT_LE(threadCount(), before + 4);
}

TEST_F(BridgeServer, StopIsFinalAndRepeatableAndAnswersWhatItAccepted) {
  Gate gate;
  CodexBridgeServer server(paths, gate.handler());
  FrameClient inFlight(paths.socket());
  inFlight.send(request(server.token(), "hook", nullptr));
  // Without this wait, `stop` could come before the request was accepted, and there would be no
  // call in flight to answer.
  ASSERT_TRUE(gate.waitEntered(1));

  // The gate is still closed, so `stop` has to return without waiting for the handler. The second
  // call must change nothing.
  server.stop();
  server.stop();
  EXPECT_FALSE(fs::exists(paths.socket()));
  EXPECT_FALSE(FrameClient(paths.socket()).connected());

  // The lock is free again: a new server starts beside the stopping one.
  CodexBridgeServer next(paths, recorder.handler());
  EXPECT_NE(next.token(), server.token());
  EXPECT_EQ(exchange(paths.socket(), request(next.token(), "x", 2))["ok"], CodexJSON(true));

  // The old call finishes after another server has taken over the path; its reply still goes out
  // on the connection it came in on.
  gate.release();
  EXPECT_EQ(inFlight.receive(), (CodexJSON{{"ok", true}, {"payload", CodexJSON{{"operation", "hook"}}}}));
}

// Starts a server, lets its accept fail for want of descriptors, then frees
// them: the waiting client must still be served. Returns the exit code.
int acceptAfterRunningOutOfDescriptors() {
  // Exit codes: 0 when the waiting client was served, 1 when the first request failed, 2 when the
  // client could not connect, 3 when something arrived while descriptors were used up, 4 for a
  // wrong reply.
  TempHome home;
  CodexBridgePaths paths = home.bridge();
  CodexBridgeServer server(paths, [](const CodexBridgeRequest&) { return CodexJSON("served"); });
  {
    // One request first, so that the server's threads are running before the
    // descriptors run out (the sanitizers' runtime needs a pipe to check
    // them), read to its end: the server has closed its side then.
    FrameClient first(paths.socket());
    first.send(request(server.token(), "hook", nullptr));
    if (first.receive()["ok"] != CodexJSON(true)) return 1;
    char byte;
    while (::read(first.fd(), &byte, 1) > 0) {
    }
  }
  rlimit limit{};
  ::getrlimit(RLIMIT_NOFILE, &limit);
  // Lowering the soft limit is enough to make `open` fail, and it keeps the loop that fills the
  // table short.
  limit.rlim_cur = 256;
  ::setrlimit(RLIMIT_NOFILE, &limit);
  std::vector<int> fillers;
  // The loop ends at the first failed open, when no descriptor below the limit is left.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
  ::close(fillers.back());  // room for the client alone
  fillers.pop_back();
  // The client takes the one freed descriptor. Connecting succeeds without an accept, because the
  // kernel queues the connection in the listener's backlog.
  FrameClient client(paths.socket());
  if (!client.connected()) return 2;
  client.send(request(server.token(), "hook", nullptr));
  // The server cannot accept now; give it time to fail a few times.
  pollfd p{client.fd(), POLLIN, 0};
  if (::poll(&p, 1, 400) != 0) return 3;
  // With descriptors free again, the accept loop must pick up the queued client by itself; nobody
  // connects anew to wake it.
  for (int fd : fillers) ::close(fd);
  CodexJSON reply = client.receive();
  return reply == CodexJSON{{"ok", true}, {"payload", "served"}} ? 0 : 4;
}

// In a child process, since it lowers the process's descriptor limit.
TEST(BridgeServerDeathTest, AcceptSurvivesRunningOutOfDescriptors) {
  // This style runs the test program afresh for the child, which avoids forking a process that may
  // already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // `_Exit` hands the function's result over as the exit code and skips static destructors and
  // exit handlers.
  EXPECT_EXIT(std::_Exit(acceptAfterRunningOutOfDescriptors()), ::testing::ExitedWithCode(0), "");
}
