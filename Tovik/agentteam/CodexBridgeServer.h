#pragma once
// The application's end of the private bridge socket. It owns bridge.lock
// (one coordinator per user), bridge.token (a new secret at every start) and
// bridge.sock, checks every peer and token, and hands each authenticated
// request to one handler, answering with whatever the handler returns or
// throws. It knows nothing of the operations themselves.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "CodexBridgePaths.h"
#include "CodexBridgeRequest.h"
#include "CodexJSON.h"

class CodexBridgeServer {
 public:
  // Runs on a connection thread and may block (the hub's handler waits for
  // its operation and publication); what it throws goes back as the error.
  using Handler = std::function<CodexJSON(const CodexBridgeRequest&)>;

  static constexpr int maxConnections = 16;
  static constexpr int exchangeSeconds = 2;
  static constexpr size_t tokenBytes = 32;

  // Creates the private directory when missing, takes the lock, writes a new
  // token, binds and listens. Throws CodexState::Failure with the user-facing
  // sentence, or std::system_error when the directory cannot be created; on
  // failure nothing it opened stays open.
  CodexBridgeServer(CodexBridgePaths paths, Handler handler);
  // Stops, then waits for the connections in progress to be answered. Their
  // handlers may wait for the main thread (within their deadlines), so the
  // coordinator calls `stop` there and releases the server elsewhere.
  ~CodexBridgeServer();
  CodexBridgeServer(const CodexBridgeServer&) = delete;
  CodexBridgeServer& operator=(const CodexBridgeServer&) = delete;

  // Closes the listener and the lock and removes bridge.sock. Never waits for
  // a connection in progress, so it may run on a thread that a handler waits
  // for; those connections still get their reply. Harmless when repeated.
  void stop();

  const std::string& token() const { return token_; }
  const CodexBridgePaths& paths() const { return paths_; }

 private:
  void start();
  void closeAfterFailedStart(int tokenFile);
  // Stops and joins every thread of the server.
  void finish();
  void acceptLoop(int listener);
  void takeSlot();
  void releaseSlot();
  void queue(int fd);
  void serveConnections();
  void serve(int fd);
  void reply(int fd, const CodexJSON& payload);
  void replyError(int fd, const std::string& message);
  bool matches(std::string_view presented) const;

  CodexBridgePaths paths_;
  Handler handler_;
  std::string token_;

  std::mutex lock_;  // guards listener_, lockFile_, wakeWrite_
  int listener_ = -1;
  int lockFile_ = -1;
  int wakeRead_ = -1;  // the accept loop's wake-up pipe; written by stop
  int wakeWrite_ = -1;

  std::mutex queueMutex_;  // guards everything below
  std::condition_variable queueChanged_;
  std::deque<int> accepted_;
  int inProgress_ = 0;
  int idle_ = 0;  // connection threads waiting for one
  bool stopping_ = false;
  bool finished_ = false;

  std::thread acceptThread_;
  std::vector<std::thread> connectionThreads_;  // grown by the accept thread only
};
