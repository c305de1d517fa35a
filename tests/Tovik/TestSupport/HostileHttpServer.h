#pragma once
// An HTTP server on 127.0.0.1 (a port the system picks) that answers every
// request badly, from its own thread, many connections at once: a chunked
// body that never ends, sent as fast as the client takes it (`stream`); a
// body announced long and sent one byte at a time (`drip`); or no answer at
// all (`silent`). It counts what it sent and which connections are open, so
// a test sees how much a client let in and what it let go.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackListener.h"

class HostileHttpServer {
 public:
  enum class Kind { stream, drip, silent };

  explicit HostileHttpServer(Kind kind, std::chrono::milliseconds dripEvery = std::chrono::milliseconds(300))
      : kind_(kind), dripEvery_(dripEvery) {
    thread_ = std::thread([this] { run(); });
  }
  ~HostileHttpServer() {
    stop_ = true;
    thread_.join();
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(listener_.port()) + path;
  }
  // Bytes sent over all connections.
  uint64_t bytesSent() const { return sent_; }
  size_t accepted() const { return accepted_; }
  size_t open() const { return open_; }

 private:
  struct Connection {
    int fd;
    std::string request;
    bool answering = false;
    std::string out;  // what is still to be sent of the current piece
    std::chrono::steady_clock::time_point nextDrip;
  };

  void run() {
    std::vector<Connection> connections;
    const std::string chunk = [] {
      const size_t size = 64 * 1024;
      char head[32];
      std::snprintf(head, sizeof head, "%zx\r\n", size);
      return std::string(head) + std::string(size, 'x') + "\r\n";
    }();
    while (!stop_) {
      std::vector<pollfd> fds{{listener_.fd(), POLLIN, 0}};
      for (const Connection& c : connections) {
        const bool writes = c.answering && kind_ == Kind::stream;
        fds.push_back({c.fd, static_cast<short>(POLLIN | (writes ? POLLOUT : 0)), 0});
      }
      ::poll(fds.data(), fds.size(), 20);
      if (fds[0].revents & POLLIN) {
        const int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
          connections.push_back({fd, {}, false, {}, {}});
          ++accepted_;
        }
      }
      for (size_t i = 0; i < connections.size(); ++i) {
        Connection& c = connections[i];
        const short events = i + 1 < fds.size() ? fds[i + 1].revents : 0;
        bool closed = false;
        if (events & (POLLIN | POLLHUP | POLLERR)) {
          char buffer[4096];
          const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
          if (n == 0 || (n < 0 && errno != EAGAIN)) closed = true;
          else if (n > 0 && !c.answering) {
            c.request.append(buffer, static_cast<size_t>(n));
            if (c.request.find("\r\n\r\n") != std::string::npos) startAnswer(c);
          }
        }
        if (!closed && c.answering && kind_ == Kind::stream && (events & POLLOUT)) {
          if (c.out.empty()) c.out = chunk;
          closed = !send(c);
        }
        if (!closed && c.answering && kind_ == Kind::drip && std::chrono::steady_clock::now() >= c.nextDrip) {
          c.out += 'x';
          closed = !send(c);
          c.nextDrip = std::chrono::steady_clock::now() + dripEvery_;
        }
        if (closed) {
          ::close(c.fd);
          c.fd = -1;
        }
      }
      std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
      open_ = connections.size();
    }
    for (const Connection& c : connections) ::close(c.fd);
  }

  void startAnswer(Connection& c) {
    if (kind_ == Kind::silent) return;
    c.answering = true;
    const std::string head = kind_ == Kind::stream
                                 ? "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n"
                                 : "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n";
    c.out = head;
    c.nextDrip = std::chrono::steady_clock::now();
  }

  // False when the client has gone.
  bool send(Connection& c) {
    const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
    if (n < 0) return errno == EAGAIN;
    c.out.erase(0, static_cast<size_t>(n));
    sent_ += static_cast<uint64_t>(n);
    return true;
  }

  const Kind kind_;
  const std::chrono::milliseconds dripEvery_;
  LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> sent_{0};
  std::atomic<size_t> accepted_{0};
  std::atomic<size_t> open_{0};
  std::thread thread_;
};
