#pragma once
// What the bridge tests share: a temporary home folder that is removed
// afterwards, and a frame client that talks to the real socket the way the
// helper does (one connection, one request frame, one reply frame).

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "CodexBridgeError.h"
#include "CodexBridgePaths.h"
#include "CodexJSON.h"
#include "CodexSocketIO.h"

namespace bridgetest {

namespace fs = std::filesystem;

// A fresh folder under /tmp, short enough for a socket path inside it.
class TempHome {
 public:
  TempHome() {
    char name[] = "/tmp/tovik-test-XXXXXX";
    const char* made = ::mkdtemp(name);
    EXPECT_NE(made, nullptr);
    path_ = made ? made : "/tmp";
  }
  ~TempHome() {
    // Tests may leave folders without permissions; give them back first.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    fs::remove_all(path_, ec);
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const fs::path& path() const { return path_; }
  CodexBridgePaths bridge() const { return CodexBridgePaths::forHome(path_); }

 private:
  fs::path path_;
};

// A connected client socket; -1 when the connection failed.
inline int connectTo(const fs::path& socketPath) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// One open connection to the bridge.
class FrameClient {
 public:
  explicit FrameClient(const fs::path& socketPath) : fd_(connectTo(socketPath)) {}
  ~FrameClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  FrameClient(const FrameClient&) = delete;
  FrameClient& operator=(const FrameClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void send(const CodexJSON& frame, double timeout = 5) { CodexSocketIO::send(frame, fd_, timeout); }
  CodexJSON receive(double timeout = 10) { return CodexSocketIO::receive(fd_, timeout); }

 private:
  int fd_;
};

// One whole exchange: connect, send the request frame, read the reply frame.
inline CodexJSON exchange(const fs::path& socketPath, const CodexJSON& request) {
  FrameClient client(socketPath);
  if (!client.connected()) throw CodexBridgeError::invalid("connect failed");
  client.send(request);
  return client.receive();
}

inline CodexJSON request(const std::string& token, const std::string& operation, const CodexJSON& payload) {
  return CodexJSON{{"operation", operation}, {"token", token}, {"payload", payload}};
}

// The message of what `f` throws; "no error" when it returns.
inline std::string thrownMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const CodexBridgeError& e) {
    return e.message();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no error";
}

inline mode_t modeOf(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode;
}

inline std::string readFile(const fs::path& path) {
  std::string bytes;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
    std::fclose(f);
  }
  return bytes;
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace bridgetest
