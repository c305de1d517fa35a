/*
 * Starts real child processes, such as small shell scripts, and checks how CodexOwnedProcess
 * spawns them, exchanges JSON lines with them, captures their text and ends them. A script that
 * must first reach a certain state prints a line, and the test reads it before going on, so that a
 * signal cannot arrive too early. stop() acts on the process group and not just on the child, and
 * both stop() and the destructor must leave no zombie.
 */
#include "CodexOwnedProcess.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include "CodexBridgeError.h"
#include "CodexProcessGroup.h"
#include "ProcessTestSupport.h"
#include "ShellChild.h"

using namespace ProcessTestSupport;

TEST(CodexOwnedProcess, ChildStartsCleanInItsOwnGroupWithOnlyWhatItWasGiven) {
  // What a careless spawn would pass on: a blocked and an ignored signal,
  // and a descriptor that is not closed on exec.
  sigset_t usr1, previousMask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  // A blocked mask and an ignored signal both survive exec, so the child would keep them unless
  // the spawn resets them. They must be set before the two launches below.
  pthread_sigmask(SIG_BLOCK, &usr1, &previousMask);
  auto previousUsr2 = ::signal(SIGUSR2, SIG_IGN);
  int leaked = ::open("/dev/null", O_RDONLY);
  ::setenv("TOVIK_NOT_PASSED", "1", 1);
  TempDir dir;

  CodexOwnedProcess status("/bin/cat", {"/proc/self/status"}, dir.path(), shellEnvironment);
  const std::string statusText = status.captureText(10, nullptr);
  // $$ is the shell's pid, so the script inspects the shell and not the tools it starts. Field 5
  // of stat is the process group, which must equal the child's own pid.
  CodexOwnedProcess probe(
      "/bin/sh",
      {"-c", "readlink /proc/$$/fd/2; [ -e /proc/$$/fd/" + std::to_string(leaked) +
                 " ] && echo leaked || echo closed; pwd; echo \"$TOVIK_PROBE|$TOVIK_NOT_PASSED\"; "
                 "cut -d' ' -f5 /proc/$$/stat"},
      dir.path(), {{"PATH", "/usr/bin:/bin"}, {"TOVIK_PROBE", "given"}});
  const std::string probeText = probe.captureText(10, nullptr);

  pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  ::signal(SIGUSR2, previousUsr2);
  ::close(leaked);
  ::unsetenv("TOVIK_NOT_PASSED");

  EXPECT_EQ(statusField(statusText, "SigBlk"), "0000000000000000");
  // Signal n is bit n - 1 of the mask. Where SIGUSR2 is 12, as on x86 Linux, this tests bit 11, or
  // 0x800.
  const unsigned long ignored = std::stoul(statusField(statusText, "SigIgn"), nullptr, 16);
  EXPECT_EQ(ignored & (1ul << (SIGUSR2 - 1)), 0ul);
  EXPECT_EQ(status.group(), status.pid());
  EXPECT_EQ(probeText, "/dev/null\nclosed\n" + dir.path().native() + "\ngiven|\n" + std::to_string(probe.pid()) +
                           "\n");
}

TEST(CodexOwnedProcess, JoinsAGivenGroupAndItsStopLeavesTheGroupLeaderAlone) {
  // A leader that outlives the group's SIGTERM, as the watchdog does.
  auto leaderProcess = shellChild("trap '' TERM; echo '{}'; exec sleep 60");
  CodexOwnedProcess& leader = *leaderProcess;
  ASSERT_TRUE(leader.read(10).has_value());
  auto member = shellChild("cut -d' ' -f5 /proc/$$/stat; sleep 60 & wait", leader.group());
  auto line = member->read(10);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->asInt(), leader.pid());
  EXPECT_EQ(member->group(), leader.pid());

  member->stop(1.5);
  ASSERT_TRUE(member->waitStatus().has_value());
  EXPECT_TRUE(WIFSIGNALED(*member->waitStatus()) && WTERMSIG(*member->waitStatus()) == SIGTERM);
  EXPECT_TRUE(running(leader.pid()));
  // The second argument leaves the leader out of the search, so this also shows that the member's
  // background sleep is gone.
  EXPECT_FALSE(CodexProcessGroup::hasMembers(leader.group(), leader.pid()));
}

