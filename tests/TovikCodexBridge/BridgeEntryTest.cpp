#include "BridgeEntry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "HelperProcess.h"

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

TEST(BridgeEntry, OnlyTheValueOneMarksAManagedWorker) {
  EXPECT_TRUE(BridgeEntry::managedWorker("1"));
  for (const char* value : {static_cast<const char*>(nullptr), "", "true", "01", "1 ", "0"}) {
    EXPECT_FALSE(BridgeEntry::managedWorker(value)) << (value ? value : "unset");
  }
}

TEST(BridgeEntry, UsageGoesToStandardErrorAndExitsZero) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"Hook"}, {"HOOK"}, {"serve", "hook"}}) {
    HelperProcess::Result result = HelperProcess::run(arguments, "/nonexistent", "");
    EXPECT_EQ(result.err, "Usage: TovikCodexBridge hook|mcp\n");
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.exitedZero());
  }
}

TEST(BridgeEntry, StaysFreeOfLibrariesThatSlowItsStart) {
  // Codex starts the helper for every hook event: neither Qt nor ICU may be
  // loaded with it.
  FILE* p = ::popen("readelf -d " HELPER_PATH, "r");
  ASSERT_NE(p, nullptr);
  std::string listing;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) listing.append(buffer, n);
  ASSERT_EQ(::pclose(p), 0);
  ASSERT_NE(listing.find("(NEEDED)"), std::string::npos) << listing;
  for (const char* library : {"libicu", "libQt", "libssl"}) {
    EXPECT_EQ(listing.find(library), std::string::npos) << library << " in\n" << listing;
  }
}
