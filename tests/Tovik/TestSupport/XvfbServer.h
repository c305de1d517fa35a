#pragma once
// A private Xvfb server for tests that need a real X server: it picks a free
// display itself and is stopped when the object is released.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "MonotonicClock.h"
#include "ProcessGroup.h"
#include "SkipExitCode.h"

extern char** environ;

class XvfbServer {
 public:
  static constexpr int skipped = skipExitCode;

  static std::string findOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      const std::string candidate = dirs.substr(start, end - start) + "/" + name;
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
    return {};
  }

  // Starts `binary` with one screen of the given size; `display()` is empty
  // when it did not start within 20 seconds.
  XvfbServer(const std::string& binary, const std::string& screen = "1920x1080x24") {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    const int writeEnd = fds[1];
    pid_ = ProcessGroup::spawn({binary, "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-wr", "-noreset"},
                               nullptr, [writeEnd] {
                                 if (writeEnd == 3) ::fcntl(3, F_SETFD, 0);
                                 else ::dup2(writeEnd, 3);
                               });
    ::close(fds[1]);
    if (pid_ < 0) {
      ::close(fds[0]);
      return;
    }
    std::string number;
    const double deadline = MonotonicClock::now() + 20;
    while (MonotonicClock::now() < deadline) {
      pollfd p{fds[0], POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char c;
      const ssize_t n = ::read(fds[0], &c, 1);
      if (n <= 0 || c == '\n') break;
      number.push_back(c);
    }
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }

  ~XvfbServer() { ProcessGroup::stop(pid_); }

  // The server a check's main starts before its tests. Null when there is
  // none, with `exitCode` set to what main returns: skipped when Xvfb is not
  // installed (saying so for the X11 `check` check), 1 when it did not start.
  static std::unique_ptr<XvfbServer> startForCheck(const char* check, int& exitCode,
                                                   const std::string& screen = "1920x1080x24") {
    const std::string binary = findOnPath("Xvfb");
    if (binary.empty()) {
      std::fprintf(stderr, "Xvfb is not installed; skipping the X11 %s check.\n", check);
      exitCode = skipped;
      return nullptr;
    }
    auto server = std::make_unique<XvfbServer>(binary, screen);
    if (server->display().empty()) {
      std::fprintf(stderr, "Xvfb did not start.\n");
      exitCode = 1;
      return nullptr;
    }
    return server;
  }

  // Points Qt at this server through xcb, away from any Wayland session, with
  // the app's sound effects silent and no session bus: the desktop's is not
  // the test's, and without an address libdbus would start one on the display
  // (dbus-launch) that outlives the test. A test with a bus of its own sets
  // the address afterwards.
  void useForQt() const {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tovik-no-session-bus", 1);
    ::setenv("TOVIK_SOUNDS", "off", 1);  // a test's window never sounds on the machine's speakers
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
  }

  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};