TEST(CodexOwnedProcess, RefusesGroupsThatWouldReachTheHelperOrEveryone) {
  // kill() addresses a group by its negated id: 0 would reach the caller's own group, and -1 every
  // process it may signal. The third value is the caller's group by number.
  for (pid_t group : {pid_t{0}, pid_t{1}, ::getpgrp()}) {
    EXPECT_EQ(errorOf([&] { CodexOwnedProcess p("/bin/true", {}, "/", shellEnvironment, group); }),
              "Cannot launch Codex worker (22)")
        << group;
  }
  EXPECT_EQ(errorOf([] { CodexOwnedProcess p("/nonexistent/codex", {}, "/", shellEnvironment); }),
            "Cannot launch Codex worker (2)");
}

TEST(CodexOwnedProcess, WritesAndReadsJSONLines) {
  CodexOwnedProcess cat("/bin/cat", {}, "/", shellEnvironment);
  // The line break inside the text is escaped by the encoding, so the message stays one line.
  CodexJSON message = CodexJSON::Object{{"id", 1}, {"method", "initialize"}, {"text", "two\nlines"}};
  cat.write(message);
  auto echoed = cat.read(10);
  ASSERT_TRUE(echoed.has_value());
  EXPECT_EQ(*echoed, message);
  EXPECT_FALSE(cat.read(0.2).has_value());
}

TEST(CodexOwnedProcess, ReadTakesBufferedLinesInOrderAndSkipsEmptyOnes) {
  auto child = shellChild("printf '{\"a\":1}\\n\\n\\n{\"b\":2}\\nnot json\\n{}\\n'; sleep 60");
  auto first = child->read(10);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ((*first)["a"].asInt(), 1);
  auto second = child->read(0);  // already buffered: no wait needed
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ((*second)["b"].asInt(), 2);
  EXPECT_THROW(child->read(10), CodexJSONError);
  auto last = child->read(10);  // the bad line is gone
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(last->isObject());
}

TEST(CodexOwnedProcess, ReadLimitsOneLineToOneMebibyte) {
  // One byte over 1,048,576 and no newline: the limit must apply while the line is still
  // incomplete.
  auto tooLong = shellChild("head -c 1048577 /dev/zero | tr '\\0' a; sleep 60");
  EXPECT_EQ(errorOf([&] { tooLong->read(20); }), "Runtime message exceeds limit");

  // A line of exactly the limit is taken, also with the next one behind it.
  auto largest = shellChild("printf '\"'; head -c 1048574 /dev/zero | tr '\\0' a; printf '\"\\n{}\\n'; sleep 60");
  auto line = largest->read(20);
  ASSERT_TRUE(line.has_value());
  ASSERT_TRUE(line->isString());
  EXPECT_EQ(line->stringValue()->size(), 1048574u);
  EXPECT_TRUE(largest->read(10).has_value());
}

TEST(CodexOwnedProcess, WriteFailures) {
  auto deaf = shellChild("sleep 60");
  // 1,048,575 letters and two quotes encode to 1,048,577 bytes, one over the limit. The next
  // message is within it, but the child never reads, so the pipe fills and the write has to time
  // out.
  EXPECT_EQ(errorOf([&] { deaf->write(CodexJSON(std::string(1'048'575, 'x'))); }), "Runtime request exceeds limit");
  EXPECT_EQ(errorOf([&] { deaf->write(CodexJSON(std::string(1'000'000, 'x'))); }), "Runtime write timed out");

  // A child that has exited: the write fails, and no SIGPIPE ends this process.
  CodexOwnedProcess gone("/bin/true", {}, "/", shellEnvironment);
  EXPECT_EQ(errorOf([&] { gone.read(10); }), "Codex runtime closed");
  ASSERT_TRUE(waitUntil(10, [&] { return !running(gone.pid()); }));  // stdin may close after stdout
  EXPECT_EQ(errorOf([&] { gone.write(CodexJSON::Object{{"id", 2}}); }), "Runtime input closed");
}

