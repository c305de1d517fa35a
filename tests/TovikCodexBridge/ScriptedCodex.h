/*
 * Listens on a Unix socket in a temporary directory and trades one JSON message per line with the
 * relay that connects to it. The constructor publishes the socket path in the environment, so it
 * has to run before the worker starts; accept() then takes the connection and its hello, after
 * which the test sends and expects messages itself or lets handshake() run the opening. Reading
 * goes through next() and writing through send(), and both add to the log. The read buffer, the
 * descriptors and the thread and turn ids have no lock, so one thread has to do the playing.
 */
#pragma once
// The test's side of the scripted app server: the worker starts the relay
// (scripted_app_server) as its Codex; the relay connects here, and the test
// plays Codex line by line. Every message of both sides is logged, so that a
// test can check the exchange against the real protocol's schema.

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "CodexJSON.h"
#include "MonotonicClock.h"
#include "ProcessTestSupport.h"

class ScriptedCodex {
 public:
  static constexpr const char* socketVariable = "SCRIPTED_APP_SERVER_SOCKET";

  ScriptedCodex() {
    socketPath_ = (dir_.path() / "codex.sock").native();
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zeroed struct and the copy that stops one byte short keep the path terminated; the path
    // has to fit in sun_path.
    std::strncpy(address.sun_path, socketPath_.c_str(), sizeof address.sun_path - 1);
    // Once the socket listens, a relay may connect before accept() is called; the connection waits
    // in the backlog.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0)
      throw std::runtime_error("cannot listen for the scripted app server");
    // The worker's Codex inherits the helper's environment.
    ::setenv(socketVariable, socketPath_.c_str(), 1);
  }
  ~ScriptedCodex() {
    hangUp();
    ::close(listener_);
    ::unsetenv(socketVariable);
  }

