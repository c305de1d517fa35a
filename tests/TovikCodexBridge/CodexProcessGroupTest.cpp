#include "CodexProcessGroup.h"

#include <gtest/gtest.h>

#include "CodexOwnedProcess.h"
#include "ProcessTestSupport.h"

using namespace ProcessTestSupport;

TEST(CodexProcessGroup, NeverSignalsEveryoneOrTheHelpersOwnGroup) {
  // Signal 0 only probes, so a broken guard cannot do harm here.
  for (pid_t group : {pid_t{-5}, pid_t{0}, pid_t{1}, ::getpgrp()})
    EXPECT_FALSE(CodexProcessGroup::signal(group, 0)) << group;
}

TEST(CodexProcessGroup, SeesRunningMembersButNotZombies) {
  CodexOwnedProcess leader("/bin/sleep", {"60"}, "/", {});
  CodexOwnedProcess member("/bin/true", {}, "/", {}, leader.group());
  // `true` ends at once and stays a zombie until it is reaped.
  ASSERT_TRUE(waitUntil(10, [&] { return !running(member.pid()); }));
  EXPECT_EQ(CodexProcessGroup::members(leader.group()), std::vector<pid_t>{leader.pid()});
  EXPECT_TRUE(CodexProcessGroup::hasMembers(leader.group()));
  EXPECT_FALSE(CodexProcessGroup::hasMembers(leader.group(), leader.pid()));
  EXPECT_TRUE(CodexProcessGroup::signal(leader.group(), 0));
}
