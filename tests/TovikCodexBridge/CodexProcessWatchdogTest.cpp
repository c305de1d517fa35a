/*
 * Checks the watchdog that keeps a worker's process group from outliving the helper. It leads the
 * group, writes a ready byte to its standard output and reads a lease pipe: the byte 0x01 lets it
 * exit quietly, while end of file without that byte makes it send SIGTERM and then SIGKILL to the
 * whole group, itself included. The tests drive it by hand through RawWatchdog and then through
 * CodexProcessWatchdog, where the worker is stopped before the watchdog is released.
 */
#include "CodexProcessWatchdog.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <iostream>

#include "CodexBridgeError.h"
#include "CodexOwnedProcess.h"
#include "CodexProcessGroup.h"
#include "CodexSpawn.h"
#include "ProcessTestSupport.h"
#include "ShellChild.h"

using namespace ProcessTestSupport;

namespace {

// The helper's watchdog mode started by hand, to watch its protocol bytes.
struct RawWatchdog {
  pid_t pid = -1;
  int lease = -1;      // its standard input
  int readiness = -1;  // its standard output

  explicit RawWatchdog(pid_t group) {
    std::optional<CodexSpawn::Pipe> in = CodexSpawn::makePipe(), out = CodexSpawn::makePipe();
    EXPECT_TRUE(in && out);
    if (!in || !out) return;
    CodexSpawn::Request request;
    request.executable = HELPER_PATH;
    request.arguments = {"watchdog"};
    request.environment = shellEnvironment;
    request.standardInput = in->read.get();
    request.standardOutput = out->write.get();
    request.processGroup = group;
    EXPECT_EQ(CodexSpawn::spawn(request, pid), 0);
    // release() keeps these two ends open after the pipes go out of scope. The test must not hold
    // a write end of readiness itself, or firstByte() could not see end of file.
    lease = in->write.release();
    readiness = out->read.release();
  }
  // Closing the lease ends a watchdog that still runs, but nothing is reaped here, so each test
  // calls wait().
  ~RawWatchdog() {
    CodexSpawn::closeDescriptor(lease);
    CodexSpawn::closeDescriptor(readiness);
  }

