#include "BridgeEntry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using BridgeEntry::Mode;

TEST(BridgeEntry, ChoosesTheModeFromTheFirstArgumentOnly) {
  struct Case {
    std::vector<std::string> args;
    Mode mode;
  };
  const Case cases[] = {
      {{}, Mode::usage},
      {{"hook"}, Mode::hook},
      {{"hook", "--manual-review"}, Mode::hook},
      {{"mcp", "extra"}, Mode::mcp},
      {{"watchdog"}, Mode::watchdog},
      {{"MCP"}, Mode::usage},
      {{"Hook"}, Mode::usage},
      {{"--manual-review", "hook"}, Mode::usage},
  };
  for (const auto& c : cases) EXPECT_EQ(BridgeEntry::modeFor(c.args), c.mode);
}

TEST(BridgeEntry, UsageGoesToStandardErrorAndExitsZero) {
  FILE* p = ::popen(HELPER_PATH " Hook 2>&1 >/dev/null", "r");
  ASSERT_NE(p, nullptr);
  char buf[128] = {};
  size_t n = fread(buf, 1, sizeof buf - 1, p);
  EXPECT_EQ(std::string(buf, n), "Usage: TovikCodexBridge hook|mcp\n");
  EXPECT_EQ(::pclose(p), 0);
}
