/*
 * A worker thread polls the listener, accepts a connection, reads one request up to its blank
 * line, sends one response and closes. Meanwhile the test's thread registers answers with `serve`
 * and builds addresses with `url`. The two share the response map under a mutex, and an atomic
 * flag ends the loop.
 */
#pragma once
// A small HTTP/1.1 server on 127.0.0.1 with a port the system picks, serving
// fixed answers by path from its own thread, one connection at a time. Bodies
// come from memory or are streamed from a file, so large downloads cost the
// test no memory.

#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include "LoopbackListener.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class LoopbackHttpServer {
 public:
  struct Response {
    int status = 200;
    std::string body;
    std::filesystem::path file;  // streamed instead of `body` when set
    std::string location;        // a Location header, for redirects

    static Response text(int status, std::string body) { return {status, std::move(body), {}, {}}; }
    static Response fromFile(std::filesystem::path file) { return {200, {}, std::move(file), {}}; }
    static Response redirect(std::string location) { return {302, {}, {}, std::move(location)}; }
  };

  // Started in the body, when the members `run` uses are already initialised, even those declared
  // below.
  LoopbackHttpServer() { thread_ = std::thread([this] { run(); }); }
  ~LoopbackHttpServer() {
    // The flag must be set before the join, or `run` would never return.
    stop_ = true;
    thread_.join();
  }

  // The key must match the request target exactly, leading slash and any query included; a second
  // call for the same path replaces the answer.
  void serve(const std::string& path, Response response) {
    std::lock_guard lock(mutex_);
    responses_[path] = std::move(response);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(listener_.port()) + path; }
  int port() const { return listener_.port(); }

 private:
  void run() {
    while (!stop_) {
      pollfd waiting{listener_.fd(), POLLIN, 0};
      // The 50 ms timeout lets the loop notice `stop_` when nobody connects.
      if (::poll(&waiting, 1, 50) <= 0) continue;
      int connection = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      answer(connection);
      ::close(connection);
    }
  }

  static std::string requestPath(int connection) {
    std::string request;
    char buffer[4096];
    // The blank line may arrive split between reads, so the search covers all the text gathered so
    // far.
    while (request.find("\r\n\r\n") == std::string::npos) {
      auto got = ::recv(connection, buffer, sizeof buffer, 0);
      if (got <= 0) return {};
      request.append(buffer, static_cast<size_t>(got));
    }
    // For "GET /a HTTP/1.1", `start` is 4 and the next space is at 6, giving "/a".
    auto start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
  }

  static void sendAll(int connection, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
      // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE that would end the
      // test.
      auto n = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  void answer(int connection) {
    auto path = requestPath(connection);
    Response response{404, "not found", {}, {}};
    {
      std::lock_guard lock(mutex_);
      // Copied so the lock is free during a long send.
      if (auto found = responses_.find(path); found != responses_.end()) response = found->second;
    }
    auto length = response.file.empty() ? response.body.size() : std::filesystem::file_size(response.file);
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " Answer\r\nContent-Length: " +
                       std::to_string(length) + "\r\nConnection: close\r\n";
    if (!response.location.empty()) head += "Location: " + response.location + "\r\n";
    sendAll(connection, head + "\r\n");
    if (response.file.empty()) return sendAll(connection, response.body);
    int file = ::open(response.file.c_str(), O_RDONLY | O_CLOEXEC);
    off_t offset = 0;
    // `sendfile` advances `offset` itself and may send less than asked, hence the loop.
    while (file >= 0 && offset < static_cast<off_t>(length))
      if (::sendfile(connection, file, &offset, length - static_cast<size_t>(offset)) <= 0) break;
    if (file >= 0) ::close(file);
  }

  LoopbackListener listener_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::map<std::string, Response> responses_;
  std::thread thread_;
};