  // Waits for the relay; returns its hello {argv, cwd, pid, pgid, descendant, managed}.
  CodexJSON accept(double seconds = 30) {
    // A relay that never connects ends in an exception after the limit instead of blocking the
    // test in accept4.
    pollfd p{listener_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(seconds * 1000)) != 1) throw std::runtime_error("Codex was not started");
    peer_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    hello_ = next(seconds)["hello"];
    log_.clear();  // the hello is ours, not Codex's
    return hello_;
  }
  const CodexJSON& hello() const { return hello_; }
  // Valid only after accept(), since the optional is dereferenced without a check.
  pid_t pid() const { return static_cast<pid_t>(*hello_["pid"].asInt()); }
  pid_t group() const { return static_cast<pid_t>(*hello_["pgid"].asInt()); }

  // The next message from the worker.
  CodexJSON next(double seconds = 30) {
    // One deadline covers the whole call, so a message that arrives in pieces does not extend the
    // wait.
    const double deadline = MonotonicClock::now() + seconds;
    for (;;) {
      // Buffered lines are served before the socket is read, because one read can bring several.
      // After "A\nB\nC" two calls return A and B at once, and C stays until its newline arrives.
      if (size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        CodexJSON message = CodexJSON::decode(line);
        record("client", message);
        return message;
      }
      const double left = deadline - MonotonicClock::now();
      if (left <= 0) throw std::runtime_error("the worker sent nothing in time");
      pollfd p{peer_, POLLIN, 0};
      // Rounding up matters near the deadline: 0.4 ms left would be cut to a timeout of 0 and
      // spin, whereas ceil waits 1 ms. A timeout or an interrupted poll goes back to the deadline
      // check.
      if (::poll(&p, 1, static_cast<int>(std::ceil(left * 1000))) <= 0) continue;
      char chunk[65536];
      ssize_t n = ::read(peer_, chunk, sizeof chunk);
      // ended() recognises this case by the word "ended" in the text, so the two have to change
      // together.
      if (n <= 0) throw std::runtime_error("the worker's Codex has ended");
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }
  // The next message, which must be a request or notification of `method`.
  CodexJSON expect(const std::string& method, double seconds = 30) {
    CodexJSON message = next(seconds);
    const CodexJSON& got = message["method"];
    // A response carries no method, so the string check comes before the dereference. The
    // mismatched message has already been taken from the buffer and logged when this throws.
    if (!got.isString() || *got.stringValue() != method)
      throw std::runtime_error("expected " + method + ", got " + message.encode());
    return message;
  }
  // Whether the relay hung up (Codex stopped) within `seconds`; messages
  // sent before that are skipped.
  bool ended(double seconds = 30) {
    try {
      // Each message gets the full limit again, so a worker that keeps talking can hold this
      // longer than `seconds` in total.
      for (;;) next(seconds);
    } catch (const std::runtime_error& e) {
      return std::string(e.what()).find("ended") != std::string::npos;
    }
  }

  void send(const CodexJSON& message) {
    // Logged before the write, so an entry exists even when sending fails.
    record("server", message);
    std::string line = message.encode() + "\n";
    size_t done = 0;
    while (done < line.size()) {
      // A send may take part of the line, hence the offset. MSG_NOSIGNAL turns a relay that is
      // gone into an error here rather than a SIGPIPE that would kill the test.
      ssize_t n = ::send(peer_, line.data() + done, line.size() - done, MSG_NOSIGNAL);
      if (n <= 0) throw std::runtime_error("cannot reach the worker");
      done += static_cast<size_t>(n);
    }
  }
  void respond(const CodexJSON& request, CodexJSON result) {
    send(CodexJSON{{"id", request["id"]}, {"result", std::move(result)}});
  }
  void notify(const std::string& method, CodexJSON params) {
    send(CodexJSON{{"method", method}, {"params", std::move(params)}});
  }

  // Answers initialize, config/read, thread/start and turn/start as Codex does.
  void handshake(const std::string& thread = "thread-1", const std::string& turn = "turn-1",
                 CodexJSON config = CodexJSON{{"model", "gpt-test"}}) {
    respond(expect("initialize"), CodexJSON{{"userAgent", "scripted/0.1"},
                                            {"codexHome", "/nonexistent/.codex"},
                                            {"platformFamily", "unix"},
                                            {"platformOs", "linux"}});
    // A notification has no id and gets no answer. The order is strict: any other message at one
    // of these steps makes expect() throw.
    expect("initialized");
    respond(expect("config/read"), CodexJSON{{"config", std::move(config)}, {"origins", CodexJSON::object()}});
    lastThreadStart = expect("thread/start");
    respond(lastThreadStart, threadStarted(thread, lastThreadStart["params"]));
    lastTurnStart = expect("turn/start");
    respond(lastTurnStart, CodexJSON{{"turn", turnObject(turn, "inProgress")}});
    // Later item, turn and request messages carry these ids, so they have to match the ones just
    // given to the worker.
    thread_ = thread;
    turn_ = turn;
  }

  // The result of thread/start as Codex 0.177 gives it.
  static CodexJSON threadStarted(const std::string& id, const CodexJSON& params) {
    const CodexJSON cwd = params["cwd"].isString() ? params["cwd"] : CodexJSON("/");
    // Anything but "read-only", a missing sandbox included, is answered as workspaceWrite.
    const bool readOnly = params["sandbox"].isString() && *params["sandbox"].stringValue() == "read-only";
    return CodexJSON{
        {"thread", CodexJSON{{"id", id},
                             {"sessionId", id},
                             {"cliVersion", "0.177.3"},
                             {"createdAt", 1797402470},
                             {"updatedAt", 1797402470},
                             {"cwd", cwd},
                             {"ephemeral", true},
                             {"modelProvider", "scripted"},
                             {"preview", ""},
                             {"projectId", nullptr},
                             {"source", "vscode"},
                             {"status", CodexJSON{{"type", "idle"}}},
                             {"turns", CodexJSON::array()}}},
        {"model", params["model"]},
        {"modelProvider", "scripted"},
        {"cwd", cwd},
        {"approvalPolicy", "on-request"},
        {"approvalsReviewer", "user"},
        {"sandbox", readOnly ? CodexJSON{{"type", "readOnly"}, {"networkAccess", false}}
                             : CodexJSON{{"type", "workspaceWrite"}, {"networkAccess", false}}}};
  }
  static CodexJSON turnObject(const std::string& id, const std::string& status) {
    return CodexJSON{{"id", id}, {"items", CodexJSON::array()}, {"status", status}};
  }
  // Notifications of the worker's own turn.
  void itemStarted(CodexJSON item) {
    notify("item/started", CodexJSON{{"threadId", thread_}, {"turnId", turn_}, {"startedAtMs", 1}, {"item", item}});
  }
  void itemCompleted(CodexJSON item) {
    notify("item/completed",
           CodexJSON{{"threadId", thread_}, {"turnId", turn_}, {"completedAtMs", 2}, {"item", item}});
  }
  void agentMessage(const std::string& text) {
    // Sends the completion without an item/started before it; ids run msg-1, msg-2 and so on
    // across turns.
    itemCompleted(CodexJSON{{"type", "agentMessage"}, {"id", "msg-" + std::to_string(++items_)}, {"text", text}});
  }
  void completeTurn(const std::string& status = "completed") {
    notify("turn/completed", CodexJSON{{"threadId", thread_}, {"turn", turnObject(turn_, status)}});
  }
  void request(const CodexJSON& id, const std::string& method, CodexJSON::Object params) {
    // These three members replace any of the same name that the caller put in.
    params["threadId"] = thread_;
    params["turnId"] = turn_;
    params["startedAtMs"] = 3;
    send(CodexJSON{{"id", id}, {"method", method}, {"params", CodexJSON(std::move(params))}});
  }

  // Hangs up: the relay exits as a crashed Codex.
  void hangUp() {
    // Safe to call again, as the destructor does, because peer_ is reset to -1. Lines already in
    // the buffer can still be read by next() afterwards.
    if (peer_ >= 0) ::close(peer_);
    peer_ = -1;
  }

  struct Entry {
    std::string from;  // "client" (the worker) or "server" (Codex)
    CodexJSON message;
  };
  // Returns a copy made under the lock, so the caller can walk it while more messages are
  // recorded.
  std::vector<Entry> log() const {
    std::lock_guard<std::mutex> guard(lock_);
    return log_;
  }

  CodexJSON lastThreadStart;
  CodexJSON lastTurnStart;

 private:
  void record(const char* from, const CodexJSON& message) {
    std::lock_guard<std::mutex> guard(lock_);
    log_.push_back({from, message});
  }

  ProcessTestSupport::TempDir dir_;
  std::string socketPath_;
  int listener_ = -1;
  int peer_ = -1;
  std::string buffer_;
  CodexJSON hello_;
  std::string thread_ = "thread-1";
  std::string turn_ = "turn-1";
  int items_ = 0;
  mutable std::mutex lock_;
  std::vector<Entry> log_;
};
