#include "CodexProcessWatchdog.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>
#include <string>

#include "CodexBridgeError.h"
#include "CodexProcessGroup.h"
#include "CodexSpawn.h"
#include "MonotonicClock.h"

namespace {

void sleepFor(double seconds) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

// Waits for one readable byte until `deadline`; true when it is the ready byte.
bool awaitReady(int fd, double deadline) {
  for (;;) {
    const double left = deadline - MonotonicClock::now();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(std::ceil(left * 1000)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    break;
  }
  unsigned char byte = 0;
  ssize_t n;
  do {
    n = ::read(fd, &byte, 1);
  } while (n < 0 && errno == EINTR);
  return n == 1 && byte == CodexProcessWatchdog::readyByte;
}

}  // namespace

std::filesystem::path CodexProcessWatchdog::defaultExecutable() {
  std::error_code error;
  std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", error);
  // A replaced binary shows as "... (deleted)"; the link itself still starts it.
  if (error || own.empty() || !std::filesystem::exists(own, error)) return "/proc/self/exe";
  return own;
}

CodexProcessWatchdog::CodexProcessWatchdog(const std::filesystem::path& executable) {
  // Every end closes with these on the way out unless it was handed on.
  std::optional<CodexSpawn::Pipe> lease = CodexSpawn::makePipe();
  if (!lease) throw CodexBridgeError::invalid("Cannot create worker watchdog lease");
  std::optional<CodexSpawn::Pipe> readiness = CodexSpawn::makePipe();
  if (!readiness) throw CodexBridgeError::invalid("Cannot create watchdog readiness pipe");

  CodexSpawn::Request request;
  request.executable = executable;
  request.arguments = {"watchdog"};
  request.environment = CodexSpawn::currentEnvironment();
  request.standardInput = lease->read.get();
  request.standardOutput = readiness->write.get();
  request.processGroup = 0;
  pid_t pid = -1;
  if (int error = CodexSpawn::spawn(request, pid); error != 0)
    throw CodexBridgeError::invalid("Cannot launch worker watchdog (" + std::to_string(error) + ")");
  // Only the watchdog may hold the write end of its readiness pipe, so that
  // its death reads as end of file at once.
  readiness->write.close();

  if (!awaitReady(readiness->read.get(), MonotonicClock::now() + readinessTimeout)) {
    lease->write.close();
    CodexProcessGroup::signal(pid, SIGKILL);
    ::kill(pid, SIGKILL);  // in case it never came to lead its group
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    throw CodexBridgeError::invalid("Worker watchdog did not become ready");
  }
  group_ = pid;
  lease_ = lease->write.release();
}

CodexProcessWatchdog::~CodexProcessWatchdog() { stop(); }

void CodexProcessWatchdog::stop() {
  if (lease_ < 0) return;
  const unsigned char release = releaseByte;
  [[maybe_unused]] ssize_t n = CodexSpawn::writeWithoutSignal(lease_, &release, 1);
  CodexSpawn::closeDescriptor(lease_);

  const double until = MonotonicClock::now() + 1.0;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(group_, &status, WNOHANG);
    if (r == group_) {
      waitStatus_ = status;
      return;
    }
    if (r < 0 && errno != EINTR) return;  // not our child any more
    if (MonotonicClock::now() >= until) break;
    sleepFor(0.01);
  }
  ::kill(group_, SIGKILL);  // the watchdog alone, never its group
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(group_, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r == group_) waitStatus_ = status;
}

int CodexProcessWatchdog::runMode() {
  const pid_t self = ::getpid();
  if (::getpgrp() != self) ::_exit(64);
  // The group-wide SIGTERM below must not end the watchdog before its SIGKILL.
  ::signal(SIGTERM, SIG_IGN);
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);  // a helper gone before the ready byte: exit 1, not a signal

  const unsigned char ready = readyByte;
  if (::write(STDOUT_FILENO, &ready, 1) != 1) ::_exit(1);

  for (;;) {
    unsigned char byte = 0;
    ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n == 1 && byte == releaseByte) ::_exit(0);
    if (n == 1) continue;
    if (n < 0 && errno == EINTR) continue;
    break;
  }

  // The lease is lost: the helper died or dropped it. The watchdog leads the
  // group it ends (checked above), which is never the helper's.
  ::kill(-self, SIGTERM);
  sleepFor(lostLeaseGrace);
  ::kill(-self, SIGKILL);
  ::_exit(0);
}