  // The first byte on its standard output; -1 at end of file or after 20 s.
  int firstByte() const {
    // A closed pipe also wakes poll(); the read then returns 0, which gives -1.
    pollfd p{readiness, POLLIN, 0};
    if (::poll(&p, 1, 20'000) != 1) return -1;
    unsigned char byte;
    return ::read(readiness, &byte, 1) == 1 ? byte : -1;
  }

  int wait() const {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
  }
};

bool exitedWith(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
bool killedBy(int status, int signal) { return WIFSIGNALED(status) && WTERMSIG(status) == signal; }

}  // namespace

TEST(CodexProcessWatchdog, ModeSignalsReadinessAndExitsQuietlyOnRelease) {
  // Group 0 makes the watchdog the leader of a new group.
  RawWatchdog watchdog(0);
  EXPECT_EQ(watchdog.firstByte(), 0x01);
  const unsigned char other = 0x02, release = 0x01;
  ASSERT_EQ(::write(watchdog.lease, &other, 1), 1);  // ignored
  ASSERT_EQ(::write(watchdog.lease, &release, 1), 1);
  EXPECT_TRUE(exitedWith(watchdog.wait(), 0));
}

TEST(CodexProcessWatchdog, ModeRefusesToRunOutsideAGroupOfItsOwn) {
  CodexOwnedProcess leader("/bin/sleep", {"60"}, "/", shellEnvironment);
  // Here another process leads the group, so the watchdog leaves with 64 before it writes a ready
  // byte.
  RawWatchdog watchdog(leader.group());
  EXPECT_EQ(watchdog.firstByte(), -1);  // end of file, no ready byte
  EXPECT_TRUE(exitedWith(watchdog.wait(), 64));
}

TEST(CodexProcessWatchdog, ModeEndsItsGroupWhenTheLeaseCloses) {
  RawWatchdog watchdog(0);
  ASSERT_EQ(watchdog.firstByte(), 0x01);
  // One process that dies on SIGTERM, one that needs the SIGKILL after it.
  auto polite = shellChild("sleep 300", watchdog.pid);
  auto stubborn = shellChild("trap '' TERM; echo '{}'; while :; do sleep 1; done", watchdog.pid);
  ASSERT_TRUE(stubborn->read(10).has_value());

  CodexSpawn::closeDescriptor(watchdog.lease);
  // The watchdog is waited for first. By then it has signalled both children, so the statuses
  // collected after the stop(0) calls show its signals and not the test's.
  EXPECT_TRUE(killedBy(watchdog.wait(), SIGKILL));  // by its own group-wide SIGKILL
  polite->stop(0);
  stubborn->stop(0);
  EXPECT_TRUE(killedBy(*polite->waitStatus(), SIGTERM));
  EXPECT_TRUE(killedBy(*stubborn->waitStatus(), SIGKILL));
}

TEST(CodexProcessWatchdog, OrderlyStopEndsTheWorkerThenReleasesTheWatchdog) {
  CodexProcessWatchdog watchdog(HELPER_PATH);
  auto codex = shellChild("sleep 300 & echo $!; wait", watchdog.group());
  auto grandchild = codex->read(10);
  ASSERT_TRUE(grandchild && grandchild->asInt());

  codex->stop(1.5);
  EXPECT_TRUE(killedBy(*codex->waitStatus(), SIGTERM));
  // Checked without a wait, so stop() must not return before the grandchild has ended too.
  EXPECT_FALSE(running(static_cast<pid_t>(*grandchild->asInt())));
  EXPECT_TRUE(running(watchdog.group()));

  // The release comes last because a released watchdog exits and no longer guards the group.
  watchdog.stop();
  // Released in order: it exited by itself instead of dying in the group's SIGKILL.
  ASSERT_TRUE(watchdog.waitStatus().has_value());
  EXPECT_TRUE(exitedWith(*watchdog.waitStatus(), 0));
}

TEST(CodexProcessWatchdog, AWorkerThatIgnoresSIGTERMIsKilledAfterTheGrace) {
  CodexProcessWatchdog watchdog(HELPER_PATH);
  auto codex = shellChild("trap '' TERM; sleep 300 & echo $!; while :; do sleep 1; done", watchdog.group());
  auto grandchild = codex->read(10);
  ASSERT_TRUE(grandchild && grandchild->asInt());

  codex->stop(0.3);
  EXPECT_TRUE(killedBy(*codex->waitStatus(), SIGKILL));
  EXPECT_TRUE(waitUntil(10, [&] { return !running(static_cast<pid_t>(*grandchild->asInt())); }));
  watchdog.stop();
  EXPECT_TRUE(watchdog.waitStatus().has_value());  // reaped either way
}

TEST(CodexProcessWatchdog, StartFailures) {
  TempDir dir;
  const auto slow = dir.path() / "slow";
  // Three scripts take the helper's place: one writes no byte, one writes a byte other than 0x01
  // and one exits at once. The first records its pid in a file, as a constructor that throws
  // leaves no object to ask.
  writeFile(slow, "#!/bin/sh\necho $$ > \"$0.pid\"\nexec sleep 60\n", true);
  const auto wrongByte = dir.path() / "wrong";
  writeFile(wrongByte, "#!/bin/sh\nprintf x\nexec sleep 60\n", true);
  const auto quits = dir.path() / "quits";
  writeFile(quits, "#!/bin/sh\nexit 0\n", true);

  EXPECT_EQ(errorOf([&] { CodexProcessWatchdog w(slow); }), "Worker watchdog did not become ready");
  const pid_t slowPid = std::stoi(readFile(slow.native() + ".pid"));
  EXPECT_FALSE(running(slowPid));
  errno = 0;
  EXPECT_EQ(::waitpid(slowPid, nullptr, WNOHANG), -1);  // reaped, no zombie
  EXPECT_EQ(errno, ECHILD);

  EXPECT_EQ(errorOf([&] { CodexProcessWatchdog w(wrongByte); }), "Worker watchdog did not become ready");
  EXPECT_EQ(errorOf([&] { CodexProcessWatchdog w(quits); }), "Worker watchdog did not become ready");
  EXPECT_EQ(errorOf([&] { CodexProcessWatchdog w(dir.path() / "missing"); }), "Cannot launch worker watchdog (2)");
}

TEST(CodexProcessWatchdog, TheReleaseByteIsWrittenOnce) {
  TempDir dir;
  const auto recorder = dir.path() / "recorder";
  // The script sends the ready byte itself and then copies its standard input to a file. cat exits
  // at end of file, so stop() must close the lease as well as write to it.
  writeFile(recorder, "#!/bin/sh\nprintf '\\001'\nexec cat > \"$0.lease\"\n", true);
  {
    CodexProcessWatchdog watchdog(recorder);
    watchdog.stop();
    watchdog.stop();
    EXPECT_TRUE(exitedWith(*watchdog.waitStatus(), 0));
  }  // and the release of the handle
  EXPECT_EQ(readFile(recorder.native() + ".lease"), "\x01");
}

TEST(CodexProcessWatchdog, NothingOfAWorkerOutlivesAHelperKilledWithSIGKILL) {
  struct Case {
    const char* name;
    const char* script;
  };
  const Case cases[] = {
      {"ends on SIGTERM", "sleep 300 & echo $!; wait"},
      {"ignores SIGTERM", "trap '' TERM; sleep 300 & echo $!; while :; do sleep 1; done"},
  };
  for (const auto& c : cases) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    // The helper runs in a forked copy so that it can really be killed. It leaves through _exit(),
    // with a different code for each failure, so the copy does not go on with the rest of the test
    // program.
    const pid_t helper = ::fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
      // Plays the helper: a watchdog, a worker with a grandchild, then waits to be killed.
      ::close(report[0]);
      try {
        CodexProcessWatchdog watchdog(HELPER_PATH);
        auto codex = shellChild(c.script, watchdog.group());
        auto grandchild = codex->read(10);
        if (!grandchild || !grandchild->asInt()) ::_exit(3);
        const pid_t pids[3] = {watchdog.group(), codex->pid(), static_cast<pid_t>(*grandchild->asInt())};
        // With a 4-byte pid_t these are 12 bytes, far below PIPE_BUF, so they arrive in one piece
        // and one read() gets them all.
        if (::write(report[1], pids, sizeof pids) != sizeof pids) ::_exit(4);
        for (;;) ::pause();
      } catch (...) {
        ::_exit(5);
      }
    }
    ::close(report[1]);
    // The parent has closed its write end, so a helper that fails early causes end of file and a
    // short read instead of the full 30 s wait.
    pid_t pids[3] = {};
    pollfd p{report[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 30'000), 1) << c.name;
    ASSERT_EQ(::read(report[0], pids, sizeof pids), static_cast<ssize_t>(sizeof pids)) << c.name;
    ::close(report[0]);
    // Without this check, a group that never existed would count as gone below.
    ASSERT_FALSE(CodexProcessGroup::members(pids[0]).empty());

    ::kill(helper, SIGKILL);
    ::waitpid(helper, nullptr, 0);
    // SIGKILL runs no destructor in the helper. The kernel closes its end of the lease, and that
    // alone must make the watchdog clear the group within 5 s.
    const double killed = MonotonicClock::now();
    const bool gone = waitUntil(5, [&] { return CodexProcessGroup::members(pids[0]).empty(); });
    const double took = MonotonicClock::now() - killed;
    std::cout << "[ measured ] worker group (" << c.name << ") gone " << took << " s after the helper died\n";
    EXPECT_TRUE(gone) << c.name;
    for (pid_t pid : pids) EXPECT_FALSE(running(pid)) << c.name << " pid " << pid;
  }
}