TEST(CodexOwnedProcess, CaptureText) {
  struct Case {
    const char* script;
    double timeout;
    const char* error;
  };
  // Closed output alone does not finish a capture, which also needs the exit status, so the fourth
  // case runs into its timeout. With a timeout of 0 even a quick command fails.
  const Case cases[] = {
      {"head -c 1048577 /dev/zero", 20, "Git output exceeds limit"},
      {"echo partial; exit 1", 10, "Git worktree command failed"},
      {"sleep 60", 0.3, "Git command timed out"},
      {"exec >&-; sleep 60", 0.3, "Git command timed out"},  // output closed, still running
      {"echo never", 0, "Git command timed out"},
  };
  for (const auto& c : cases) {
    auto child = shellChild(c.script);
    EXPECT_EQ(errorOf([&] { child->captureText(c.timeout, nullptr); }), c.error) << c.script;
  }

  // The byte 0xFF is not valid UTF-8 and becomes U+FFFD, the three bytes EF BF BD.
  auto ok = shellChild("printf 'ok \\377 end\\n'");
  EXPECT_EQ(ok->captureText(10, nullptr), "ok \xEF\xBF\xBD end\n");

  auto slow = shellChild("sleep 60");
  int calls = 0;
  // The callback runs repeatedly during the wait, and what it throws passes through: here the
  // third call ends the capture.
  EXPECT_EQ(errorOf([&] {
              slow->captureText(30, [&] {
                if (++calls == 3) throw CodexBridgeError::invalid("Worker cancelled");
              });
            }),
            "Worker cancelled");
}

TEST(CodexOwnedProcess, StopEndsTheWholeGroupAndReapsTheChild) {
  auto child = shellChild("sleep 300 & echo $!; wait");
  auto grandchild = child->read(10);
  ASSERT_TRUE(grandchild && grandchild->asInt());
  const pid_t grand = static_cast<pid_t>(*grandchild->asInt());

  child->stop(1.5);
  ASSERT_TRUE(child->waitStatus().has_value());
  // Ended by SIGTERM: no SIGKILL was needed.
  EXPECT_TRUE(WIFSIGNALED(*child->waitStatus()) && WTERMSIG(*child->waitStatus()) == SIGTERM);
  // The grandchild is not a child of this process and cannot be waited for, so its end is polled.
  EXPECT_TRUE(waitUntil(10, [&] { return !running(grand); }));
  const int status = *child->waitStatus();
  child->stop(1.5);  // a second stop does nothing
  EXPECT_EQ(child->waitStatus(), status);
}

TEST(CodexOwnedProcess, StopKillsAfterAtMostOneAndAHalfSeconds) {
  auto stubborn = shellChild("trap '' TERM; echo '{}'; while :; do sleep 1; done");
  ASSERT_TRUE(stubborn->read(10).has_value());
  const double start = MonotonicClock::now();
  // The 10 s asked for are cut to 1.5 s. The lower bound allows 0.1 s for timing, and the upper
  // one lies below 10, so an uncut grace would fail.
  stubborn->stop(10);
  const double waited = MonotonicClock::now() - start;
  EXPECT_GE(waited, 1.4);
  EXPECT_LT(waited, 8.0);
  ASSERT_TRUE(stubborn->waitStatus().has_value());
  EXPECT_TRUE(WIFSIGNALED(*stubborn->waitStatus()) && WTERMSIG(*stubborn->waitStatus()) == SIGKILL);
}

TEST(CodexOwnedProcess, AChildThatExitsByItselfLeavesNoZombie) {
  // Without the explicit stop, the destructor has to reap the child.
  for (bool explicitStop : {true, false}) {
    pid_t pid;
    {
      CodexOwnedProcess child("/bin/true", {}, "/", shellEnvironment);
      pid = child.pid();
      EXPECT_EQ(errorOf([&] { child.read(10); }), "Codex runtime closed");
      if (explicitStop) child.stop(0.5);
    }
    // ECHILD means that nothing is left to reap. errno is cleared first so that an old value
    // cannot pass the check.
    errno = 0;
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
  }
}
