#pragma once
// A stand-in for the app's bridge server: a temporary home folder with the
// bridge directory, a token and a Unix socket that answers each request frame
// as the test's script says, or holds the connection without an answer.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "CodexBridgePaths.h"
#include "CodexJSON.h"
#include "CodexJSONPrinting.h"
#include "CodexSocketIO.h"

// A home folder of its own for one test, removed afterwards. Kept short so
// the socket path fits a Unix socket address.
class TestHome {
 public:
  TestHome() {
    char pattern[] = "/tmp/tovik-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    home_ = pattern;
    std::filesystem::create_directories(paths().directory);
    std::filesystem::permissions(paths().directory, std::filesystem::perms::owner_all);
  }
  ~TestHome() {
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
  }
  TestHome(const TestHome&) = delete;
  TestHome& operator=(const TestHome&) = delete;

  const std::filesystem::path& path() const { return home_; }
  CodexBridgePaths paths() const { return CodexBridgePaths::forHome(home_); }

  void writeToken(const std::string& bytes, mode_t mode = 0600) const { writeTokenFile(paths(), bytes, mode); }

  static void writeTokenFile(const CodexBridgePaths& paths, const std::string& bytes, mode_t mode = 0600) {
    std::filesystem::remove(paths.token());
    std::ofstream(paths.token(), std::ios::binary) << bytes;
    ::chmod(paths.token().c_str(), mode);
  }

 private:
  std::filesystem::path home_;
};

class ScriptedBridgePeer {
 public:
  struct Request {
    std::string operation;
    CodexJSON token;
    CodexJSON payload;
  };
  // What the peer does with one request: send `frame`, or hold the connection
  // open without an answer when `frame` is empty.
  struct Reply {
    std::optional<CodexJSON> frame;
    static Reply ok(CodexJSON payload = CodexJSON::object()) {
      return {CodexJSON{{"ok", true}, {"payload", std::move(payload)}}};
    }
    static Reply error(const std::string& message) { return {CodexJSON{{"ok", false}, {"error", message}}}; }
    static Reply raw(CodexJSON frame) { return {std::move(frame)}; }
    static Reply silence() { return {std::nullopt}; }
  };
  using Script = std::function<Reply(const Request&)>;

  static constexpr const char* token = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

  // Listens on the home's bridge socket and writes the token. With
  // `accepting` false the socket listens but nobody accepts until `accept()`.
  ScriptedBridgePeer(const TestHome& home, Script script, int backlog = 16, bool accepting = true)
      : ScriptedBridgePeer(home.paths(), std::move(script), backlog, accepting) {}

  // Serves an existing bridge directory.
  ScriptedBridgePeer(const CodexBridgePaths& paths, Script script, int backlog = 16, bool accepting = true)
      : paths_(paths), script_(std::move(script)), accepting_(accepting) {
    TestHome::writeTokenFile(paths_, std::string(token) + "\n");
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, paths_.socket().c_str(), sizeof address.sun_path - 1);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, backlog) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
      throw std::runtime_error("cannot listen on the bridge socket");
    }
    thread_ = std::thread([this] { serve(); });
  }

  ~ScriptedBridgePeer() {
    [[maybe_unused]] ssize_t n = ::write(wake_[1], "x", 1);
    thread_.join();
    for (int fd : held_) ::close(fd);
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
    ::unlink(paths_.socket().c_str());
  }

  void accept() {
    std::lock_guard guard(lock_);
    accepting_ = true;
    [[maybe_unused]] ssize_t n = ::write(wake_[1], "a", 1);
  }

  std::vector<Request> requests() const {
    std::lock_guard guard(lock_);
    return requests_;
  }
  std::vector<std::string> operations() const {
    std::vector<std::string> out;
    for (const Request& r : requests()) out.push_back(r.operation);
    return out;
  }
  // Waits (up to a generous limit) until `count` requests have arrived.
  bool waitForRequests(size_t count, std::chrono::seconds limit = std::chrono::seconds(30)) const {
    std::unique_lock guard(lock_);
    return arrived_.wait_for(guard, limit, [&] { return requests_.size() >= count; });
  }

 private:
  CodexBridgePaths paths_;
  Script script_;
  bool accepting_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::thread thread_;
  std::vector<int> held_;
  mutable std::mutex lock_;
  mutable std::condition_variable arrived_;
  std::vector<Request> requests_;

  void serve() {
    for (;;) {
      bool accepting;
      {
        std::lock_guard guard(lock_);
        accepting = accepting_;
      }
      pollfd p[2] = {{wake_[0], POLLIN, 0}, {listener_, static_cast<short>(accepting ? POLLIN : 0), 0}};
      if (::poll(p, 2, -1) < 0) continue;
      if (p[0].revents) {
        char c = 0;
        if (::read(wake_[0], &c, 1) == 1 && c == 'a') continue;
        return;
      }
      if (p[1].revents & POLLIN) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) answer(fd);
      }
    }
  }

  void answer(int fd) {
    try {
      CodexSocketIO::validatePeer(fd);
      CodexJSON frame = CodexSocketIO::receive(fd, 10);
      Request request{frame["operation"].stringValue() ? *frame["operation"].stringValue() : "", frame["token"],
                      frame["payload"]};
      Reply reply = script_(request);
      {
        std::lock_guard guard(lock_);
        requests_.push_back(request);
      }
      arrived_.notify_all();
      if (!reply.frame) {
        held_.push_back(fd);
        return;
      }
      CodexSocketIO::send(*reply.frame, fd, 10);
    } catch (const std::exception&) {
    }
    ::close(fd);
  }
};
